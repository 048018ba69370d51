#pragma once

#include "Tui/Toolkit/StaticText.h"

#include <QString>

namespace Tui {

// Static text, wrapped to its width, in the owner's static-text colour.
class Label : public Tk::StaticText {
public:
    explicit Label(const QString& text);
    explicit Label(const Tk::Rect& bounds);
    Label(const Tk::Rect& bounds, const QString& text);

    void SetText(const QString& text);
};

} // namespace Tui
