#include "Device/Utils/DeviceDetails.h"

#include "Device/Utils/DeviceLogging.h"

#include "common/Utils/File.h"
#include "common/Utils/FileSystem.h"

#include <QFile>

#include <rapidjson/document.h>

#include <regex>
#include <system_error>

using Common::DataStructs::StorageDeviceQuirk;

// A static library drops a resource nobody references; this keeps the built-in list.
// Q_INIT_RESOURCE declares its function where it is used, so this stays outside namespaces.
static void InitDeviceDetailsResource()
{
    Q_INIT_RESOURCE(device_details);
}

namespace {

constexpr const char* kFileName = "device-details.json";
constexpr const char* kResourcePath = ":/device-details.json";

enum class Match { No, Yes, BadPattern };

// The whole text must match. A pattern the engine rejects, at compile or match time,
// counts as not matching instead of ending the program.
Match WholeMatch(const std::string& pattern, const std::string& text)
{
    try {
        const std::regex expression(pattern, std::regex::ECMAScript);
        return std::regex_match(text, expression) ? Match::Yes : Match::No;
    } catch (const std::regex_error& error) {
        qCWarning(lcDevice).noquote() << "Invalid regex pattern in device quirk:" << QString::fromStdString(pattern)
                                      << "Error:" << error.what();
        return Match::BadPattern;
    }
}

} // namespace

const DeviceDetails& DeviceDetails::Instance()
{
    static const DeviceDetails details = [] {
        InitDeviceDetailsResource();
        DeviceDetails loaded;
        loaded.Load(Common::Utils::FileSystem::FindFileInSearchPaths(kFileName));
        loaded.Load(kResourcePath);
        return loaded;
    }();
    return details;
}

bool DeviceDetails::Find(const std::string& model, const std::string& firmware, StorageDeviceQuirk& quirk) const
{
    for (const StorageDeviceQuirk& candidate : m_quirks) {
        if (candidate.ModelMatch.empty())
            continue;
        if (WholeMatch(candidate.ModelMatch, model) != Match::Yes)
            continue;
        if (!candidate.FirmwareMatch.empty() && WholeMatch(candidate.FirmwareMatch, firmware) != Match::Yes)
            continue;
        quirk = candidate;
        return true;
    }
    qCInfo(lcDevice).noquote() << QString::fromStdString(model) << QString::fromStdString(firmware)
                               << "not found in quirks list. Known quirks" << m_quirks.size();
    return false;
}

bool DeviceDetails::ParseJson(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) {
        qCWarning(lcDevice) << "failed to parse device-details.json Malformed?";
        return false;
    }
    const rapidjson::Value* records = nullptr;
    if (document.IsArray()) {
        records = &document;
    } else if (document.IsObject()) {
        const auto member = document.FindMember("Quirks");
        if (member != document.MemberEnd() && member->value.IsArray())
            records = &member->value;
    }
    if (!records)
        return true;
    for (const auto& element : records->GetArray()) {
        StorageDeviceQuirk quirk;
        quirk.FromJson(element);
        m_quirks.push_back(std::move(quirk));
    }
    return true;
}

bool DeviceDetails::Load(const std::string& path)
{
    if (path.empty())
        return false;
    if (path.rfind(":/", 0) == 0) {
        QFile resource(QString::fromStdString(path));
        if (!resource.open(QIODevice::ReadOnly))
            return false;
        ParseJson(resource.readAll().toStdString());
        return true;
    }
    // Files may be named in Windows form (volume roots in Windows PE), so they go
    // through the path mapping of the file utilities.
    if (!Common::Utils::FileSystem::Exists(path))
        return false;
    std::string text;
    try {
        text = Common::Utils::File::ReadFile(path);
    } catch (const std::system_error&) {
        return false;
    }
    ParseJson(text);
    return true;
}
