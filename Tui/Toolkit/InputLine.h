#pragma once

#include "Tui/Toolkit/View.h"

#include <string>

namespace Tui::Tk {

// A one-line text editor. maxLen counts UTF-8 bytes, and no edit ever splits a
// character to stay within it. Entering the line selects its text, so typing replaces it.
class InputLine : public View {
public:
    InputLine(const Rect& bounds, std::size_t maxLen);

    void draw(Canvas& canvas) override;
    void handleEvent(Event& event) override;
    const Palette& getPalette() const override;
    void setState(std::uint16_t flag, bool enable) override;

    // Replaces the text, cut at a character boundary within maxLen bytes.
    void setData(const std::string& text);
    void selectAll(bool enable);
    const std::string& Data() const { return data; }
    std::size_t CursorPos() const { return curPos; }
    bool HasSelection() const { return selStart != selEnd; }

    std::size_t maxLen;

private:
    void deleteSelection();
    std::size_t prevChar(std::size_t pos) const;
    std::size_t nextChar(std::size_t pos) const;
    void adjustFirst();
    std::string data;
    std::size_t curPos = 0;
    std::size_t firstPos = 0;
    std::size_t selStart = 0;
    std::size_t selEnd = 0;
};

} // namespace Tui::Tk
