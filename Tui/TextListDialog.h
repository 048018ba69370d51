#pragma once

#include "Tui/Dialog.h"

#include <QStringList>

namespace Tui {

class SlimButton;
namespace Tk {
class ListBox;
class ScrollBar;
} // namespace Tk

// Lines of text in a scrolling list, 102 x 21, with an OK button; ends on cmOK only.
// The licence agreement and the report preview are both read this way.
class TextListDialog : public Dialog {
    Q_OBJECT

public:
    TextListDialog(const QString& title, const QStringList& lines);

    void handleEvent(Tk::Event& event) override;

    Tk::ListBox* List() const { return list; }

private:
    SlimButton* ok = nullptr;
    Tk::ListBox* list = nullptr;
    Tk::ScrollBar* scrollBar = nullptr;
};

} // namespace Tui
