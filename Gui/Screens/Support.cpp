#include "Gui/Screens/Support.h"

#include "Gui/Dialogs/ConfigureIssueReportDialog.h"
#include "Gui/Utils/Initialization.h"
#include "common/Constants.h"

#include <BuildSettings.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

Support::Support(QWidget* parent, ConfigureIssueReportDialog::RemovableSource source)
    : AbstractScreen(QCoreApplication::translate("Support", "Contact Support"), parent)
    , source_(std::move(source))
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(30);

    auto* contact = new QLabel(tr("If you have any questions about the product or need help running the software, "
                                  "please contact our support team at %1.")
                                   .arg(QString::fromUtf8(BuildSettings::SupportEmail)));
    contact->setWordWrap(true);
    contact->setTextFormat(Qt::PlainText);
    column->addWidget(contact);

    auto* program = new QLabel(tr("<b>Program Name:</b> %1 - %2<br><b>Program Version:</b> %3")
                                   .arg(FromView(Common::ProductName), QString::fromUtf8(BuildSettings::Edition),
                                        FromView(Common::ProductVersion)));
    program->setTextFormat(Qt::RichText);
    column->addWidget(program);

    auto* copyright = new QLabel(
        tr("Copyright %1 %2. All rights reserved.")
            .arg(QString::fromUtf8(BuildSettings::CopyrightYear), QString::fromUtf8(BuildSettings::CopyrightHolder)));
    copyright->setTextFormat(Qt::PlainText);
    column->addWidget(copyright);
    column->addSpacing(40);

    createButton_ = Gui::Utils::CreatePushButton(tr("Cre&ate Issue Report"), QString());
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    buttonRow->addWidget(createButton_);
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    column->addStretch();
    ContentLayout()->addLayout(column, 1);

    connect(
        createButton_, &QPushButton::clicked, createButton_,
        [this] {
            CreateIssueReport();
        },
        Qt::DirectConnection);
}

void Support::CreateIssueReport()
{
    createButton_->setEnabled(false);
    ConfigureIssueReportDialog dialog(this, source_);
    connect(this, &Support::RemovablesUpdated, &dialog, &ConfigureIssueReportDialog::UpdateRemovables);
    const int result = dialog.exec();
    if (result < 1) {
        createButton_->setEnabled(true);
        return;
    }
    // The button stays disabled until the Controller answers.
    if (result == 1) {
        emit SaveIssueReport(dialog.GetTargetUuid(), dialog.GetReportName(), dialog.GetDescription(),
                             dialog.GetOverwrite());
    } else if (result == 2) {
        emit SendIssueReport(dialog.GetDescription());
    } else {
        createButton_->setEnabled(true);
    }
}

void Support::OnIssueReportSaved(bool, QString)
{
    createButton_->setEnabled(true);
}
