// Device cards of a test machine's drives in both styles, idle, running, succeeded and
// failed, on a real X server. A script drives it with xdotool: over the standard streams
// the demo tells where the buttons are ("AT name x y") and, for each "?" line, what is
// open ("STATE ...").
#include "Device/DeviceManager.h"
#include "Gui/Dialogs/DeviceInfoDialog.h"
#include "Gui/Dialogs/SpecificOptionsDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/DeviceWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "common/Options.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeOperation.h"
#include "datastructs/WipeProgress.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QGridLayout>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <unistd.h>

using Common::DataStructs::Operation;
using Common::DataStructs::WipeProgress;
using Kind = EraseTestDrives::Kind;

namespace {

// Sets up a simulated machine with four drives, creates their device objects through the device
// manager and shows each drive twice, once as a card and once as a list row. The same hand-made
// progress packets and finished operations are fed to both groups, so the two styles can be
// compared state by state without running an erasure. The position in the devices, cards and rows
// vectors is the drive number throughout, and later code relies on it. The event loop then serves
// the script, whose queries concern the first card, the active modal dialog and the tooltip.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void SayAt(const QString& name, QWidget* widget)
{
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    Say(QString("AT %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

// The device's UUID ties the packet to its drive. Just the percentage and the dirty count vary
// between calls; the rest is fixed sample data, such as 754 seconds remaining, which is 12 min 34
// s.
WipeProgress Packet(const device_ptr_t& device, double percent, std::uint64_t dirty = 0)
{
    WipeProgress packet;
    packet.StorageDeviceUUID = device->GetUuid();
    packet.State = 2;
    packet.Type = 1;
    packet.OverallPercent = percent;
    packet.CurrentStep = 2;
    packet.TotalSteps = 3;
    packet.SecondsRemaining = 754;
    packet.SpeedMbps = 182.25;
    packet.DirtySectors = dirty;
    return packet;
}

// Result 2 is treated as success: no failure reason, no dirty sectors and both levels at 2.
// Another value, such as the 5 used below, yields the failure text, 12 dirty sectors and both
// levels at 1.
Operation Finished(const device_ptr_t& device, std::int32_t result)
{
    Operation operation;
    operation.Type = 1;
    operation.Result = result;
    operation.StartTime = "2026-12-19T10:00:00Z";
    operation.EndTime = "2026-12-19T10:12:41Z";
    if (result != 2) {
        operation.FailureReason = "Dirty sectors found during verification";
    }
    auto details = std::make_shared<Common::DataStructs::WipeOperation>();
    details->StorageDeviceUUID = device->GetUuid();
    details->PatternName = "Zeros";
    details->SectorsOverwritten = device->GetSectorCount();
    details->SectorsVerified = device->GetSectorCount();
    details->DirtySectors = result == 2 ? 0 : 12;
    details->NistWipeLevel = result == 2 ? 2 : 1;
    details->IeeeErasureLevel = result == 2 ? 2 : 1;
    details->NistWipeLevelReason = "Every addressable sector was overwritten and verified, hidden areas removed";
    details->IeeeErasureLevelReason = "An overwrite meets the clear level for this media type";
    operation.WipeOperation = details;
    return operation;
}

} // namespace

int main(int argc, char** argv)
{
    Gui::Utils::ConfigurePlatform();
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);

    TestMachine machine;
    QJsonArray entries;
    const Kind kinds[] = { Kind::AtaSsd, Kind::AtaHdd, Kind::NvmeSsd, Kind::SasHdd };
    // The number is both the index into kinds and the one given to the entry, and it returns below
    // as the PhysicalDrive number that opens the drive.
    for (int number = 0; number < 4; ++number) {
        entries.append(EraseTestDrives::Entry(kinds[number], number));
    }
    // The drives have to be in place before the manager is asked to open them.
    StorageDrives::Set(machine, entries, EraseTestDrives::kSpeedFactor);
    DeviceManager manager;
    std::vector<device_ptr_t> devices;
    for (int number = 0; number < 4; ++number) {
        device_ptr_t device = manager.CreateDriveForPath("\\\\.\\PhysicalDrive" + std::to_string(number));
        if (!device) {
            return 3;
        }
        device->PredictErasureLevels();
        devices.push_back(device);
    }
    // A reference, so the SMART data is written into the first device's own record; this is done
    // before the widgets are built from the device.
    auto& first = devices[0]->GetStorageDevice();
    (void)devices[0]->GatherSmartData(first.PreWipeSmartData);

    QWidget window;
    window.setObjectName("window");
    window.setStyleSheet("QWidget#window { background-color: #FFFFFF; }");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(10);
    std::vector<DeviceWidget*> cards;
    std::vector<DeviceWidget*> rows;
    for (const device_ptr_t& device : devices) {
        auto* card = new DeviceWidget(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
        // The layout takes the card over, and it becomes the window's child once the row is
        // attached to the main layout; the vector just keeps a plain pointer for later use.
        cardRow->addWidget(card);
        cards.push_back(card);
    }
    cardRow->addStretch();
    layout->addLayout(cardRow);
    for (const device_ptr_t& device : devices) {
        auto* row = new DeviceWidget(device, LayoutStyle::List, DeviceWidget::ErasureOperation, Options::Global());
        layout->addWidget(row);
        rows.push_back(row);
    }
    layout->addStretch();

    // Card 1 idle; 2 running; 3 succeeded; 4 failed with dirty sectors. The rows alike.
    for (auto* group : { &cards, &rows }) {
        // Index 0 is not touched in this loop and so stays idle. The others go through reset,
        // queue and progress in that order, and indexes 2 and 3 then get a finish; index 1 gets
        // none and stays at 45.5 %.
        auto& set = *group;
        set[1]->Reset();
        set[1]->MarkQueued();
        set[1]->UpdateProgress(Packet(devices[1], 45.5));
        set[2]->Reset();
        set[2]->MarkQueued();
        set[2]->UpdateProgress(Packet(devices[2], 100));
        set[2]->OperationFinished(Finished(devices[2], 2));
        set[3]->Reset();
        set[3]->MarkQueued();
        set[3]->UpdateProgress(Packet(devices[3], 80, 12));
        set[3]->OperationFinished(Finished(devices[3], 5));
    }
    cards[2]->OnUpdateWorkflowInfoForDevice(devices[2]->GetUuid(), "Intake", "Completed", "", "");
    cards[2]->OnUpdateEntityInfoForDevice(devices[2]->GetUuid(), "Asset Tag", "A-1044");
    // The angle brackets make this value look like a tag to Qt's rich text, so it shows whether
    // the card displays it literally.
    cards[2]->OnUpdateEntityInfoForDevice(devices[2]->GetUuid(), "Pallet", "<7>");

    window.setGeometry(0, 0, 1520, 700);
    window.show();
    window.activateWindow();

    auto say = [&] {
        SayAt("info", cards[0]->InfoButton());
        SayAt("options", cards[0]->OptionsButton());
        SayAt("select", cards[0]->SelectionBox());
        SayAt("succeeded", cards[2]->NameLabel());
        Say("READY");
    };
    QTimer::singleShot(400, &window, say);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (n <= 0) {
            app.exit(1);
            return;
        }
        buffer[n] = 0;
        for (const QString& command : QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts)) {
            if (command == "quit") {
                app.quit();
            } else if (command == "?") {
                // This is null when no modal dialog is open; both casts then yield null and the
                // reply keeps "none" and "-".
                QWidget* modal = QApplication::activeModalWidget();
                QString open = "none";
                QString tab = "-";
                if (auto* info = dynamic_cast<DeviceInfoDialog*>(modal)) {
                    open = "info";
                    tab = QString::number(info->Tabs()->currentIndex());
                } else if (qobject_cast<SpecificOptionsDialog*>(modal)) {
                    open = "options";
                }
                Say(QString("STATE open=%1 tab=%2 selected=%3 options=%4 tip=%5")
                        .arg(open, tab)
                        .arg(cards[0]->IsSelected() ? 1 : 0)
                        .arg(cards[0]->GetDeviceOptions() ? 1 : 0)
                        .arg(QToolTip::isVisible() ? 1 : 0));
            }
        }
    });
    return app.exec();
}
