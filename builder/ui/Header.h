#pragma once

#include <QFrame>

class ProgressWidget;
class QLabel;

// The band above the pages: the current page's title at the left, the step indicator at
// the right, both on its bottom edge.
class Header : public QFrame {
    Q_OBJECT

public:
    explicit Header(QWidget* parent = nullptr);

    void addStep(const QString& stepTitle, int pageIndex, int step);
    void setCurrent(const QString& title, int pageIndex, bool jumped);
    QLabel* titleLabel() const { return m_title; }
    ProgressWidget* progress() const { return m_progress; }

signals:
    void toggleProgressCompleted(bool complete);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    ProgressWidget* m_progress = nullptr;
};
