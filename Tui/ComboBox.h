#pragma once

#include "Tui/ComboList.h"
#include "Tui/Toolkit/View.h"

#include <QString>

#include <string>
#include <vector>

namespace Tui {

// Picks one text from a list. The view is always as tall as its open list (a header and
// up to five rows); closed, the rows are blank. By mouse: the header opens and closes,
// a row picks, the arrow rows scroll. By keys, once focused: Space or Enter opens, Up
// and Down move a highlight, Space or Enter picks, Esc or Tab closes.
class ComboBox : public Tk::View {
public:
    explicit ComboBox(std::vector<std::string> items);

    void draw(Tk::Canvas& canvas) override;
    void handleEvent(Tk::Event& event) override;

    void SetItems(std::vector<std::string> items);
    int Count() const { return static_cast<int>(items.size()); }
    int CurrentIndex() const { return currentIndex; }
    std::string CurrentText() const { return currentText; }
    std::string ItemText(int index) const;
    void SetCurrentIndex(int index);
    void SetCurrentText(const std::string& text);
    void SetCurrentText(const QString& text) { SetCurrentText(text.toStdString()); }
    void SetFixedWidth(int n);
    void SetMaximumWidth(int n);
    bool IsOpen() const { return open; }
    int Top() const { return list.top; }
    int Highlight() const { return list.highlight; }

private:
    void Reset();
    void Resize();

    std::vector<std::string> items;
    std::string currentText;
    int maximumWidth = 0;
    int fixedWidth = 0;
    int currentIndex = -1;
    bool open = false;
    ComboList list;
};

} // namespace Tui
