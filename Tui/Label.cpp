/*
 * Carries QString text into the toolkit's UTF-8 static text.
 */
#include "Tui/Label.h"

namespace Tui {

// One row, three columns wider than the text: "Exit" gets 7.
Label::Label(const QString& text)
    : Tk::StaticText(Tk::Rect(0, 0, static_cast<int>(text.size()) + 3, 1), text.toStdString())
{
}

Label::Label(const Tk::Rect& bounds)
    : Tk::StaticText(bounds, {})
{
}

Label::Label(const Tk::Rect& bounds, const QString& t)
    : Tk::StaticText(bounds, t.toStdString())
{
}

// The bounds stay as they were.
void Label::SetText(const QString& t)
{
    text = t.toStdString();
    drawView();
}

} // namespace Tui
