#include "Tui/AboutDialog.h"

#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/VBoxLayout.h"
#include "common/Constants.h"

#include <BuildSettings.h>

namespace Tui {

namespace {
QString ProductName()
{
    return QString::fromUtf8(Common::ProductName.data(), static_cast<qsizetype>(Common::ProductName.size()));
}
} // namespace

AboutDialog::AboutDialog()
    : Dialog(Tk::Rect(0, 0, 105, 13),
             tr("About %1 - %2 v%3")
                 .arg(ProductName(), QStringLiteral("Ternwick"),
                      QString::fromUtf8(Common::ProductVersion.data(),
                                        static_cast<qsizetype>(Common::ProductVersion.size()))))
    , layout(std::make_unique<VBoxLayout>())
{
    layout->SetMargins(1, 1, 1, 1)->SetSpacing(1);
    layout->AddView(new Label(
        Tk::Rect(0, 0, 100, 3),
        tr("%1 provides quick and secure data erasure for many types of storage devices.\nSupporting a wide variety of "
           "hardware on all the major platforms, whichever storage\ndevice you have that needs to be erased, it can be "
           "done.")
            .arg(ProductName())));
    layout->AddView(new Label(
        Tk::Rect(0, 0, 100, 3),
        tr("%1 has the ability to use low level device commands to remove all protected\narea configuration, invoke "
           "native firmware erasure commands and has support for all\nmajor overwrite specifications.")
            .arg(ProductName())));
    layout->AddView(new Label(
        Tk::Rect(0, 0, 100, 1),
        tr("Copyright %1 %2. All rights reserved.")
            .arg(QString::fromUtf8(BuildSettings::CopyrightYear), QString::fromUtf8(BuildSettings::CopyrightHolder))));
    layout->AddView(new SlimButton(tr("OK"), Tk::cmOK, Tk::bfDefault));
    layout->SetGeometry(this, { 0, 0 });
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::handleEvent(Tk::Event& event)
{
    Dialog::handleEvent(event);
    EndOn(event, { Tk::cmOK });
}

} // namespace Tui
