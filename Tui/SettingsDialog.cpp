/*
 * Lets the operator choose an erasure standard and stores it in the options. The constructor reads
 * the allowed keys and the current standard, then fills the box in the order of the choices, so
 * that Accept can use the box's index on them. The options are held by reference and must outlive
 * the dialog.
 */
#include "Tui/SettingsDialog.h"

#include "common/Constants.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "Tui/ComboBox.h"
#include "Tui/Label.h"
#include "Tui/VBoxLayout.h"

namespace Tui {

namespace Name = Common::OptionNames;

SettingsDialog::SettingsDialog(Options& o)
    : ChoiceDialog(
        Tk::Rect(0, 0, 72, 14),
        tr("Configure %1 - %2")
            .arg(QString::fromUtf8(Common::ProductName.data(), static_cast<qsizetype>(Common::ProductName.size())),
                 QStringLiteral("Ternwick")))
    , options(o)
{
    // An unset option and an empty one both end as an empty string, which is turned into an empty
    // key list below instead of being split.
    const std::string keys
        = options.IsSet(Name::ErasureStandardChoices) ? options.GetString(Name::ErasureStandardChoices) : std::string();
    // No keys: every standard is offered.
    choices = Common::ErasureStandard::FromKeys(keys.empty() ? std::vector<std::string> {}
                                                             : Common::Utils::String::SplitOnChar(keys, ','));
    const Common::ErasureStandard current = options.GetErasureStandard(Name::ErasureStandard);
    std::vector<std::string> names;
    // If the current standard is not among the choices, this stays 0 and the first choice is
    // shown, which Apply then stores. With three choices and the last one current, it becomes 2.
    int preselected = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        names.push_back(choices[i].GetName().toStdString());
        if (choices[i].GetKey() == current.GetKey())
            preselected = static_cast<int>(i);
    }
    box = new ComboBox(names);
    box->SetFixedWidth(65);
    if (!choices.empty())
        box->SetCurrentIndex(preselected);
    Rows().AddView(new Label(tr("Erasure Pattern:")));
    Rows().AddView(box);
    Rows().AddSpacing(1);
    Finish(tr("Cancel"), tr("Apply"));
}

// Apply always closes; only a valid choice is stored.
bool SettingsDialog::Accept()
{
    const int index = box->CurrentIndex();
    // The range is tested before the lookup, since an index below 0 or past the end would read
    // outside the vector.
    if (index >= 0 && index < static_cast<int>(choices.size()) && choices[index].IsValid())
        options.SetErasureStandard(Name::ErasureStandard, choices[index]);
    return true;
}

} // namespace Tui
