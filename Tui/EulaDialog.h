#pragma once

#include "Tui/Dialog.h"

#include <QStringList>

namespace Tui {

class SlimButton;
namespace Tk {
class ListBox;
class ScrollBar;
} // namespace Tk

// The licence agreement the program carries ("EULA.html"), as wrapped plain text in a
// scrolling list. Ends on cmOK only.
class EulaDialog : public Dialog {
    Q_OBJECT

public:
    EulaDialog();

    void handleEvent(Tk::Event& event) override;

    // Words of text in lines of at most width characters (a longer word alone).
    static QStringList WrapText(const QString& text, int width);
    // The list's lines for an HTML text: each paragraph wrapped at 95, then an empty line.
    static QStringList LinesFromHtml(const QString& html);
    // The lines of the named resource; none when it cannot be opened.
    static QStringList LinesFromResource(const QString& name);
    Tk::ListBox* List() const { return list; }

private:
    SlimButton* ok = nullptr;
    Tk::ListBox* list = nullptr;
    Tk::ScrollBar* scrollBar = nullptr;
};

} // namespace Tui
