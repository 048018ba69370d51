#pragma once

#include "Device/Raid/PhysicalDrive.h"

#include <QLoggingCategory>

#include <string>
#include <string_view>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcRaid)

// Text handling that every RAID back end shares when it reads its tool's output.
namespace Raid {

// Blank, line feed, carriage return, tab, vertical tab, form feed.
inline constexpr std::string_view TrimSet = " \n\r\t\v\f";

// Byte-for-byte substring test; an empty part occurs in every text.
bool ContainsText(const std::string& text, const char* part);
// "[ E:S ]", "[ ES ]" when only one is known, empty when neither is.
std::string FormatDriveLocation(const PhysicalDrive& drive);
// Tool output that goes back into a command line must be a plain decimal number of 1
// to 9 digits; anything else could steer the command.
bool IsCommandNumber(const std::string& text);
// The decimal value of such a number, or -1 when the text is not one.
long long CommandNumberValue(const std::string& text);
// The text translated in the back ends' context, as UTF-8.
std::string Translate(const char* text);
// Tool output split into lines at line feeds, carriage returns removed first.
std::vector<std::string> OutputLines(const std::string& output);
// A "key: value" line split at its first colon, blanks and colons stripped from both
// parts; false for a line without a colon.
bool KeyValue(const std::string& line, std::string& key, std::string& value);

// The question put before a controller is switched from RAID to HBA mode.
inline constexpr const char* kHbaPrompt
    = "A controller is in RAID mode that can be reconfigured to HBA mode which will give Quillmere more control over "
      "attached storage devices resulting in more complete and sometimes faster wiping. The reconfiguration process "
      "will require a reboot.\n\nProceed with reconfiguration?";

} // namespace Raid
