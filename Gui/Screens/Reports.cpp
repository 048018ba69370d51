#include "Gui/Screens/Reports.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ReportPreviewWidget.h"
#include "Gui/Widgets/ReportWidget.h"
#include "Gui/Widgets/ScrollArea.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

Reports::Reports(const Options& options, QWidget* parent)
    : AbstractScreen(QCoreApplication::translate("Reports", "Reporting"), parent)
    , options_(options)
{
    // The screen's title is the "Reporting" header; the cards and the preview stand below.
    auto* screen = new QHBoxLayout;
    screen->setContentsMargins(20, 20, 20, 20);
    screen->setSpacing(30);
    screen->setAlignment(Qt::AlignLeft);

    auto* left = new QWidget;
    left->setContentsMargins(0, 0, 0, 0);
    left->setFixedWidth(400);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);

    auto* container = new QWidget;
    container->setContentsMargins(0, 0, 0, 0);
    auto* containerBox = new QVBoxLayout(container);
    containerBox->setContentsMargins(0, 0, 0, 0);
    containerBox->setSpacing(0);
    column_ = new QVBoxLayout;
    column_->setContentsMargins(0, 0, 0, 0);
    containerBox->addLayout(column_);
    containerBox->addStretch();
    leftColumn->addWidget(Gui::Utils::CreateScrollArea(container, true), 1);
    leftColumn->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    saveAll_ = Gui::Utils::CreatePushButton(tr("&Save All"), QString());
    saveAll_->setEnabled(false);
    connect(saveAll_, &QPushButton::clicked, this, &Reports::OnSaveAllClicked);
    buttons->addWidget(saveAll_);
    leftColumn->addLayout(buttons);

    screen->addWidget(left);
    screen->addWidget(Gui::Utils::CreateVerticalLine());
    preview_ = new ReportPreviewWidget;
    preview_->hide();
    screen->addWidget(preview_, 1);
    ContentLayout()->addLayout(screen, 1);
}

void Reports::OnReportingOperationGenerated(Reporting::ReportingOperation reportInfo)
{
    for (ReportWidget* card : cards_) {
        if (card->GetUuid() == reportInfo.uuid) {
            card->OnReportingOperationGenerated(reportInfo);
            saveAll_->setEnabled(true);
            return;
        }
    }
    auto* card = new ReportWidget(reportInfo, options_);
    connect(card, &ReportWidget::PreviewReport, this, &Reports::OnPreviewReport);
    connect(card, &ReportWidget::SaveReport, this, &Reports::SaveReport);
    connect(card, &ReportWidget::RetrySaveReport, this, &Reports::RetrySaveReport);
    connect(card, &ReportWidget::UpdateReportingOptions, this, &Reports::UpdateReportingOptions);
    connect(card, &ReportWidget::UpdateReport, this, &Reports::UpdateReport);
    connect(card, &ReportWidget::TestReportingDestination, this, &Reports::TestReportingDestination);
    connect(this, &Reports::ReportingDestinationTestFinished, card, &ReportWidget::ReportingDestinationTestFinished);
    connect(card, &ReportWidget::TestCmcCommunication, this, &Reports::TestCmcCommunication);
    connect(this, &Reports::CmcCommunicationTestFinished, card, &ReportWidget::CmcCommunicationTestFinished);
    if (!cards_.isEmpty()) {
        column_->addWidget(Gui::Utils::CreateHorizontalLine());
    }
    cards_.append(card);
    column_->addWidget(card);
    saveAll_->setEnabled(true);
}

void Reports::OnReportingOperationFinished(Reporting::ReportingOperation reportInfo)
{
    for (ReportWidget* card : cards_) {
        if (card->GetUuid() == reportInfo.uuid) {
            card->OnReportingOperationFinished(reportInfo);
            return;
        }
    }
}

void Reports::OnSaveAllClicked()
{
    for (ReportWidget* card : cards_) {
        if (card->IsPending()) {
            card->Save();
        }
    }
}

void Reports::OnPreviewReport(int id, std::string uuid, Common::DataStructs::Report data)
{
    if (preview_->GetUuid() != uuid) {
        preview_->SetReport(id, uuid, data);
        preview_->show();
        return;
    }
    if (!preview_->isHidden()) {
        preview_->hide();
        return;
    }
    preview_->RenderReport(data);
    preview_->show();
}
