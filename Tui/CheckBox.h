#pragma once

#include "Tui/Toolkit/CheckBoxes.h"

#include <QString>

namespace Tui {

// A single check box. A toggle by key or mouse puts command 119 with info = the box;
// SetChecked from code puts nothing.
class CheckBox : public Tk::CheckBoxes {
public:
    explicit CheckBox(const QString& text);
    explicit CheckBox(const std::string& text);

    void handleEvent(Tk::Event& event) override;
    std::uint8_t mapColor(std::uint8_t index) const override;

    bool IsChecked() const { return value & 1u; }
    void SetChecked(bool checked) { value = checked ? 1u : 0u; }
    std::string ItemText(int index) const;
    void SetItemText(const QString& text, int index);
};

} // namespace Tui
