#pragma once

#include <QList>
#include <Qt>

namespace zkq::vormish::KeyboardLayouts {

// One key of a layout table, or a gap when it has no lower legend. A key starts in the
// column after the previous one of its row unless a column is given.
struct LayoutKey {
    const char* lower = nullptr;
    int lowerKey = Qt::Key_unknown;
    const char* upper = "";
    int upperKey = Qt::Key_unknown;
    int columns = 2;
    int width = 40;
    int height = 35;
    int column = -1;
    int rows = 1;
};
using LayoutRow = QList<LayoutKey>;

// The languages of the keyboard's choice, in its order.
enum Language { EnglishUs = 0, Finnish = 1, German = 2, Belgian = 3, French = 4, Japanese = 5 };
// Which main block a language takes.
enum class Family { Us, German, BelgianFrench };

Family familyOf(int language);
// The function row, left to right (keys 40 x 25 unless told).
LayoutRow functionRow();
// The grids' rows, every cell one column wide; the keypad's keys require the keypad
// modifier, which the builder adds.
QList<LayoutRow> navigationCluster();
QList<LayoutRow> numPad();
// The main block's five rows of the US family for the language (English, Finnish or
// Japanese), of the German and of the Belgian/French family; half-key columns.
QList<LayoutRow> usBlock(int language);
QList<LayoutRow> germanBlock();
QList<LayoutRow> belgianFrenchBlock();

} // namespace zkq::vormish::KeyboardLayouts
