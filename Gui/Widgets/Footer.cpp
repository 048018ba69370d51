#include "Gui/Widgets/Footer.h"

#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/TimeDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/BatteryIndicator.h"
#include "Gui/Widgets/FooterIconWidget.h"
#include "Gui/Widgets/NetworkStatus.h"
#include "common/Hardware/BatteryUpdateWorker.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QToolButton>

namespace {

QString ProcessName(Common::OperatingMode mode)
{
    switch (mode) {
    case Common::OperatingMode::Zkp:
        return Footer::tr("Workflow");
    case Common::OperatingMode::Auto:
        return Footer::tr("Automatic");
    case Common::OperatingMode::Volume:
        return Footer::tr("Volume");
    case Common::OperatingMode::Manual:
        break;
    }
    return Footer::tr("Manual");
}

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

Footer::Footer(const Options& options, QWidget* parent)
    : QFrame(parent)
{
    setFixedHeight(42);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 5, 20, 5);
    layout->setSpacing(10);

    clock_ = Gui::Utils::CreateToolButton(QString(), QString(), this);
    connect(clock_, &QToolButton::clicked, this, &Footer::OnTimeClicked);
    layout->addWidget(clock_);

    battery_ = new BatteryIndicator(this);
    battery_->hide();
    layout->addWidget(battery_);

    hardware_ = new FooterIconWidget(QStringLiteral(":/Images/icon-system-info.svg"), false, this);
    layout->addWidget(hardware_);

    network_ = new NetworkStatus(this);
    layout->addWidget(network_);

    // Which optional parts exist is decided once, from the options in force now.
    if (QString::fromStdString(options.GetString(Common::OptionNames::CorvaneSessionType))
            .compare(QLatin1String("local"), Qt::CaseInsensitive)
        != 0) {
        console_ = new FooterIconWidget(QStringLiteral(":/Images/icon-management-console.svg"), true, this);
        consoleText_ = tr("Awaiting communication with CMC...");
        console_->SetText(consoleText_);
        layout->addWidget(console_);
    }

    layout->addStretch();

    if (!options.GetString(Common::OptionNames::OperatingMode).empty()) {
        process_ = new QLabel(tr("Process: %1").arg(ProcessName(Common::OperatingModeOf(options))), this);
        layout->addWidget(process_);
    }
}

Footer::~Footer()
{
    // The worker may be inside a refresh; it ends within one sleep slice.
    if (batteryWorker_) {
        batteryWorker_->requestInterruption();
        batteryWorker_->wait();
    }
}

void Footer::OnUpdateTime(std::string time)
{
    clock_->setText(FromStd(time));
}

void Footer::OnTimeClicked()
{
    TimeDialog dialog(clock_->text(), this);
    const QString initialTime = dialog.DateTimeText();
    const QString initialZone = dialog.TimeZoneId();
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The zone first, so that the time is taken in the zone the user chose.
    const QString zone = dialog.TimeZoneId();
    if (zone != initialZone) {
        emit ChangeTimeZoneRequest(zone);
    }
    const QString time = dialog.DateTimeText();
    if (time != initialTime) {
        emit ChangeTimeRequest(time);
    }
}

void Footer::ShowError(const QString& header)
{
    MessageDialog dialog(header, QString(), MessageDialog::Info, MessageDialog::Ok, this);
    dialog.exec();
}

void Footer::OnChangeTimeError()
{
    ShowError(tr("Failed to set the system time"));
}

void Footer::OnChangeTimeZoneError()
{
    ShowError(tr("Failed to set the system time zone"));
}

void Footer::OnHardwareInfoAvailable()
{
    const Common::DataStructs::Hardware hardware = Common::Hardware::HardwareInfo::Instance().GetHardware();
    QString text = QStringLiteral("<div style='white-space:pre;'>");
    text += tr("<h3 style='margin-bottom:0px;'>Small asset report</h3><br>");
    text += QStringLiteral("%1 %2<br>").arg(FromStd(hardware.Computer.Manufacturer), FromStd(hardware.Computer.Model));
    if (!hardware.Processors.empty()) {
        const auto& processor = hardware.Processors.front();
        text += QStringLiteral("%1 %2<br>").arg(FromStd(processor.Manufacturer), FromStd(processor.Model));
        text += QStringLiteral("%1<br>").arg(FromStd(processor.Speed));
    }
    text += QStringLiteral("%1 RAM").arg(FromStd(hardware.GetMemorySizeText()));
    text += QStringLiteral("</div>");
    hardwareText_ = text;
    hardware_->SetText(text);

    if (hardware.Batteries.empty() || batteryWorker_) {
        return;
    }
    battery_->show();
    battery_->UpdateBatteries(hardware.Batteries);
    batteryWorker_ = new Common::Hardware::BatteryUpdateWorker(5000, this);
    connect(batteryWorker_, &Common::Hardware::BatteryUpdateWorker::batteryInfoUpdated, this, [this] {
        battery_->UpdateBatteries(Common::Hardware::HardwareInfo::Instance().GetHardware().Batteries);
    });
    batteryWorker_->start(QThread::InheritPriority);
}

void Footer::OnSessionIdentifierChanged(int identifier)
{
    sessionIdentifier_ = identifier;
    RefreshConsole();
}

void Footer::OnSessionConnectionStatusChanged(int status)
{
    connectionStatus_ = status;
    RefreshConsole();
}

void Footer::OnSessionHostAddressChanged(QString address)
{
    hostAddress_ = address;
    RefreshConsole();
}

void Footer::RefreshConsole()
{
    if (!console_) {
        return;
    }
    QString text = QStringLiteral("<div style='white-space:pre;'>");
    text += tr("<h3 style='margin-bottom:0px;'>Management Console</h3><br>");
    int state = FooterIconWidget::Red;
    if (connectionStatus_ != 0) {
        text += tr("Unsuccessful communication with CMC");
    } else {
        text += tr("Successful communication with CMC");
        if (!hostAddress_.isEmpty()) {
            text += QStringLiteral("<br>%1").arg(hostAddress_);
        }
        if (sessionIdentifier_ > 0) {
            text += tr("<br>Remote monitoring ID: %1").arg(sessionIdentifier_);
        }
        state = FooterIconWidget::Green;
    }
    text += QStringLiteral("</div>");
    consoleText_ = text;
    console_->SetText(text);
    console_->SetState(state);
    console_->repaint();
}

void Footer::OnUpdateWorkflowInfo(QString workflowName, QString status, QString additionalInfo)
{
    workflowName_ = workflowName;
    workflowStatus_ = status;
    workflowError_ = additionalInfo;
    RefreshProcessToolTip();
}

void Footer::OnUpdateEntityInfo(QString name, QString value)
{
    for (int i = 0; i < entities_.size(); ++i) {
        if (entities_[i].first == name) {
            entities_.removeAt(i);
            break;
        }
    }
    entities_.append({ name, value });
    RefreshProcessToolTip();
}

void Footer::RefreshProcessToolTip()
{
    if (!process_) {
        return;
    }
    QString text;
    if (!workflowName_.isEmpty() && !workflowStatus_.isEmpty()) {
        text += QStringLiteral("<b>%1: %2</b>").arg(workflowName_, workflowStatus_);
        if (!workflowError_.isEmpty()) {
            text += tr("<br>Encountered Error: %1").arg(workflowError_);
        }
    }
    if (!entities_.isEmpty()) {
        if (!text.isEmpty()) {
            text += QStringLiteral("<br><br>");
        }
        QStringList lines;
        for (auto it = entities_.crbegin(); it != entities_.crend(); ++it) {
            lines.append(QStringLiteral("%1: %2").arg(it->first, it->second));
        }
        text += lines.join(QStringLiteral("<br>"));
    }
    // An empty result keeps the tool tip the label has.
    if (!text.isEmpty()) {
        process_->setToolTip(text);
    }
}
