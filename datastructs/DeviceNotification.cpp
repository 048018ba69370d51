#include "datastructs/DeviceNotification.h"

#include "datastructs/DeviceNotificationCodes.h"

#include <QCoreApplication>

#include <array>

namespace Common::DataStructs {

namespace {

struct WarningText {
    const char* primary;
    const char* secondary;
};

// Indexed by notification code.
constexpr std::array<WarningText, 23> kWarningTexts = { {
    { QT_TRANSLATE_NOOP("QObject", "DCO"), QT_TRANSLATE_NOOP("QObject", "DCO detected") },                     // 0
    { QT_TRANSLATE_NOOP("QObject", "DCO locked"), QT_TRANSLATE_NOOP("QObject", "DCO lock detected") },         // 1
    { QT_TRANSLATE_NOOP("QObject", "DEPO"), QT_TRANSLATE_NOOP("QObject", "Device has depopulated elements") }, // 2
    { QT_TRANSLATE_NOOP("QObject", "Detached NS"),
      QT_TRANSLATE_NOOP("QObject", "Device has detached namespaces") }, // 3
    { QT_TRANSLATE_NOOP("QObject", "Errors: %1"),
      QT_TRANSLATE_NOOP("QObject", "Device has encountered %1 read/write errors") }, // 4
    { QT_TRANSLATE_NOOP("QObject", "Dirty: %1"),
      QT_TRANSLATE_NOOP("QObject", "Device has detected %1 dirty sectors") },              // 5
    { QT_TRANSLATE_NOOP("QObject", "HPA"), QT_TRANSLATE_NOOP("QObject", "HPA detected") }, // 6
    { QT_TRANSLATE_NOOP("QObject", "KVP"),
      QT_TRANSLATE_NOOP("QObject", "Device is using the Key Value Pair command set") }, // 7
    { QT_TRANSLATE_NOOP("QObject", "Not supported"),
      QT_TRANSLATE_NOOP("QObject", "The erasure standard currently selected is not supported by this device") }, // 8
    { QT_TRANSLATE_NOOP("QObject", "NBP"), QT_TRANSLATE_NOOP("QObject", "Device has NVMe boot partitions") },    // 9
    { QT_TRANSLATE_NOOP("QObject", "PSID"), QT_TRANSLATE_NOOP("QObject", "PSID couldn't be validated") },        // 10
    { QT_TRANSLATE_NOOP("QObject", "RAID"),
      QT_TRANSLATE_NOOP("QObject", "Device is part of a RAID configuration") }, // 11
    { QT_TRANSLATE_NOOP("QObject", "RPMB"),
      QT_TRANSLATE_NOOP("QObject", "Device has detected Replay Protected Memory Blocks") }, // 12
    { QT_TRANSLATE_NOOP("QObject", "Security locked"),
      QT_TRANSLATE_NOOP("QObject", "Device is security locked") },                      // 13
    { QT_TRANSLATE_NOOP("QObject", "Self-tests"), QT_TRANSLATE_NOOP("QObject", "%1") }, // 14
    { QT_TRANSLATE_NOOP("QObject", "SID blocked"),
      QT_TRANSLATE_NOOP("QObject", "Block SID Authentication feature enabled") },                        // 15
    { QT_TRANSLATE_NOOP("QObject", "Shadow MBR"), QT_TRANSLATE_NOOP("QObject", "Shadow MBR Detected") }, // 16
    { QT_TRANSLATE_NOOP("QObject", "SMART errors"), "" },                                                // 17
    { QT_TRANSLATE_NOOP("QObject", "TCG locked"),
      QT_TRANSLATE_NOOP("QObject", "Device TCG features are locked and needs to be unlocked via a PSID revert") }, // 18
    { QT_TRANSLATE_NOOP("QObject", "TCG password"),
      QT_TRANSLATE_NOOP(
          "QObject", "Device TCG features are password protected and need to be unlocked in order to be used") }, // 19
    { QT_TRANSLATE_NOOP("QObject", "TCG %1"), QT_TRANSLATE_NOOP("QObject", "Supports the TCG %1 feature set") },  // 20
    { QT_TRANSLATE_NOOP("QObject", "WP"), QT_TRANSLATE_NOOP("QObject", "Device is write protected") },            // 21
    { QT_TRANSLATE_NOOP("QObject", "ZSD"), QT_TRANSLATE_NOOP("QObject", "Zoned storage device") },                // 22
} };

QString Translate(const char* text)
{
    return *text == '\0' ? QString() : QCoreApplication::translate("QObject", text);
}

} // namespace

std::pair<QString, QString> DeviceWarningText(std::int32_t code)
{
    if (code < 0 || code >= static_cast<std::int32_t>(kWarningTexts.size())) {
        return {};
    }
    const auto& entry = kWarningTexts[static_cast<std::size_t>(code)];
    return { Translate(entry.primary), Translate(entry.secondary) };
}

DeviceNotification::DeviceNotification(std::int32_t code)
    : Id(code)
{
    const auto [primary, secondary] = DeviceWarningText(code);
    PrimaryText = primary.toStdString();
    SecondaryText = secondary.toStdString();
}

DeviceNotification DeviceNotification::MakeSuccess(std::int32_t code)
{
    DeviceNotification notification(code);
    notification.Type = DeviceNotificationType::Success;
    return notification;
}

DeviceNotification DeviceNotification::MakeWarning(std::int32_t code, const QString& text)
{
    DeviceNotification notification(code);
    notification.Type = DeviceNotificationType::Warning;
    if (!text.isEmpty()) {
        notification.SecondaryText = text.toStdString();
    }
    return notification;
}

void DeviceNotification::WriteJson(MessageWriter& writer) const
{
    writer.StartObject();
    Json::Field(writer, "Type", Type);
    Json::Field(writer, "Id", Id);
    Json::Field(writer, "PrimaryText", PrimaryText);
    Json::Field(writer, "SecondaryText", SecondaryText);
    writer.EndObject();
}

} // namespace Common::DataStructs
