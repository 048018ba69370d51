#pragma once

#include <QList>
#include <QMap>
#include <QWidget>

class QSvgRenderer;

// The wizard's step indicator: one mark per titled step, incomplete, active or complete,
// drawn from the right edge leftwards and joined by lines.
class ProgressWidget : public QWidget {
    Q_OBJECT

public:
    struct Step {
        int pageIndex = 0;
        int step = 0;
        int state = 0; // 0 incomplete, 1 active, 2 complete
        QString title;
    };

    explicit ProgressWidget(QWidget* parent = nullptr);

    void addStep(const QString& title, int pageIndex, int step);
    void reset();
    void setCurrent(int pageIndex, bool jumped);
    const QList<Step>& steps() const { return m_steps; }
    QSize sizeHint() const override;

public slots:
    void onToggleProgressCompleted(bool completed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Step> m_steps;
    QMap<int, int> m_stepOfPage;
    QSvgRenderer* m_incomplete = nullptr;
    QSvgRenderer* m_active = nullptr;
    QSvgRenderer* m_complete = nullptr;
};
