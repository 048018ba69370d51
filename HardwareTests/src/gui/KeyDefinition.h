#pragma once

#include <QString>
#include <Qt>

namespace zkq::vormish {

// One legend of an on-screen key and the key event it stands for: the Qt key code
// (Qt::Key_unknown: shown, never matched) and the modifiers an event must carry (only
// the keypad's keys require one).
struct KeyDefinition {
    QString legend;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace zkq::vormish
