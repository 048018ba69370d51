#include "builder/ui/Summary.h"

#include "builder/image/ImageBuilder.h"
#include "builder/ui/Button.h"
#include "builder/ui/CentralWidget.h"
#include "builder/ui/ChosenProduct.h"
#include "builder/ui/ExceptionsDialog.h"
#include "builder/ui/IconButton.h"
#include "builder/ui/LinkLabel.h"
#include "builder/ui/TextElision.h"
#include "builder/ui/WebLinks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int PathLength = 70;
constexpr int DriversShownWhole = 10;
constexpr int DriversShownFirst = 8;

// The same values item for item, those inside accordions too.
bool SameFormValues(const QList<ConfigItem>& one, const QList<ConfigItem>& other)
{
    if (one.size() != other.size())
        return false;
    for (qsizetype i = 0; i < one.size(); ++i) {
        if (one[i].Variable != other[i].Variable || one[i].value().toString() != other[i].value().toString()
            || !SameFormValues(one[i].Children, other[i].Children))
            return false;
    }
    return true;
}

// Whether the form holds what choosing the product gave it: its own options, nothing
// the user changed.
bool FormAsChosen(const Options& options)
{
    const std::optional<ToolInfo> product = chosenProduct(options);
    if (!product)
        return false;
    Options chosen;
    chosen.ProductPackage = options.ProductPackage;
    chosen.selectProduct(*product);
    return SameFormValues(chosen.SelectedProductConfiguration, options.SelectedProductConfiguration);
}

QString General(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QString SourceText(SourceType type)
{
    switch (type) {
    case SourceType::Adk:
        return General("Windows ADK");
    case SourceType::WimFile:
        return General("WIM File");
    case SourceType::RecoveryEnvironment:
        return General("WinRE");
    default:
        return {};
    }
}

QString ArchitectureText(Architecture architecture)
{
    switch (architecture) {
    case Architecture::Amd64:
        return General("64-bit");
    case Architecture::Arm64:
        return General("64-bit ARM");
    default:
        return {};
    }
}

QString DestinationText(DestinationType type)
{
    switch (type) {
    case DestinationType::WimFile:
        return General("Windows image file (WIM)");
    case DestinationType::IsoImage:
        return General("ISO image file");
    case DestinationType::UsbDrives:
        return General("USB device(s)");
    case DestinationType::SystemBootEntry:
        return General("System");
    default:
        return {};
    }
}

QString DriversToolTip(const QStringList& drivers)
{
    if (drivers.size() <= DriversShownWhole)
        return drivers.join(QLatin1Char('\n'));
    QStringList shown = drivers.mid(0, DriversShownFirst);
    shown << QStringLiteral("...") << drivers.last();
    return shown.join(QLatin1Char('\n'));
}

} // namespace

Summary::Summary(CentralWidget* centralWidget, QWidget* parent)
    : IScreen(parent)
    , m_centralWidget(centralWidget)
    , m_summaryTable(new QTableWidget)
    , m_buildButton(new ::Button(tr("Build")))
    , m_progressArea(new QWidget)
    , m_statusLabel(new QLabel)
    , m_exceptionsButton(new QToolButton)
    , m_progressBar(new QProgressBar)
{
    setTitle(tr("Summary"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* intro = new QLabel(tr("Review the selected build options and make any changes as necessary. Then when "
                                "ready, start the build process."));
    layout->addWidget(intro);
    m_summaryTable->setObjectName(QStringLiteral("SummaryTable"));
    m_summaryTable->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_summaryTable);
    layout->addSpacing(12);
    const QString eula = WebLinks::licenseAgreement();
    auto* license = new LinkLabel(tr("By clicking \"Build\" you accept the license agreement at ")
                                  + QStringLiteral("<a style=\"color: #0D1BB5;\" href=\"%1\">%1</a>").arg(eula));
    license->setWordWrap(true);
    license->setAlignment(Qt::AlignRight);
    layout->addWidget(license);
    layout->addSpacing(12);
    setContentLayout(layout);

    setButtonsVisible(Back);
    m_buildButton->setDefault(true);
    connect(m_buildButton, &QPushButton::clicked, this, &Summary::onBuildClicked);
    addFooterWidget(m_buildButton);

    m_progressArea->setContentsMargins(0, 0, 0, 0);
    auto* area = new QVBoxLayout(m_progressArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    m_statusLabel->setObjectName(QStringLiteral("Small"));
    m_exceptionsButton->setObjectName(QStringLiteral("Small"));
    m_exceptionsButton->setText(tr("With Exceptions"));
    connect(m_exceptionsButton, &QToolButton::clicked, this, &Summary::onExceptionsClicked);
    row->addWidget(m_statusLabel);
    row->addWidget(m_exceptionsButton);
    row->addStretch();
    area->addLayout(row);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setMaximumHeight(6);
    area->addWidget(m_progressBar);
    area->addSpacing(8);
    insertFooterWidget(m_progressArea);
    m_progressArea->hide();
}

QString Summary::stageText(BuildStage stage)
{
    switch (stage) {
    case BuildStage::MountingImage:
        return General("Mounting image");
    case BuildStage::FinalizingImage:
        return General("Finalizing image");
    case BuildStage::InstallingPackage:
        return General("Installing package");
    case BuildStage::InstallingDriver:
        return General("Installing driver");
    case BuildStage::SavingToDestination:
        return General("Saving to destination");
    case BuildStage::Finished:
        return General("Finished!");
    case BuildStage::Stopping:
        return General("Stopping build process, please wait");
    case BuildStage::Cancelled:
        return General("Canceled");
    case BuildStage::Starting:
        break;
    }
    return {};
}

void Summary::addRow(const QString& label, const QString& value, const QString& toolTip, IScreen* page)
{
    const int row = m_summaryTable->rowCount();
    m_summaryTable->insertRow(row);
    auto* labelItem = new QTableWidgetItem(label);
    QFont bold = labelItem->font();
    bold.setWeight(QFont::Bold);
    labelItem->setFont(bold);
    labelItem->setFlags(Qt::NoItemFlags);
    auto* valueItem = new QTableWidgetItem(value);
    valueItem->setFlags(Qt::NoItemFlags);
    if (!toolTip.isEmpty())
        valueItem->setToolTip(toolTip);
    m_summaryTable->setItem(row, 0, labelItem);
    m_summaryTable->setItem(row, 1, valueItem);
    if (page)
        m_summaryTable->setCellWidget(row, 2, actionsCell(page));
}

QWidget* Summary::actionsCell(IScreen* page)
{
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addStretch();
    if (page->isIncomplete(m_options)) {
        auto* warning = new IconButton(QStringLiteral(":/Images/Icon/warning.svg"));
        warning->setObjectName(QStringLiteral("WarningMark"));
        warning->setToolTip(tr("Configuration required"));
        warning->setIconSize(QSize(20, 20));
        layout->addWidget(warning);
    }
    auto* edit = new IconButton(QStringLiteral(":/Images/Icon/edit.svg"));
    edit->setObjectName(QStringLiteral("EditLink"));
    edit->setToolTip(tr("Edit"));
    edit->setIconSize(QSize(20, 20));
    connect(edit, &QPushButton::clicked, this, [this, page] {
        wizard()->jumpToScreen(page);
    });
    layout->addWidget(edit);
    return cell;
}

bool Summary::enter(Options& options)
{
    m_options = options;
    m_summaryTable->clear();
    m_summaryTable->setRowCount(0);
    m_summaryTable->setColumnCount(3);
    m_summaryTable->horizontalHeader()->hide();
    m_summaryTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_summaryTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_summaryTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_summaryTable->verticalHeader()->hide();
    m_summaryTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_summaryTable->verticalHeader()->setDefaultSectionSize(50);
    m_summaryTable->setShowGrid(false);
    m_summaryTable->setSelectionMode(QAbstractItemView::NoSelection);

    auto page = [this](CentralWidget::Page position) {
        return wizard()->screen(position);
    };
    addRow(tr("Media description:"),
           General("%1 based media, %2").arg(SourceText(options.SourceType), ArchitectureText(options.Architecture)),
           QString(), page(CentralWidget::SourceSelectPage));
    addRow(tr("Product:"), options.SelectedProductName, QString(), page(CentralWidget::ProductSelectPage));
    if (!options.SelectedProductConfiguration.isEmpty())
        addRow(tr("Configuration:"),
               FormAsChosen(options) ? tr("The product's own options, unchanged") : tr("User-supplied options applied"),
               QString(), page(CentralWidget::ConfigurationPage));
    if (!options.PreferencesFile.isEmpty())
        addRow(tr("Configuration:"), elidePath(options.PreferencesFile, PathLength), options.PreferencesFile,
               page(CentralWidget::PreferencesImportPage));
    const QString drivers = (options.IncludeSystemDrivers ? tr("System drivers included, ") : QString())
        + tr("%n additional driver(s) selected", nullptr, int(options.Drivers.size()));
    addRow(tr("Drivers:"), drivers, DriversToolTip(options.Drivers), page(CentralWidget::DriversPage));
    // A network taken with the key its stored profile keeps carries that profile's name; one
    // whose key or details the user gave does not.
    if (options.Wifi.isValid())
        addRow(tr("Wi-Fi:"),
               options.Wifi.ProfileName.isEmpty() ? tr("User-supplied profile applied")
                                                  : tr("The stored profile of %1, unchanged").arg(options.Wifi.SSID),
               QString(), page(CentralWidget::WifiProfilePage));
    addRow(tr("Image type:"), DestinationText(options.DestinationType), QString(),
           page(CentralWidget::OutputSelectPage));
    if (options.DestinationType == DestinationType::UsbDrives) {
        const QStringList roots = options.DestinationLocation.split(QLatin1Char(','), Qt::SkipEmptyParts);
        addRow(tr("Image location:"),
               roots.size() > 1 ? tr("%1 USBs selected").arg(roots.size()) : options.DestinationLocation, QString(),
               page(CentralWidget::UsbSelectPage));
    } else {
        addRow(tr("Image location:"), elidePath(options.DestinationLocation, PathLength), options.DestinationLocation,
               page(CentralWidget::OutputSelectPage));
    }

    bool blocked = false;
    for (CentralWidget::Page gate : { CentralWidget::ProductSelectPage, CentralWidget::ConfigurationPage,
                                      CentralWidget::OutputSelectPage, CentralWidget::UsbSelectPage })
        blocked = blocked || page(gate)->isIncomplete(options);
    m_buildButton->setEnabled(!blocked);
    if (!blocked)
        m_buildButton->setFocus(Qt::OtherFocusReason);

    setBarState(nullptr);
    m_progressBar->setValue(0);
    m_progressArea->hide();
    return true;
}

void Summary::leave(Options&) {}

void Summary::setBarState(const char* state)
{
    m_progressBar->setProperty("state", state ? QVariant(QString::fromLatin1(state)) : QVariant());
    m_progressBar->style()->unpolish(m_progressBar);
    m_progressBar->style()->polish(m_progressBar);
    m_progressBar->update();
}

CentralWidget* Summary::wizard() const
{
    if (m_centralWidget)
        return m_centralWidget;
    // Placed without one: the wizard whose page stack holds this page.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* found = qobject_cast<CentralWidget*>(up))
            return found;
    return nullptr;
}

bool Summary::isBuilding() const
{
    return m_building;
}

void Summary::createBuilder()
{
    m_builder = new ImageBuilder(m_options, this);
    connect(m_builder, &QThread::finished, this, &Summary::onBuilderFinished);
    connect(m_builder, &ImageBuilder::stageChanged, this, &Summary::onStageChanged);
    connect(m_builder, &ImageBuilder::fatalErrorOccurred, this, &Summary::onFatalError);
    connect(m_builder, &ImageBuilder::buildExceptionsOccurred, this, &Summary::onBuildExceptions);
    connect(m_builder, &ImageBuilder::progressChanged, this, &Summary::onProgress);
}

void Summary::onBuildClicked()
{
    m_statusLabel->clear();
    m_exceptions.clear();
    m_exceptionsButton->hide();
    setBarState(nullptr);
    m_progressBar->setValue(0);
    m_progressArea->show();
    setButtonsVisible({});
    disconnect(m_buildButton, &QPushButton::clicked, this, &Summary::onBuildClicked);
    connect(m_buildButton, &QPushButton::clicked, this, &Summary::onCancelClicked);
    m_buildButton->setText(tr("Cancel"));
    m_buildButton->setEnabled(true);
    m_summaryTable->hideColumn(2);
    if (m_builder)
        m_builder->setOptions(m_options);
    else
        createBuilder();
    m_building = true;
    m_builder->start();
    emit toggleProgressCompleted(true);
}

void Summary::fillProgressBar()
{
    // A step that reported no total leaves a maximum of 0, which draws a busy bar, never a full one.
    m_progressBar->setMaximum(std::max(m_progressBar->maximum(), 1));
    m_progressBar->setValue(m_progressBar->maximum());
}

void Summary::onProgress(int value, int maximum)
{
    m_progressBar->setMaximum(maximum);
    m_progressBar->setValue(value);
}

void Summary::onStageChanged(BuildStage stage, const QString& description)
{
    QString text = stageText(stage);
    if (!description.isEmpty())
        text += QStringLiteral(" - ") + description;
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
}

void Summary::onFatalError(const ErrorStatus& error)
{
    const QString text = tr("Error - %1.").arg(error.message(true));
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
    setBarState("error");
}

void Summary::onBuildExceptions(const QList<ErrorStatus>& errors)
{
    m_exceptions = errors;
    if (!m_exceptions.isEmpty())
        m_exceptionsButton->show();
}

void Summary::onExceptionsClicked()
{
    if (m_exceptions.isEmpty())
        return;
    ExceptionsDialog dialog(m_exceptions, this);
    dialog.exec();
}

void Summary::onCancelClicked()
{
    const QString text = General("Stopping build process, please wait");
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
    m_buildButton->setEnabled(false);
    setBarState("error");
    if (m_builder && m_building)
        m_builder->requestInterruption();
}

void Summary::stopForClose(std::function<void()> done)
{
    m_afterStop = std::move(done);
    onCancelClicked();
}

void Summary::hideEvent(QHideEvent* event)
{
    IScreen::hideEvent(event);
    if (!event->spontaneous())
        onCancelClicked();
}

void Summary::onBuilderFinished()
{
    m_building = false;
    if (m_builder->isCanceled() || m_builder->hasFailed()) {
        setBarState("error");
        fillProgressBar();
        m_buildButton->setEnabled(true);
        m_buildButton->setText(tr("Build"));
        disconnect(m_buildButton, &QPushButton::clicked, this, &Summary::onCancelClicked);
        connect(m_buildButton, &QPushButton::clicked, this, &Summary::onBuildClicked);
        m_summaryTable->showColumn(2);
        setButtonsVisible(Back);
        emit toggleProgressCompleted(false);
    } else {
        setBarState("success");
        fillProgressBar();
        m_buildButton->setText(tr("Finish"));
        disconnect(m_buildButton, &QPushButton::clicked, this, &Summary::onCancelClicked);
        connect(m_buildButton, &QPushButton::clicked, qApp, &QApplication::quit);
        m_buildButton->setEnabled(true);
        m_builder->deleteLater();
        m_builder = nullptr;
    }
    if (m_afterStop)
        std::exchange(m_afterStop, {})();
}
