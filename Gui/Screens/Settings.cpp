#include "Gui/Screens/Settings.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/CommunicationSettings.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/CustomFieldSettings.h"
#include "Gui/Widgets/ErasureSettings.h"
#include "Gui/Widgets/GeneralSettings.h"
#include "Gui/Widgets/HardwareTestSettings.h"
#include "Gui/Widgets/NetworkSettings.h"
#include "Gui/Widgets/ReimagingSettings.h"
#include "Gui/Widgets/ReportSettings.h"
#include "Gui/Widgets/ScrollArea.h"
#include "Gui/Widgets/SettingsWidget.h"
#include "common/Options.h"
#include "eraser/CommunicationSessionWorker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

Settings::Settings(Options& options, CommunicationSessionWorker& sessionWorker, QWidget* parent,
                   const Controller* controller)
    : AbstractScreen(tr("Configuration"), parent)
    , options_(options)
    , sessionWorker_(sessionWorker)
{
    communication_ = new CommunicationSettings;

    // The screen's frame holds the header; the tabs and buttons go below it.
    layout()->setContentsMargins(20, 20, 20, 20);
    QVBoxLayout* layout = ContentLayout();
    layout->setSpacing(10);
    layout->addSpacing(20);

    tabs_ = new QTabWidget;
    tabs_->setFocusPolicy(Qt::TabFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(tabs_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 10, 10, 10);
    buttons->setSpacing(10);
    buttons->addStretch();
    revert_ = Gui::Utils::CreateSecondaryButton(tr("Rever&t"), QString());
    apply_ = new QPushButton(tr("&Apply"));
    buttons->addWidget(revert_);
    buttons->addWidget(apply_);
    layout->addLayout(buttons);
    connect(revert_, &QPushButton::clicked, this, &Settings::OnCancelClicked);
    connect(apply_, &QPushButton::clicked, this, &Settings::OnApplySettingsClicked);

    AddPage(new GeneralSettings, tr("&General"));
    AddPage(new ErasureSettings(false), tr("&Erasure"));
    AddPage(new HardwareTestSettings, tr("&Diagnostics"));
    AddPage(new ReimagingSettings(options_, controller), tr("&Reimaging"));
    AddPage(new ReportSettings, tr("&Report"));
    AddPage(new CustomFieldSettings, tr("Custom &fields"));
    AddPage(communication_, tr("&Communication"));
    AddPage(new NetworkSettings(options_, sessionWorker_), tr("&Networking"));
    apply_->setEnabled(false);
}

SettingsWidget* Settings::Page(int tab) const
{
    for (const PageState& state : pages_) {
        if (state.tab == tab) {
            return state.page;
        }
    }
    return nullptr;
}

void Settings::AddPage(SettingsWidget* page, const QString& title)
{
    auto* holder = new QWidget;
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addSpacing(30);
    box->addWidget(Gui::Utils::CreateScrollArea(page, true));
    tabs_->addTab(holder, title);
    pages_.append({ page, tabs_->count() - 1, false });
    connect(
        page, &SettingsWidget::SettingsModified, page,
        [this, page] {
            for (PageState& state : pages_) {
                if (state.page == page) {
                    state.modified = true;
                }
            }
            apply_->setEnabled(true);
        },
        Qt::DirectConnection);
}

void Settings::LoadAllPages()
{
    Options& options = options_;
    for (const PageState& state : pages_) {
        const bool blocked = state.page->blockSignals(true);
        state.page->Load(options);
        state.page->blockSignals(blocked);
    }
    apply_->setEnabled(false);
}

void Settings::showEvent(QShowEvent* event)
{
    LoadAllPages();
    testRelays_ << connect(communication_, &CommunicationSettings::TestCmcCommunication, this,
                           &Settings::TestCmcCommunication)
                << connect(this, &Settings::CmcCommunicationTestFinished, communication_,
                           &CommunicationSettings::CmcCommunicationTestFinished)
                << connect(communication_, &CommunicationSettings::TestReportingDestination, this,
                           &Settings::TestReportingDestination)
                << connect(this, &Settings::ReportingDestinationTestFinished, communication_,
                           &CommunicationSettings::ReportingDestinationTestFinished);
    AbstractScreen::showEvent(event);
}

void Settings::hideEvent(QHideEvent* event)
{
    for (const QMetaObject::Connection& relay : testRelays_) {
        disconnect(relay);
    }
    testRelays_.clear();
    AbandonPendingTests();
    AbstractScreen::hideEvent(event);
}

void Settings::AbandonPendingTests()
{
    communication_->PortalForm()->AbandonPendingTests();
    communication_->ShareForm()->AbandonPendingTests();
}

void Settings::OnApplySettingsClicked()
{
    sessionWorker_.AddStatisticMessage(
        StatisticMessage(2, QStringLiteral("settings_screen"), QStringLiteral("true"), true));
    Options& options = options_;
    for (PageState& state : pages_) {
        if (!state.modified) {
            continue;
        }
        state.page->Save(options);
        state.modified = false;
        switch (state.page->GetRole()) {
        case SettingsWidget::Role::Erasure:
            emit ErasureStandardChanged();
            break;
        case SettingsWidget::Role::CustomFields:
            emit CustomFieldsChanged();
            break;
        case SettingsWidget::Role::Reimaging:
            emit ReimagingSettingsChanged();
            break;
        case SettingsWidget::Role::Communication:
            if (communication_->IsManagementPortalModified()) {
                emit ReestablishCmcConnection();
                communication_->ClearManagementPortalModified();
            }
            break;
        case SettingsWidget::Role::Plain:
            break;
        }
    }
    emit SettingsUpdated();
    apply_->setEnabled(false);
}

void Settings::OnCancelClicked()
{
    LoadAllPages();
    apply_->setEnabled(false);
}
