/*
 * Shows lines of text in a list box with a scroll bar and an OK button. The scroll bar is created
 * first because the list box takes it in its constructor.
 */
#include "Tui/TextListDialog.h"

#include "Tui/Collection.h"
#include "Tui/SlimButton.h"
#include "Tui/Toolkit/ListBox.h"
#include "Tui/Toolkit/ScrollBar.h"

namespace Tui {

TextListDialog::TextListDialog(const QString& title, const QStringList& lines)
    : Dialog(Tk::Rect(0, 0, 102, 21), title)
{
    scrollBar = new Tk::ScrollBar(Tk::Rect(100, 1, 101, 18));
    insert(scrollBar);
    list = new Tk::ListBox(Tk::Rect(1, 1, 100, 18), scrollBar);
    insert(list);
    ok = new SlimButton(Tk::Rect(1, 19, 14, 20), tr("OK"), Tk::cmOK, Tk::bfDefault);
    insert(ok);
    auto collection = std::make_unique<Collection>();
    for (const QString& line : lines)
        collection->Add(line);
    // Ownership of the collection passes to the list box, so it is filled beforehand.
    list->newList(std::move(collection));
}

void TextListDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK });
}

} // namespace Tui
