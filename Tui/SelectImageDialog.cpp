/*
 * Offers images by name in a combo box and gives back the file of the chosen one. Two parallel
 * lists carry this: the box shows one, and its index looks up the other when the dialog is
 * accepted. Their order and length must therefore stay the same.
 */
#include "Tui/SelectImageDialog.h"

#include "Tui/ComboBox.h"
#include "Tui/Label.h"
#include "Tui/Toolkit/Utf8.h"
#include "Tui/VBoxLayout.h"

#include <algorithm>

namespace Tui {

namespace {

constexpr int kMaximumImageBoxWidth = 65;

Tk::Rect Bounds(const std::vector<std::string>& names)
{
    int longest = 0;
    for (const std::string& name : names)
        longest = std::max(longest, Tk::Utf8::Width(name));
    // The longest name counts as 30 to 100 columns: a 20-column name gives a width of 37, one of
    // 120 gives 107.
    const int width = std::clamp(longest, 30, 100) + 7;
    const int count = static_cast<int>(names.size());
    // The height grows with the list up to a limit: three names give 11 rows, five or more give
    // 13.
    return Tk::Rect(0, 0, width, count < 5 ? count + 8 : 13);
}

std::vector<std::string> NamesOf(const std::list<tov::imaging::ImageInfo>& images)
{
    std::vector<std::string> names;
    for (const tov::imaging::ImageInfo& image : images)
        names.push_back(image.name);
    return names;
}

} // namespace

SelectImageDialog::SelectImageDialog(const std::list<tov::imaging::ImageInfo>& images, std::string* answerOut)
    : SelectImageDialog(NamesOf(images), answerOut)
{
    // The delegated constructor has filled this list with the names; they must go first, or the
    // box's index would still find a name instead of a file.
    files.clear();
    for (const tov::imaging::ImageInfo& image : images)
        files.push_back(image.imageFile);
}

// The base is initialised first, so the bounds are measured before the names are moved out of the
// parameter.
SelectImageDialog::SelectImageDialog(std::vector<std::string> given, std::string* answerOut)
    : ChoiceDialog(Bounds(given), tr("Select Image"))
    , names(std::move(given))
    , files(names)
    , answer(answerOut)
{
    box = new ComboBox(names);
    box->SetMaximumWidth(kMaximumImageBoxWidth);
    Rows().AddView(new Label(tr("Select the source image to be used for reimaging")));
    Rows().AddSpacing(1);
    Rows().AddView(new Label(tr("Image:")));
    Rows().AddView(box);
    Rows().AddSpacing(1);
    Finish(tr("Cancel"), tr("Select"));
}

bool SelectImageDialog::Accept()
{
    const int index = box->CurrentIndex();
    if (index < 0 || index >= static_cast<int>(files.size()))
        return false;
    if (answer)
        *answer = files[static_cast<std::size_t>(index)];
    return true;
}

} // namespace Tui
