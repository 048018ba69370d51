#pragma once

#include "datastructs/Json.h"

#include <QString>

#include <cstdint>
#include <string>
#include <utility>

namespace Common::DataStructs {

// The translated (caption, explanation) of a notification code; two empty texts for codes
// outside 0..22. "%1" is left for the caller to fill.
std::pair<QString, QString> DeviceWarningText(std::int32_t code);

// A short warning about a drive with a severity, shown as a coloured label.
class DeviceNotification {
public:
    // Severity 0 (none) with the code's texts.
    explicit DeviceNotification(std::int32_t code);

    static DeviceNotification MakeSuccess(std::int32_t code);
    // A non-empty text replaces the code's explanation.
    static DeviceNotification MakeWarning(std::int32_t code, const QString& text);

    // Message form only: notifications are not part of the report.
    void WriteJson(MessageWriter& writer) const;

    // 0 none, 1 information, 2 success, 3 warning, 4 error.
    std::int32_t Type = 0;
    std::int32_t Id = 0;
    std::string PrimaryText;
    std::string SecondaryText;
};

} // namespace Common::DataStructs
