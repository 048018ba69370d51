/*
 * Draws a one-row bar in two modes: a percentage with a proportional fill, or a block that travels
 * across while the progress is unknown. SetValue and SetIndeterminate only store state, and draw
 * turns it into cells; in the second mode draw also advances the block, so the animation runs as
 * fast as the bar is redrawn.
 */
#include "Tui/ProgressBar.h"

#include "common/Utils/String.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Tui {

using Tk::Attr;

ProgressBar::ProgressBar(const Tk::Rect& bounds)
    : Tk::StaticText(bounds, {})
    , width(bounds.Width())
{
}

std::uint8_t ProgressBar::mapColor(std::uint8_t index) const
{
    switch (index) {
    case 1:
        return Tk::MakeAttr(Tk::LightGrey, Tk::Black);
    case 2:
        return Tk::MakeAttr(Tk::White, Tk::Cyan);
    default:
        return Tk::StaticText::mapColor(index);
    }
}

void ProgressBar::SetValue(double v)
{
    // A value past either end would draw cells outside the bar.
    if (std::isnan(v))
        v = 0;
    // NaN is replaced beforehand because clamp would let it through to the integer casts in draw.
    // Fractions are dropped: 37.9 is kept as 37.
    value = std::floor(std::clamp(v, 0.0, maximum));
}

void ProgressBar::SetIndeterminate(bool on)
{
    indeterminate = on;
    if (on)
        blockPosition = 0;
}

void ProgressBar::draw(Tk::Canvas& canvas)
{
    const int s = size.x;
    const Attr empty = mapColor(1);
    const Attr filled = mapColor(2);
    Tk::DrawBuffer b(s);
    b.MoveChar(0, U' ', empty, s);
    if (indeterminate) {
        const int p = blockPosition;
        // The cycle runs five steps past the width, so the block slides out and pauses: at width
        // 40 it covers 38 and 39 when p is 38, and nothing from 40 to 44.
        blockPosition = (p + 1) % (width + 5);
        b.MoveChar(0, U' ', empty, width);
        const int end = std::min(width, p + std::min(width / 4, 5));
        for (int i = p; i < end; ++i)
            b.PutAttribute(i, filled);
        b.MoveChar(0, U'[', empty, 1);
        b.MoveChar(s - 1, U']', empty, 1);
    } else {
        // Filled cells, rounded down: 37 of a maximum of 100 at width 40 gives 14. Label
        // characters left of this edge take the filled colour too.
        const int f = static_cast<int>(std::floor(value / maximum * width));
        const QString centred = Common::Utils::String::CenterText(
            QString::number(static_cast<unsigned>(value)) + QStringLiteral("%"), width, QChar(' '));
        const int c = static_cast<int>(centred.indexOf(QRegularExpression(QStringLiteral("\\S"))));
        const std::string label = centred.trimmed().toStdString();
        for (int i = 0; i < s; ++i)
            b.PutAttribute(i, i < f ? filled : empty);
        b.MoveChar(0, U'[', 0, 1);
        for (int i = 0; i < static_cast<int>(label.size()); ++i) {
            const int col = c + i;
            b.MoveChar(col, static_cast<unsigned char>(label[static_cast<std::size_t>(i)]), col < f ? filled : empty,
                       1);
        }
        b.MoveChar(s - 1, U']', empty, 1);
    }
    canvas.WriteLine(0, 0, s, 1, b);
}

} // namespace Tui
