#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

// The frame every screen of the window shares: its title at the top and a column for
// the screen's own content below it.
class AbstractScreen : public QFrame {
    Q_OBJECT

public:
    explicit AbstractScreen(const QString& title, QWidget* parent = nullptr);

    QString Title() const;

protected:
    QVBoxLayout* ContentLayout() const { return content_; }

private:
    QLabel* title_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};
