#pragma once

#include <QWidget>

class IconButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLayout;
class QVBoxLayout;

// A collapsible section: a title row (toggle arrow, title, information text), the content
// below it, hidden at start, and a separator line.
class Accordion : public QWidget {
    Q_OBJECT

public:
    explicit Accordion(const QString& title, QWidget* parent = nullptr);

    void AddContentLayout(QLayout* layout);
    void AddContentWidget(QWidget* widget);
    void SetContentSpacing(int spacing);
    void SetInfoText(const QString& text);
    void SetTitleBold(bool bold);
    void SetTitleMinimumWidth(int width);
    // The toggle's room stays reserved, so the title keeps its place.
    void SetToggleVisible(bool visible);
    void SetExpanded(bool expanded);
    void SetSeparatorVisible(bool visible);

    IconButton* Toggle() const { return toggle_; }
    QLabel* Title() const { return title_; }
    QWidget* Content() const { return content_; }
    QFrame* Separator() const { return separator_; }

signals:
    void Toggled(bool toggled);

private:
    QHBoxLayout* header_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* title_ = nullptr;
    IconButton* toggle_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QFrame* separator_ = nullptr;
    QWidget* content_ = nullptr;
};
