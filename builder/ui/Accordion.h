#pragma once

#include <QWidget>

class IconButton;
class QFormLayout;
class QFrame;
class QLabel;

// A titled section whose rows the arrow in its header shows and hides.
class Accordion : public QWidget {
    Q_OBJECT

public:
    explicit Accordion(const QString& title, QWidget* parent = nullptr);

    QFormLayout* contentLayout() const { return m_contentLayout; }
    void setContentVisible(bool visible);
    // Expands and enables the section, or collapses and greys it.
    void setActive(bool on);

signals:
    void toggled(bool toggle);

private:
    QLabel* m_title = nullptr;
    IconButton* m_arrow = nullptr;
    QFrame* m_content = nullptr;
    QFormLayout* m_contentLayout = nullptr;
};
