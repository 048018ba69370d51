#include "Gui/Screens/Inventory.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Utils/Text.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/ScrollArea.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/String.h"
#include "common/Utils/TextJoin.h"
#include "common/Utils/Units.h"
#include "datastructs/Enumerations.h"
#include "datastructs/InterfaceType.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cctype>

namespace {

// Asset tags and form factors that firmware fills in when it has none.
bool IsPlaceholder(const std::string& text)
{
    return text == "UNAVAILABLE" || text == "Not Available";
}

bool ShowsAssetTag(const std::string& tag, const std::string& serial)
{
    return !tag.empty() && tag != serial && !IsPlaceholder(tag) && tag != "No Asset Information";
}

} // namespace

Inventory::Inventory(QWidget* parent)
    : AbstractScreen(QCoreApplication::translate("Inventory", "System Overview"), parent)
{
    auto* screen = new QVBoxLayout;
    screen->setContentsMargins(20, 20, 20, 20);
    screen->setSpacing(10);
    screen->addSpacing(20);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(30);

    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setAlignment(Qt::AlignCenter);
    auto* picture = new QLabel;
    picture->setPixmap(Gui::Utils::GetPixmap(QStringLiteral("icon-computer-large.svg"), QSize(221, 165)));
    pictureColumn->addWidget(picture);
    pictureColumn->addSpacing(10);
    auto* toggles = new QHBoxLayout;
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(10);
    toggles->setAlignment(Qt::AlignHCenter);
    expandAll_ = Gui::Utils::CreateToolButton(tr("Ex&pand All"), QString());
    collapseAll_ = Gui::Utils::CreateToolButton(tr("C&ollapse All"), QString());
    toggles->addWidget(expandAll_);
    toggles->addWidget(collapseAll_);
    pictureColumn->addLayout(toggles);
    body->addLayout(pictureColumn);

    auto* treeColumn = new QVBoxLayout;
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->setSpacing(10);
    treeColumn->addWidget(Gui::Utils::CreateSubHeader(tr("Inventory")));
    treeColumn->addWidget(Gui::Utils::CreateHorizontalLine());
    auto* tree = new QWidget;
    treeLayout_ = new QVBoxLayout(tree);
    treeLayout_->setContentsMargins(0, 0, 0, 0);
    treeLayout_->setSpacing(10);
    treeLayout_->setAlignment(Qt::AlignTop);
    treeColumn->addWidget(Gui::Utils::CreateScrollArea(tree, true), 1);
    body->addLayout(treeColumn, 1);
    screen->addLayout(body, 1);

    driveLayout_ = new QVBoxLayout;
    driveLayout_->setContentsMargins(0, 0, 0, 0);
    driveLayout_->setSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    saveInventory_ = Gui::Utils::CreatePushButton(tr("&Save Inventory"), QString());
    saveInventory_->setEnabled(false);
    buttons->addWidget(saveInventory_);
    screen->addLayout(buttons);
    ContentLayout()->addLayout(screen, 1);

    connect(
        expandAll_, &QToolButton::clicked, expandAll_,
        [this] {
            for (Accordion* section : expandList_) {
                section->SetExpanded(true);
            }
        },
        Qt::DirectConnection);
    connect(
        collapseAll_, &QToolButton::clicked, collapseAll_,
        [this] {
            for (Accordion* section : expandList_) {
                section->SetExpanded(false);
            }
        },
        Qt::DirectConnection);
    connect(saveInventory_, &QPushButton::clicked, this, [this] {
        saveInventory_->setEnabled(false);
        emit CreateInventory();
    });
}

Inventory::~Inventory()
{
    // Before the tree is built the drive layout has no parent, and with it its sections.
    if (!treeBuilt_) {
        while (QLayoutItem* item = driveLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete driveLayout_;
    }
}

QString Inventory::JoinManufacturerAndModel(const QString& manufacturer, const QString& model)
{
    if (manufacturer.isEmpty()) {
        return model;
    }
    if (model.isEmpty()) {
        return manufacturer;
    }
    const std::string text = manufacturer.toStdString();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    const std::string word = text.substr(start, end - start);
    if (!word.empty()
        && Common::Utils::String::ToLower(model.toStdString()).find(Common::Utils::String::ToLower(word))
            != std::string::npos) {
        return model;
    }
    return manufacturer + QLatin1Char(' ') + model;
}

Accordion* Inventory::CreateSection(const QString& title, const QString& first, const QString& second)
{
    auto* section = new Accordion(title);
    section->SetInfoText(second.isEmpty() ? first : QStringLiteral("%1 %2").arg(first, second));
    section->SetTitleMinimumWidth(140);
    section->SetTitleBold(true);
    return section;
}

Accordion* Inventory::CreateSubSection(const QString& title, const QString& first, const QString& second)
{
    Accordion* section = CreateSection(title, first, second);
    section->SetTitleMinimumWidth(100);
    section->SetTitleBold(false);
    section->SetSeparatorVisible(false);
    return section;
}

Accordion* Inventory::CreateFixedSection(const QString& title, const QString& first, const QString& second)
{
    Accordion* section = CreateSection(title, first, second);
    section->SetToggleVisible(false);
    return section;
}

QHBoxLayout* Inventory::CreateRow(const QString& label, const QString& value, bool narrow)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label);
    caption->setMinimumWidth(narrow ? 100 : 140);
    auto* shown = new QLabel(value);
    // Hardware texts such as "<Unknown>" are shown as they are, never as markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(caption);
    row->addWidget(shown);
    row->addStretch();
    return row;
}

void Inventory::AddTextRow(Accordion* section, const QString& label, const std::string& value, bool narrow)
{
    if (Common::Utils::String::RemoveCharacters(value, " \n\t").empty()) {
        return;
    }
    section->AddContentLayout(CreateRow(label, Text(value), narrow));
}

void Inventory::AddCountRow(Accordion* section, const QString& label, std::uint64_t count, bool narrow)
{
    if (count == 0) {
        return;
    }
    section->AddContentLayout(CreateRow(label, QString::number(count), narrow));
}

Accordion* Inventory::CreateDriveSection(const Common::DataStructs::StorageDevice& device)
{
    auto* section = new Accordion(tr("Hard Drive:"));
    section->SetTitleMinimumWidth(140);
    section->SetTitleBold(true);
    section->SetInfoText(
        Common::Utils::String::QJoinPresent({ Text(device.Manufacturer), Text(device.Model) }, QStringLiteral(" ")));
    section->AddContentLayout(CreateRow(tr("Serial:"), Text(device.Serial), false));
    section->AddContentLayout(CreateRow(
        tr("Capacity:"),
        Text(Common::Utils::String::FormatDouble(Common::Utils::BytesToGigabytes(device.Size), 2)) + " GB", false));
    section->AddContentLayout(
        CreateRow(tr("Type:"), Text(Common::DataStructs::MediaTypeToString(device.MediaType)), false));
    AddTextRow(section, tr("Firmware:"), device.Firmware);
    section->AddContentLayout(CreateRow(tr("Sector Size:"), QString::number(device.LogicalSectorSize), false));
    section->AddContentLayout(
        CreateRow(tr("Transport:"), Text(Common::DataStructs::InterfaceTypeToString(device.Transport)), false));
    AddTextRow(section, tr("SMART Health:"), device.PreWipeSmartData.OverallHealth);
    AddTextRow(section, tr("PSID:"), device.PSID);
    AddTextRow(section, tr("WWID:"), device.WWID);
    AddTextRow(section, tr("EUI-64:"), device.EUI64);
    if (device.EstimatedLifeRemaining >= 0) {
        section->AddContentLayout(CreateRow(tr("Estimated Life Remaining:"),
                                            QString::number(device.EstimatedLifeRemaining) + QLatin1Char('%'), false));
        AddTextRow(section, tr("Estimated Life Remaining Reason:"), device.EstimatedLifeRemainingReason);
    }
    return section;
}

void Inventory::AddDrive(const std::string& uuid, const Common::DataStructs::StorageDevice& device)
{
    Accordion* section = CreateDriveSection(device);
    driveMap_[uuid] = section;
    driveLayout_->addWidget(section);
    expandList_.append(section);
}

void Inventory::OnHardwareInfoAvailable()
{
    BuildTree(Common::Hardware::HardwareInfo::Instance().GetHardware());
}

void Inventory::BuildTree(const Common::DataStructs::Hardware& hardware)
{
    // The Controller announces the inventory once; a repeat must not build a second tree.
    if (treeBuilt_) {
        saveInventory_->setEnabled(true);
        return;
    }
    auto joined = [](const std::string& manufacturer, const std::string& model) {
        return JoinManufacturerAndModel(Text(manufacturer), Text(model));
    };
    auto add = [this](Accordion* section, bool listed) {
        treeLayout_->addWidget(section);
        if (listed) {
            expandList_.append(section);
        }
    };

    // Computer.
    const auto& computer = hardware.Computer;
    Accordion* computerSection = CreateSection(tr("Computer:"), joined(computer.Manufacturer, computer.Model));
    add(computerSection, true);
    AddTextRow(computerSection, tr("Serial:"), computer.Serial);
    if (!computer.ChassisType.empty() && !IsPlaceholder(computer.ChassisType)) {
        computerSection->AddContentLayout(CreateRow(tr("Form Factor:"), Text(computer.ChassisType), false));
    }
    if (ShowsAssetTag(computer.AssetTag, computer.Serial)) {
        computerSection->AddContentLayout(CreateRow(tr("Asset Tag:"), Text(computer.AssetTag), false));
    }
    const auto& board = hardware.Motherboard;
    if (!board.Manufacturer.empty() || !board.Model.empty()) {
        if (!board.Serial.empty() || !board.Version.empty()) {
            Accordion* boardSection = CreateSubSection(tr("Motherboard:"), joined(board.Manufacturer, board.Model));
            AddTextRow(boardSection, tr("Serial:"), board.Serial, true);
            AddTextRow(boardSection, tr("Version:"), board.Version, true);
            if (ShowsAssetTag(board.AssetTag, board.Serial)) {
                boardSection->AddContentLayout(CreateRow(tr("Asset Tag:"), Text(board.AssetTag), true));
            }
            computerSection->AddContentWidget(boardSection);
            expandList_.append(boardSection);
        } else {
            computerSection->AddContentWidget(
                CreateFixedSection(tr("Motherboard:"), joined(board.Manufacturer, board.Model)));
        }
    }
    computerSection->AddContentLayout(CreateRow(
        tr("BIOS:"), Text(hardware.BIOS.Manufacturer) + QLatin1Char(' ') + Text(hardware.BIOS.Version), false));
    computerSection->AddContentLayout(
        CreateRow(tr("TPM:"), QString::fromStdString(Common::DataStructs::TpmStatusToString(computer.TPM)), false));
    AddCountRow(computerSection, tr("USB 1 Ports:"), computer.USBPorts);
    AddCountRow(computerSection, tr("USB 2 Ports:"), computer.USB2Ports);
    AddCountRow(computerSection, tr("USB 3 Ports:"), computer.USB3Ports);
    AddCountRow(computerSection, tr("Thunderbolt 1 Ports:"), computer.ThunderboltPorts);
    AddCountRow(computerSection, tr("Thunderbolt 2 Ports:"), computer.Thunderbolt2Ports);
    AddCountRow(computerSection, tr("Thunderbolt 3 Ports:"), computer.Thunderbolt3Ports);
    AddCountRow(computerSection, tr("Thunderbolt 4 Ports:"), computer.Thunderbolt4Ports);
    AddCountRow(computerSection, tr("Firewire Ports:"), computer.FirewirePorts);
    AddCountRow(computerSection, tr("PCI Express Ports:"), computer.PCIExpressSlots);

    for (const auto& cpu : hardware.Processors) {
        Accordion* section = CreateSection(tr("CPU:"), joined(cpu.Manufacturer, cpu.Model));
        add(section, true);
        AddTextRow(section, tr("Serial:"), cpu.Serial);
        AddCountRow(section, tr("Cores:"), cpu.Cores);
        AddCountRow(section, tr("Threads:"), cpu.Threads);
        AddTextRow(section, tr("ID:"), cpu.ID);
        AddTextRow(section, tr("Family:"), cpu.Family);
        AddTextRow(section, tr("L1 Cache:"), cpu.L1Cache);
        AddTextRow(section, tr("L2 Cache:"), cpu.L2Cache);
        AddTextRow(section, tr("L3 Cache:"), cpu.L3Cache);
        AddTextRow(section, tr("Voltage:"), cpu.Voltage);
    }

    if (!hardware.RamSticks.empty()) {
        const auto& first = hardware.RamSticks.front();
        Accordion* ram = CreateSection(tr("RAM:"),
                                       tr("%1/%2 memory banks filled, %3")
                                           .arg(hardware.RamSticks.size())
                                           .arg(board.TotalRamSlots)
                                           .arg(Text(first.Type) + QLatin1Char(' ') + Text(first.FormFactor)));
        treeLayout_->addWidget(ram);
        for (const auto& stick : hardware.RamSticks) {
            Accordion* section = CreateSubSection(tr("RAM Stick:"), Text(stick.Manufacturer));
            AddTextRow(section, tr("Serial:"), stick.Serial, true);
            AddTextRow(section, tr("Capacity:"), stick.Capacity, true);
            AddTextRow(section, tr("Speed:"), stick.Speed, true);
            AddTextRow(section, tr("Part Number:"), stick.PartNumber, true);
            AddTextRow(section, tr("Type:"), stick.Type, true);
            AddTextRow(section, tr("Form Factor:"), stick.FormFactor, true);
            if (!stick.AssetTag.empty() && stick.AssetTag != stick.Serial && stick.AssetTag != "None") {
                section->AddContentLayout(CreateRow(tr("Asset Tag:"), Text(stick.AssetTag), true));
            }
            ram->AddContentWidget(section);
            expandList_.append(section);
        }
        expandList_.append(ram);
    } else {
        add(CreateFixedSection(tr("RAM:"), QString()), false);
    }

    for (const auto& battery : hardware.Batteries) {
        Accordion* section = CreateSection(tr("Battery:"), joined(battery.Manufacturer, battery.Model));
        add(section, true);
        AddTextRow(section, tr("Serial:"), battery.Serial);
        AddTextRow(section, tr("Type:"), battery.Type);
        AddTextRow(section, tr("Percent Charged:"), QStringLiteral("%1%").arg(battery.Capacity).toStdString());
        AddCountRow(section, tr("Cycle Count:"), battery.CycleCount);
        AddTextRow(section, tr("Manufacture Date:"), battery.ManufactureDate);
    }

    for (const auto& controller : hardware.StorageControllers) {
        const QString name = joined(controller.Manufacturer, controller.Model);
        if (!controller.PciId.empty() || !controller.Description.empty()) {
            Accordion* section = CreateSection(tr("Storage Controller:"), name);
            AddTextRow(section, tr("Description:"), controller.Description);
            AddTextRow(section, tr("PCI Id:"), controller.PciId);
            add(section, true);
        } else {
            add(CreateFixedSection(tr("Storage Controller:"), name), true);
        }
    }

    // Drives the screen met before the tree keep their places ahead of the record's own.
    for (const auto& device : hardware.StorageDevices) {
        if (driveMap_.find(device.UUID) == driveMap_.end()) {
            AddDrive(device.UUID, device);
        }
    }
    treeLayout_->addLayout(driveLayout_);
    treeBuilt_ = true;

    for (const auto& nic : hardware.NICS) {
        Accordion* section = CreateSection(tr("Network Card:"), joined(nic.Manufacturer, nic.Model));
        add(section, true);
        AddTextRow(section, tr("MAC Address:"), nic.MACAddress);
        AddTextRow(section, tr("Interface:"), nic.Interface);
        AddTextRow(section, tr("Speed:"), nic.Speed);
        AddTextRow(section, tr("PCI Id:"), nic.PciId);
    }

    for (const auto& optical : hardware.OpticalDrives) {
        const QString name = joined(optical.Manufacturer, optical.Model);
        if (!optical.Description.empty()) {
            Accordion* section = CreateSection(tr("Optical Drive:"), name);
            section->AddContentLayout(CreateRow(tr("Description:"), Text(optical.Description), false));
            add(section, true);
        } else {
            add(CreateFixedSection(tr("Optical Drive:"), name), true);
        }
    }

    for (const auto& adapter : hardware.DisplayAdapters) {
        const QString name = joined(adapter.Manufacturer, adapter.Model);
        if (!adapter.PciId.empty()) {
            Accordion* section = CreateSection(tr("Display Adapter:"), name);
            section->AddContentLayout(CreateRow(tr("PCI Id:"), Text(adapter.PciId), false));
            add(section, true);
        } else {
            add(CreateFixedSection(tr("Display Adapter:"), name), true);
        }
    }

    for (const auto& display : hardware.Displays) {
        Accordion* section = CreateSection(tr("Display (%1):").arg(display.BuiltIn ? tr("Built In") : tr("External")),
                                           joined(display.Manufacturer, display.Model));
        add(section, true);
        AddTextRow(section, tr("Serial:"), display.Serial);
        AddTextRow(section, tr("Size:"), display.Size);
        AddTextRow(section, tr("Resolution:"), display.Resolution);
        if (!display.RefreshRate.empty()) {
            AddTextRow(section, tr("Refresh Rate:"), display.RefreshRate + " " + tr("Hz").toStdString());
        }
        AddTextRow(section, tr("Year:"), display.Year);
        AddTextRow(section, tr("Display Adapter:"), display.Adapter);
    }

    for (const auto& card : hardware.MultimediaCards) {
        const QString name = joined(card.Manufacturer, card.Model);
        if (!card.PciId.empty()) {
            Accordion* section = CreateSection(tr("Multimedia Card:"), name);
            section->AddContentLayout(CreateRow(tr("PCI Id:"), Text(card.PciId), false));
            add(section, true);
        } else {
            add(CreateFixedSection(tr("Multimedia Card:"), name), true);
        }
    }

    for (const auto& speaker : hardware.Speakers) {
        add(CreateFixedSection(tr("Speaker:"), Text(speaker.Description)), false);
    }
    for (const auto& microphone : hardware.Microphones) {
        add(CreateFixedSection(tr("Microphone:"), Text(microphone.Description)), false);
    }
    for (const auto& webcam : hardware.Webcams) {
        add(CreateFixedSection(tr("Webcamera:"), Text(webcam.Description)), false);
    }
    auto peripherals = [&](const auto& list, const QString& builtInTitle, const QString& externalTitle) {
        bool builtInSeen = false;
        for (const auto& device : list) {
            if (device.Description.empty()) {
                continue;
            }
            if (device.BuiltIn) {
                if (builtInSeen) {
                    continue;
                }
                builtInSeen = true;
                add(CreateFixedSection(builtInTitle, Text(device.Description)), false);
            } else {
                add(CreateFixedSection(externalTitle, Text(device.Description)), false);
            }
        }
    };
    peripherals(hardware.PointingDevices, tr("Trackpad:"), tr("Mouse (USB):"));
    peripherals(hardware.Keyboards, tr("Keyboard:"), tr("Keyboard (USB):"));
    for (const auto& touchBar : hardware.TouchBars) {
        add(CreateFixedSection(tr("TouchBar:"), Text(touchBar.Description)), false);
    }
    saveInventory_->setEnabled(true);
}

void Inventory::DeviceUpdated(device_ptr_t device)
{
    if (!device) {
        return;
    }
    const std::string uuid = device->GetUuid();
    if (driveMap_.find(uuid) != driveMap_.end()) {
        return;
    }
    AddDrive(uuid, device->GetStorageDevice());
}

void Inventory::DeviceRemoved(device_key_t device)
{
    const auto it = driveMap_.find(device);
    if (it == driveMap_.end()) {
        return;
    }
    Accordion* section = it->second;
    driveLayout_->removeWidget(section);
    expandList_.removeAll(section);
    driveMap_.erase(it);
    delete section;
}

void Inventory::InventoryCompleted()
{
    saveInventory_->setEnabled(true);
}
