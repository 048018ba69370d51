#include "Gui/Dialogs/SelectRemovableDialog.h"

#include "Gui/Utils/Initialization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

SelectRemovableDialog::SelectRemovableDialog(QString& targetUuid, bool& remember, QWidget* parent,
                                             ConfigureIssueReportDialog::RemovableSource source)
    : ModalDialog(parent)
    , target_(targetUuid)
    , rememberAnswer_(remember)
    , source_(source ? std::move(source)
                     : ConfigureIssueReportDialog::RemovableSource(&ConfigureIssueReportDialog::ControllerRemovables))
{
    AddHeader(tr("Select a removable device as report destination"));
    devices_ = Gui::Utils::CreateComboBox();
    PanelLayout()->addWidget(devices_);
    connect(devices_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (devices_->property("error").toBool() && index >= 0) {
            Gui::Utils::SetStyleProperty(devices_, "error", false);
        }
    });
    remember_ = Gui::Utils::CreateCheckBox(tr("Remember selected removable destination"), QString());
    PanelLayout()->addWidget(remember_);

    QHBoxLayout* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    QPushButton* save = Gui::Utils::CreatePushButton(tr("&Save"));
    QPushButton* cancel = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    PanelLayout()->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        // Without a target the report would silently go nowhere.
        if (devices_->currentIndex() < 0) {
            Gui::Utils::SetStyleProperty(devices_, "error", true);
            return;
        }
        target_ = devices_->currentData().toString();
        rememberAnswer_ = remember_->isChecked();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateRemovables();
}

void SelectRemovableDialog::UpdateRemovables()
{
    ConfigureIssueReportDialog::FillRemovables(devices_, source_());
}
