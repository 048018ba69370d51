/*
 * Holds the key tables of the on-screen keyboard: what each key prints, which Qt key codes it
 * answers to and how much room it takes. Small helpers build single keys, and the public functions
 * set them out in rows, left to right and top to bottom. familyOf() tells which main block suits a
 * language; usBlock() then looks at the language again for its own variants. The main blocks count
 * in half-key columns, the navigation cluster and the keypad in whole cells, so a column is not
 * the same width in both. No state is kept between calls.
 */
#include "HardwareTests/src/gui/KeyboardLayouts.h"

namespace zkq::vormish::KeyboardLayouts {

namespace {

// Stands for "no code". A legend paired with it is shown but never matched, like the "Win" above
// "Cmd" in the US block.
constexpr int None = Qt::Key_unknown;

// A standard key: its legend, code, and an upper legend with its code.
constexpr LayoutKey key(const char* lower, int lowerKey, const char* upper = "", int upperKey = None)
{
    // Codes of printable characters are their Latin-1 values, which Qt uses as key codes too: 0x31
    // is Qt::Key_1. A letter goes by its capital, so Q is 0x51 with or without Shift. Designated
    // fields must stay in the order in which LayoutKey declares them.
    return LayoutKey { .lower = lower, .lowerKey = lowerKey, .upper = upper, .upperKey = upperKey };
}
// A wider key of the main block: columns and width in pixels.
constexpr LayoutKey wide(const char* lower, int lowerKey, int columns, int width, const char* upper = "",
                         int upperKey = None)
{
    // Widths follow 21 x columns - 2: 3 columns give 61 pixels, 4 give 82 and 12 give 250. A few
    // keys at the end of a row are 60 instead of 61. Change columns and width together.
    return LayoutKey {
        .lower = lower, .lowerKey = lowerKey, .upper = upper, .upperKey = upperKey, .columns = columns, .width = width
    };
}
// One grid cell of the navigation cluster or the keypad.
constexpr LayoutKey cell(const char* lower, int lowerKey, const char* upper = "", int upperKey = None)
{
    return LayoutKey { .lower = lower, .lowerKey = lowerKey, .upper = upper, .upperKey = upperKey, .columns = 1 };
}
// Holds a place in the grid so that the cells after it stay in their columns. Unlike blank(), it
// leaves the legend unset instead of naming an empty one.
constexpr LayoutKey gapCell()
{
    return LayoutKey { .columns = 1 };
}
// The legend-less key of the ISO blocks' rows 1 and 2, at the end of the row.
constexpr LayoutKey blank(int columns, int width, int column = -1)
{
    // A KeyWidget whose two legends are empty counts as blank, and setState() shows it as disabled
    // whatever state it is given.
    return LayoutKey { .lower = "", .columns = columns, .width = width, .column = column };
}
// The ISO Enter, spanning rows 1 and 2 over the legend-less keys.
constexpr LayoutKey isoEnter()
{
    // In row 1, Tab's 3 columns and twelve keys of 2 reach column 27, so the blank covers 27 to 29
    // and Enter 28 and 29, which leaves a strip of the blank at its left. In row 2, 4 + 12 x 2 =
    // 28 is where the blank begins. The column is given outright because counting on from row 1's
    // blank would yield 30.
    return LayoutKey {
        .lower = "Enter", .lowerKey = Qt::Key_Return, .columns = 2, .width = 39, .height = 72, .column = 28, .rows = 2
    };
}

// The arrows, outside the Basic Multilingual Plane: U+1F780 to U+1F783.
constexpr const char* ArrowLeft = "\U0001F780";
constexpr const char* ArrowUp = "\U0001F781";
constexpr const char* ArrowRight = "\U0001F782";
constexpr const char* ArrowDown = "\U0001F783";

// Returned by value, so usBlock() can replace a key in its own copy.
LayoutRow usRow0()
{
    return { key("`", 0x60, "~", 0x7E), key("1", 0x31, "!", 0x21),
             key("2", 0x32, "@", 0x40), key("3", 0x33, "#", 0x23),
             key("4", 0x34, "$", 0x24), key("5", 0x35, "%", 0x25),
             key("6", 0x36, "^", 0x5E), key("7", 0x37, "&", 0x26),
             key("8", 0x38, "*", 0x2A), key("9", 0x39, "(", 0x28),
             key("0", 0x30, ")", 0x29), key("-", 0x2D, "_", 0x5F),
             key("=", 0x3D, "+", 0x2B), wide("Backspace", Qt::Key_Backspace, 4, 82) };
}

} // namespace

// Belgian and French share one table. A language that gets a table of its own needs a case here.
Family familyOf(int language)
{
    switch (language) {
    case German:
        return Family::German;
    case Belgian:
    case French:
        return Family::BelgianFrench;
    // Takes in Japanese and Finnish, whose differences usBlock() handles, and also any number that
    // is no known language.
    default:
        return Family::Us;
    }
}

LayoutRow functionRow()
{
    LayoutRow row;
    // Esc is as wide as a three-column key of the main block. The entry after it has neither
    // legend nor code and stands for a gap.
    row << LayoutKey { .lower = "Esc", .lowerKey = Qt::Key_Escape, .width = 61, .height = 25 }
        << LayoutKey { .height = 25 };
    static const char* const names[] = { "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12" };
    // Qt numbers its function keys without gaps, so i = 0 pairs "F1" with Qt::Key_F1 and i = 11
    // pairs "F12" with Qt::Key_F12. The bound has to match the number of names.
    for (int i = 0; i < 12; ++i)
        row << LayoutKey { .lower = names[i], .lowerKey = Qt::Key_F1 + i, .height = 25 };
    // These are single keys with a two-word legend read from the top: "Print" above "Screen" is
    // Qt::Key_Print. The code goes with the lower word.
    row << LayoutKey { .height = 35 }
        << LayoutKey { .lower = "Screen", .lowerKey = Qt::Key_Print, .upper = "Print", .height = 25 }
        << LayoutKey { .lower = "Lock", .lowerKey = Qt::Key_ScrollLock, .upper = "Scroll", .height = 25 }
        << LayoutKey { .lower = "Break", .lowerKey = Qt::Key_Pause, .upper = "Pause", .height = 25 };
    return row;
}

QList<LayoutRow> navigationCluster()
{
    // Each row fills three cells. The row of gaps parts the editing keys from the arrows, and the
    // gaps beside the up arrow keep it above the down arrow. "Up" with "Page" over it is
    // Qt::Key_PageUp, not the arrow's Qt::Key_Up.
    return {
        { cell("Insert", Qt::Key_Insert), cell("Home", Qt::Key_Home), cell("Up", Qt::Key_PageUp, "Page") },
        { cell("Delete", Qt::Key_Delete), cell("End", Qt::Key_End), cell("Down", Qt::Key_PageDown, "Page") },
        { gapCell(), gapCell(), gapCell() },
        { gapCell(), cell(ArrowUp, Qt::Key_Up), gapCell() },
        { cell(ArrowLeft, Qt::Key_Left), cell(ArrowDown, Qt::Key_Down), cell(ArrowRight, Qt::Key_Right) },
    };
}

// The lower legend is the key without Num Lock and the upper one the digit, so one key answers to
// two codes: Qt::Key_Home and 0x37 for the 7. Other blocks use the same codes, so a code alone
// does not show that the keypad sent it; that takes the modifier described at KeyDefinition.
QList<LayoutRow> numPad()
{
    // Two rows tall, so the next row has to leave its last column free: row 1 has three cells and
    // this key, row 2 just three cells.
    LayoutKey plus = cell("+", 0x2B);
    plus.height = 72;
    plus.rows = 2;
    // The keypad's Enter reports Qt::Key_Enter, while the main block's reports Qt::Key_Return. It
    // is also two rows tall and takes the last column of the bottom row.
    LayoutKey enter = cell("Enter", Qt::Key_Enter);
    enter.height = 72;
    enter.rows = 2;
    // Two cells wide: with "Del" and the tall Enter the bottom row comes to 2 + 1 + 1 = 4 cells,
    // like the top one.
    LayoutKey insert = cell("Ins", Qt::Key_Insert, "0", 0x30);
    insert.columns = 2;
    insert.width = 82;
    // Without Num Lock the 5 reports Qt::Key_Clear, for which the key prints nothing but a space.
    return {
        { cell("Num", Qt::Key_NumLock), cell("/", 0x2F), cell("*", 0x2A), cell("-", 0x2D) },
        { cell("Home", Qt::Key_Home, "7", 0x37), cell(ArrowUp, Qt::Key_Up, "8", 0x38),
          cell("Pg Up", Qt::Key_PageUp, "9", 0x39), plus },
        { cell(ArrowLeft, Qt::Key_Left, "4", 0x34), cell(" ", Qt::Key_Clear, "5", 0x35),
          cell(ArrowRight, Qt::Key_Right, "6", 0x36) },
        { cell("End", Qt::Key_End, "1", 0x31), cell(ArrowDown, Qt::Key_Down, "2", 0x32),
          cell("Pg Dn", Qt::Key_PageDown, "3", 0x33), enter },
        { insert, cell("Del", Qt::Key_Delete, ".", 0x2E) },
    };
}

// Rows 1 to 3 are the same for every language; Japanese changes rows 0 and 4, and Finnish a single
// key of row 4.
QList<LayoutRow> usBlock(int language)
{
    LayoutRow row0 = usRow0();
    // The new key takes the place of the old one, so the rest of the row does not move. The codes
    // for ` and ~ go with the old key and are not matched in the Japanese block.
    if (language == Japanese)
        row0[0] = key("漢字", Qt::Key_Kanji);
    // With a standard key counted as two columns, each row comes to 30: row 0 is 13 x 2 + 4 and
    // this one 3 + 12 x 2 + 3. A key added or widened here must take its columns from another, or
    // the row's end no longer lines up.
    const LayoutRow row1 { wide("Tab", Qt::Key_Tab, 3, 61),
                           key("Q", 0x51),
                           key("W", 0x57),
                           key("E", 0x45),
                           key("R", 0x52),
                           key("T", 0x54),
                           key("Y", 0x59),
                           key("U", 0x55),
                           key("I", 0x49),
                           key("O", 0x4F),
                           key("P", 0x50),
                           key("[", 0x5B, "{", 0x7B),
                           key("]", 0x5D, "}", 0x7D),
                           wide("\\", 0x5C, 3, 60, "|", 0x7C) };
    const LayoutRow row2 { wide("Caps Lock", Qt::Key_CapsLock, 4, 82),
                           key("A", 0x41),
                           key("S", 0x53),
                           key("D", 0x44),
                           key("F", 0x46),
                           key("G", 0x47),
                           key("H", 0x48),
                           key("J", 0x4A),
                           key("K", 0x4B),
                           key("L", 0x4C),
                           key(";", 0x3B, ":", 0x3A),
                           key("'", 0x27, "\"", 0x22),
                           wide("Enter", Qt::Key_Return, 4, 82) };
    // Both Shift keys have the same code, as do the Ctrl and Cmd pairs in row 4, so a code cannot
    // tell left from right and may match more than one key.
    const LayoutRow row3 { wide("Shift", Qt::Key_Shift, 5, 103),
                           key("Z", 0x5A),
                           key("X", 0x58),
                           key("C", 0x43),
                           key("V", 0x56),
                           key("B", 0x42),
                           key("N", 0x4E),
                           key("M", 0x4D),
                           key(",", 0x2C, "<", 0x3C),
                           key(".", 0x2E, ">", 0x3E),
                           key("/", 0x2F, "?", 0x3F),
                           wide("Shift", Qt::Key_Shift, 5, 103) };
    LayoutRow row4;
    if (language == Japanese) {
        // The space bar gives up half of its 12 columns to the conversion keys and Menu: 3 + 2 + 2
        // + 2 + 6 + 2 + 3 + 2 + 2 + 3 + 3 = 30.
        row4 = { wide("Ctrl", Qt::Key_Control, 3, 61),
                 key("Cmd", Qt::Key_Meta, "Win"),
                 key("Alt", Qt::Key_Alt),
                 key("無 変換", Qt::Key_Muhenkan),
                 wide("Space", 0x20, 6, 124),
                 key("変換", Qt::Key_Henkan),
                 wide("ローマ字", Qt::Key_Romaji, 3, 61),
                 key("Alt", Qt::Key_Alt),
                 key("Cmd", Qt::Key_Meta, "Win"),
                 wide("Menu", Qt::Key_Menu, 3, 61),
                 wide("Ctrl", Qt::Key_Control, 3, 61) };
    } else {
        // Alt Gr has a code of its own, which an entry for Qt::Key_Alt would not match, hence the
        // Finnish case. Either way the row is 4 + 2 + 2 + 12 + 2 + 4 + 4 = 30 columns.
        row4 = { wide("Ctrl", Qt::Key_Control, 4, 82),
                 key("Cmd", Qt::Key_Meta, "Win"),
                 key("Alt", Qt::Key_Alt),
                 wide("Space", 0x20, 12, 250),
                 language == Finnish ? key("Alt Gr", Qt::Key_AltGr) : key("Alt", Qt::Key_Alt),
                 wide("Cmd", Qt::Key_Meta, 4, 82, "Win"),
                 wide("Ctrl", Qt::Key_Control, 4, 82) };
    }
    return { row0, row1, row2, row3, row4 };
}

// A legend like "7   {" prints two characters, but its code, 0x37, is that of the first. On Q and
// E the symbol is the lower legend and the letter the upper one, each with a code, so the Q key
// answers to 0x40 as well as 0x51.
QList<LayoutRow> germanBlock()
{
    const LayoutRow row0 { key("^", Qt::Key_Dead_Circumflex, "°", 0xB0), key("1", 0x31, "!", 0x21),
                           key("2   ²", 0x32, "\"", 0x22), key("3   ³", 0x33, "§", 0xA7), key("4", 0x34, "$", 0x24),
                           key("5", 0x35, "%", 0x25), key("6", 0x36, "&"), key("7   {", 0x37, "/", 0x2F),
                           key("8   [", 0x38, "(", 0x28), key("9   ]", 0x39, ")", 0x29), key("0   }", 0x30, "=", 0x3D),
                           key("ß  \\", 0xDF, "?", 0x3F),
                           // Qt reports the acute dead key for it, which the key prints.
                           key("´", Qt::Key_Dead_Acute, "`"), wide("Backspace", Qt::Key_Backspace, 4, 82) };
    // The € answers to 0xA4, Qt's code for the currency sign. Enter is listed here once for both
    // rows; row 2 has only the blank beneath it.
    const LayoutRow row1 { wide("Tab", Qt::Key_Tab, 3, 61),
                           key("   @", 0x40, "Q", 0x51),
                           key("W", 0x57),
                           key("   €", 0xA4, "E", 0x45),
                           key("R", 0x52),
                           key("T", 0x54),
                           key("Z", 0x5A),
                           key("U", 0x55),
                           key("I", 0x49),
                           key("O", 0x4F),
                           key("P", 0x50),
                           key("Ü", 0xDC),
                           key("+   ~", 0x2B, "*", 0x2A),
                           blank(3, 60),
                           isoEnter() };
    const LayoutRow row2 { wide("Caps Lock", Qt::Key_CapsLock, 4, 82),
                           key("A", 0x41),
                           key("S", 0x53),
                           key("D", 0x44),
                           key("F", 0x46),
                           key("G", 0x47),
                           key("H", 0x48),
                           key("J", 0x4A),
                           key("K", 0x4B),
                           key("L", 0x4C),
                           key("Ö", 0xD6),
                           key("Ä", 0xC4),
                           key("#", 0x23, "'", 0x27),
                           blank(2, 40, 28) };
    // The extra key beside the left Shift cuts that Shift to 3 columns from the 5 of the US block:
    // 3 + 11 x 2 + 5 = 30. The μ has no code, so only M is matched.
    const LayoutRow row3 { wide("Shift", Qt::Key_Shift, 3, 61),
                           key("<   |", 0x3C, ">", 0x3E),
                           key("Y", 0x59),
                           key("X", 0x58),
                           key("C", 0x43),
                           key("V", 0x56),
                           key("B", 0x42),
                           key("N", 0x4E),
                           key("   μ", None, "M", 0x4D),
                           key(",", 0x2C, ";", 0x3B),
                           key(".", 0x2E, ":", 0x3A),
                           key("-", 0x2D, "_", 0x5F),
                           wide("Shift", Qt::Key_Shift, 5, 103) };
    // "Win" repeats the code of the "Cmd" below it, so it adds no further key to match.
    const LayoutRow row4 { key("Ctrl", Qt::Key_Control),        wide("Cmd", Qt::Key_Meta, 3, 61, "Win", Qt::Key_Meta),
                           wide("Alt", Qt::Key_Alt, 3, 61),     wide("Space", 0x20, 10, 208),
                           wide("AltGr", Qt::Key_AltGr, 3, 61), wide("Cmd", Qt::Key_Meta, 3, 61, "Win", Qt::Key_Meta),
                           wide("Menu", Qt::Key_Menu, 3, 61),   wide("Ctrl", Qt::Key_Control, 3, 60) };
    return { row0, row1, row2, row3, row4 };
}

// An AZERTY table on the German block's grid, with the same Enter. The digits in row 0 are upper
// legends because they need Shift: the 3 key answers to 0x22 for its quote and to 0x33 for the
// digit.
QList<LayoutRow> belgianFrenchBlock()
{
    // The accented letters listen for the codes Qt reports for them: é 0xC9, è 0xC8,
    // à 0xC0, ù 0xD9.
    const LayoutRow row0 { key("²", 0xB2),
                           key("&", 0x31, "1", 0x31),
                           key("é  ~", 0xC9, "2", 0x32),
                           key("\"  #", 0x22, "3", 0x33),
                           key("'  {", 0x27, "4", 0x34),
                           key("(  [", 0x28, "5", 0x35),
                           key("-  ¦", 0x2D, "6", 0x36),
                           key("è  `", 0xC8, "7", 0x37),
                           key("_  \\", 0x5F, "8", 0x38),
                           key("ç  ^", 0xC7, "9", 0x39),
                           key("à  @", 0xC0, "0", 0x30),
                           key(")  ]", 0x29, "°", 0xB0),
                           key("=  }", 0x3D, "+", 0x2B),
                           wide("Backspace", Qt::Key_Backspace, 4, 82) };
    // Keep twelve standard keys between Tab and the blank, or the shared Enter at column 28 no
    // longer meets the blank.
    const LayoutRow row1 { wide("Tab", Qt::Key_Tab, 3, 61),
                           key("A", 0x41),
                           key("Z", 0x5A),
                           key(" €", 0xA4, "E", 0x45),
                           key("R", 0x52),
                           key("T", 0x54),
                           key("Y", 0x59),
                           key("U", 0x55),
                           key("I", 0x49),
                           key("O", 0x4F),
                           key("P", 0x50),
                           key("^", Qt::Key_Dead_Circumflex, "¨", Qt::Key_Dead_Circumflex),
                           key("$  ¤", 0x24, "£", Qt::Key_Dead_Currency),
                           blank(3, 60),
                           isoEnter() };
    // M belongs to this row, right of L, and so is not in row 3.
    const LayoutRow row2 { wide("Caps Lock", Qt::Key_CapsLock, 4, 82),
                           key("Q", 0x51),
                           key("S", 0x53),
                           key("D", 0x44),
                           key("F", 0x46),
                           key("G", 0x47),
                           key("H", 0x48),
                           key("J", 0x4A),
                           key("K", 0x4B),
                           key("L", 0x4C),
                           key("M", 0x4D),
                           key("ù", 0xD9, "%", 0x25),
                           key("*", 0x2A, "μ", 0x2A),
                           blank(2, 40, 28) };
    const LayoutRow row3 { wide("Shift", Qt::Key_Shift, 3, 61),
                           key("<", 0x3C, ">", 0x3E),
                           key("W", 0x57),
                           key("X", 0x58),
                           key("C", 0x43),
                           key("V", 0x56),
                           key("B", 0x42),
                           key("N", 0x4E),
                           key(",", 0x2C, "?", 0x3F),
                           key(";", 0x3B, ".", 0x2E),
                           key(":", 0x3A, "/", 0x2F),
                           key("!", 0x21, "§", 0xA7),
                           wide("Shift", Qt::Key_Shift, 5, 103) };
    // Same codes and widths as the German bottom row; "Win" needs no code, since "Cmd" already has
    // Qt::Key_Meta.
    const LayoutRow row4 { key("Ctrl", Qt::Key_Control),         wide("Cmd", Qt::Key_Meta, 3, 61, "Win"),
                           wide("Alt", Qt::Key_Alt, 3, 61),      wide("Space", 0x20, 10, 208),
                           wide("Alt Gr", Qt::Key_AltGr, 3, 61), wide("Cmd", Qt::Key_Meta, 3, 61, "Win"),
                           wide("Menu", Qt::Key_Menu, 3, 61),    wide("Ctrl", Qt::Key_Control, 3, 60) };
    return { row0, row1, row2, row3, row4 };
}

} // namespace zkq::vormish::KeyboardLayouts
