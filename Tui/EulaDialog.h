#pragma once

#include "Tui/TextListDialog.h"

#include <QStringList>

namespace Tui {

// The licence agreement the program carries ("EULA.html"), as wrapped plain text in a
// scrolling list. Ends on cmOK only.
class EulaDialog : public TextListDialog {
    Q_OBJECT

public:
    EulaDialog();

    // Words of text in lines of at most width characters (a longer word alone).
    static QStringList WrapText(const QString& text, int width);
    // The list's lines for an HTML text: each paragraph wrapped at 95, then an empty line.
    static QStringList LinesFromHtml(const QString& html);
    // The lines of the named resource; none when it cannot be opened.
    static QStringList LinesFromResource(const QString& name);
};

} // namespace Tui
