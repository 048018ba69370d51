#pragma once

#include "Tui/ComboList.h"
#include "Tui/Toolkit/Group.h"

#include <QString>

#include <string>
#include <vector>

namespace Tui {

class CheckBox;

// Picks any number of texts, shown as one ";"-separated text. Its entries are check
// boxes that only draw; a click on an entry (or Space or Enter on the highlight) toggles
// it and the list stays open. Otherwise operated as the single-choice combo box.
class MultipleSelectionComboBox : public Tk::Group {
public:
    explicit MultipleSelectionComboBox(const std::vector<std::string>& items);

    void draw(Tk::Canvas& canvas) override;
    void handleEvent(Tk::Event& event) override;

    Tk::Point SizeHint() const;
    void SetMaximumWidth(int n);
    int Count() const { return static_cast<int>(boxes.size()); }
    std::string ItemText(int index) const;
    std::string Text() const { return selectedText; }
    int SelectedCount() const { return selectedCount; }
    // In range: flips the entry; -1: unticks all.
    void Toggle(int index);
    void SetSelectedText(const std::string& text);
    void SetSelectedText(const QString& text) { SetSelectedText(text.toStdString()); }
    void UpdateText();
    bool IsOpen() const { return open; }
    int Top() const { return list.top; }
    bool IsTicked(int index) const;

private:
    void Resize();
    std::vector<CheckBox*> boxes;
    std::string selectedText;
    int maximumWidth = 0;
    int fixedWidth = 0;
    int selectedCount = 0;
    bool open = false;
    ComboList list;
};

} // namespace Tui
