#include "Gui/Dialogs/SleepDialog.h"

#include "Gui/Utils/Initialization.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SleepDialog::SleepDialog(const Options& options, QWidget* parent)
    : ModalDialog(parent)
{
    const int seconds = options.GetInt(Common::OptionNames::SleepSeconds);
    PanelLayout()->addWidget(
        new QLabel(tr("To remove possible locks and bounds on the target device(s)") + "\n"
                   + tr("this machine will now be put into sleep mode for %1 seconds.").arg(seconds)));
    PanelLayout()->addWidget(new QLabel(tr("To continue without sleeping this machine press 'Skip'")));
    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* proceed = Gui::Utils::CreatePushButton(tr("&Continue"));
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
    QPushButton* skip = Gui::Utils::CreateSecondaryButton(tr("&Skip"));
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(proceed);
    buttons->addWidget(skip);
    PanelLayout()->addLayout(buttons);
}
