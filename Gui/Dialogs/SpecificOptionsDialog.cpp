#include "Gui/Dialogs/SpecificOptionsDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/CommunicationSettings.h"
#include "Gui/Widgets/CustomFieldSettings.h"
#include "Gui/Widgets/ErasureSettings.h"
#include "Gui/Widgets/ReportSettings.h"
#include "Gui/Widgets/ScrollArea.h"
#include "Gui/Widgets/VerifySettings.h"
#include "common/Options.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

SpecificOptionsDialog::SpecificOptionsDialog(QWidget* parent)
    : ModalDialog(parent, Qt::FramelessWindowHint)
{
    AddHeader(QString());
    contentLayout_ = Gui::Utils::CreateVBoxLayout();
    PanelLayout()->addLayout(contentLayout_);

    auto* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    saveButton_ = Gui::Utils::CreatePushButton(tr("&Save"));
    cancelButton_ = Gui::Utils::CreateSecondaryButton(tr("&Cancel"));
    buttons->addWidget(saveButton_);
    buttons->addWidget(cancelButton_);
    buttons->addSpacing(5);
    PanelLayout()->addLayout(buttons);

    saveButton_->setEnabled(false);
    connect(saveButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    maxPageWidth_ = Panel()->maximumWidth() - 40;
    maxPageHeight_ = Panel()->maximumHeight() - 200;
}

SpecificOptionsDialog* SpecificOptionsDialog::CreateErasureDialog(const QString& title, Options& options,
                                                                  QWidget* parent)
{
    auto* dialog = new SpecificOptionsDialog(parent);
    dialog->SetTitle(tr("Erasure Settings: %1").arg(title));
    dialog->SetPage(new ErasureSettings(true));
    dialog->Load(options);
    return dialog;
}

SpecificOptionsDialog* SpecificOptionsDialog::CreateVerificationDialog(const QString& title, Options& options,
                                                                       QWidget* parent)
{
    auto* dialog = new SpecificOptionsDialog(parent);
    dialog->SetTitle(tr("Verification Settings: %1").arg(title));
    dialog->SetPage(new VerifySettings);
    dialog->Load(options);
    return dialog;
}

SpecificOptionsDialog* SpecificOptionsDialog::CreateCustomFieldsDialog(const QString& title, Options& options,
                                                                       QWidget* parent)
{
    auto* dialog = new SpecificOptionsDialog(parent);
    dialog->SetTitle(tr("Custom User Fields: %1").arg(title));
    dialog->SetPage(new CustomFieldSettings);
    dialog->Load(options);
    return dialog;
}

SpecificOptionsDialog* SpecificOptionsDialog::CreateReportDialog(const QString& title, Options& options,
                                                                 QWidget* parent)
{
    auto* dialog = new SpecificOptionsDialog(parent);
    dialog->SetTitle(tr("Report #%1 Settings").arg(title));
    auto* report = new ReportSettings;
    auto* communication = new CommunicationSettings;
    connect(communication, &CommunicationSettings::TestCmcCommunication, dialog,
            &SpecificOptionsDialog::TestCmcCommunication);
    connect(dialog, &SpecificOptionsDialog::CmcCommunicationTestFinished, communication,
            &CommunicationSettings::CmcCommunicationTestFinished);
    connect(communication, &CommunicationSettings::TestReportingDestination, dialog,
            &SpecificOptionsDialog::TestReportingDestination);
    connect(dialog, &SpecificOptionsDialog::ReportingDestinationTestFinished, communication,
            &CommunicationSettings::ReportingDestinationTestFinished);
    dialog->SetTabs({ { tr("&Report"), report }, { tr("&Communication"), communication } });
    dialog->Load(options);
    return dialog;
}

QWidget* SpecificOptionsDialog::Framed(SettingsWidget* page)
{
    page->setContentsMargins(10, 10, 10, 10);
    ScrollArea* area = Gui::Utils::CreateScrollArea(page, true);
    const QSize hint = page->sizeHint();
    area->setMinimumWidth(std::min(maxPageWidth_, hint.width() + 10));
    area->setMinimumHeight(std::min(maxPageHeight_, hint.height() + 10));
    return area;
}

void SpecificOptionsDialog::SetPage(SettingsWidget* page)
{
    pages_.clear();
    pages_.append(page);
    connect(page, &SettingsWidget::SettingsModified, this, &SpecificOptionsDialog::OnSettingsModified);
    contentLayout_->addWidget(Framed(page));
}

void SpecificOptionsDialog::SetTabs(const QList<QPair<QString, SettingsWidget*>>& pages)
{
    pages_.clear();
    // Room for the row of tabs.
    maxPageHeight_ -= 40;
    tabs_ = new QTabWidget;
    for (const auto& [title, page] : pages) {
        pages_.append(page);
        connect(page, &SettingsWidget::SettingsModified, this, &SpecificOptionsDialog::OnSettingsModified);
        const QSize hint = page->sizeHint();
        QWidget* shown = page;
        if (hint.width() > maxPageWidth_ || hint.height() > maxPageHeight_) {
            shown = Framed(page);
        }
        auto* container = new QWidget;
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addSpacing(20);
        layout->addWidget(shown);
        tabs_->addTab(container, title);
    }
    contentLayout_->addWidget(tabs_);
}

void SpecificOptionsDialog::Load(const Options& options)
{
    // The pages take a writable set; loading reads only, so they get a copy.
    Options copy(options);
    for (SettingsWidget* page : pages_) {
        const bool wasBlocked = page->blockSignals(true);
        page->Load(copy);
        page->blockSignals(wasBlocked);
    }
}

void SpecificOptionsDialog::Save(Options& options)
{
    for (SettingsWidget* page : pages_) {
        page->Save(options);
    }
}

void SpecificOptionsDialog::OnSettingsModified()
{
    saveButton_->setEnabled(true);
}
