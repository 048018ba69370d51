#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"

#include <QCoreApplication>

Q_LOGGING_CATEGORY(lcRaid, "device.raid")

namespace Raid {

bool ContainsText(const std::string& text, const char* part)
{
    return part == nullptr || text.find(part) != std::string::npos;
}

std::string FormatDriveLocation(const PhysicalDrive& drive)
{
    if (!drive.Enclosure.empty() && !drive.Slot.empty())
        return "[ " + drive.Enclosure + ":" + drive.Slot + " ]";
    if (!drive.Enclosure.empty() || !drive.Slot.empty())
        return "[ " + drive.Enclosure + drive.Slot + " ]";
    return {};
}

bool IsCommandNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

long long CommandNumberValue(const std::string& text)
{
    return IsCommandNumber(text) ? std::stoll(text) : -1;
}

std::string Translate(const char* text)
{
    return QCoreApplication::translate("IRaid", text).toStdString();
}

std::vector<std::string> OutputLines(const std::string& output)
{
    return Common::Utils::String::Split(Common::Utils::String::RemoveCharacters(output, "\r"), '\n');
}

bool KeyValue(const std::string& line, std::string& key, std::string& value)
{
    if (!Common::Utils::String::SplitAtFirst(line, ':', key, value))
        return false;
    Common::Utils::String::Strip(key, ": ");
    Common::Utils::String::Strip(value, ": ");
    return true;
}

} // namespace Raid
