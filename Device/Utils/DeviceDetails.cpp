#include "Device/Utils/DeviceDetails.h"

#include "Device/Utils/DeviceLogging.h"

#include "common/Trust/OwnFile.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/JsonReader.h"
#include "winapi/machine/PathMap.h"

#include <QFile>

#include <rapidjson/document.h>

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

// A lookup tries every record's patterns in turn, so these two bound it as a whole: at most
// kMaxRecords patterns of each kind per file, each stopped after kMatchSteps of the engine's
// steps. A real model or firmware text (40 characters at most) needs a few thousand.
constexpr std::size_t kMaxRecords = 1000;
constexpr int kMatchSteps = 100000;

// The whole text must match. A pattern the engine rejects was said once when it was read
// and never matches; a pattern that runs past its bound (((.+)+)+X backtracks without end)
// counts as not matching, is said once, and is not tried again: it would spend its whole
// bound on every drive.
bool WholeMatch(const DeviceDetails::Pattern& pattern, const std::string& text)
{
    if (!pattern.expression.isValid() || pattern.ranAway->load(std::memory_order_relaxed))
        return false;
    const QRegularExpressionMatch match = pattern.expression.match(QString::fromStdString(text));
    if (!match.isValid()) {
        if (!pattern.ranAway->exchange(true))
            qCWarning(lcDevice).noquote()
                << "Device quirk pattern" << QString::fromStdString(pattern.text) << "ran past its bound on"
                << QString::fromStdString(text) << "and is not tried again";
        return false;
    }
    return match.hasMatch();
}

DeviceDetails::Pattern QuirkPattern(const std::string& text)
{
    DeviceDetails::Pattern pattern { text, {}, std::make_shared<std::atomic<bool>>(false) };
    if (text.empty())
        return pattern;
    // The engine takes a lower step limit only at the very start; the quirk's own text sits
    // inside the group, where it cannot raise it.
    pattern.expression.setPattern(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kMatchSteps)
                                  + QRegularExpression::anchoredPattern(QString::fromStdString(text)));
    if (pattern.expression.isValid())
        pattern.expression.optimize();
    else
        qCWarning(lcDevice).noquote() << "Invalid regex pattern in device quirk:" << QString::fromStdString(text)
                                      << "Error:" << pattern.expression.errorString();
    return pattern;
}

} // namespace

const DeviceDetails& DeviceDetails::Instance()
{
    static const DeviceDetails details = [] {
        InitDeviceDetailsResource();
        DeviceDetails loaded;
        loaded.LoadUsersFile();
        loaded.Load(kResourcePath);
        return loaded;
    }();
    return details;
}

bool DeviceDetails::Find(const std::string& model, const std::string& firmware, StorageDeviceQuirk& quirk) const
{
    for (std::size_t i = 0; i < m_quirks.size(); ++i) {
        const StorageDeviceQuirk& candidate = m_quirks[i];
        if (candidate.ModelMatch.empty())
            continue;
        if (!WholeMatch(m_patterns[i].model, model))
            continue;
        if (!candidate.FirmwareMatch.empty() && !WholeMatch(m_patterns[i].firmware, firmware))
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
    const auto array = records->GetArray();
    if (array.Size() > kMaxRecords)
        qCWarning(lcDevice).noquote() << "A drive details file holds" << array.Size() << "records; only the first"
                                      << kMaxRecords << "are used";
    std::size_t taken = 0;
    for (const auto& element : array) {
        if (taken++ == kMaxRecords)
            break;
        StorageDeviceQuirk quirk;
        quirk.FromJson(element);
        m_patterns.push_back({ QuirkPattern(quirk.ModelMatch), QuirkPattern(quirk.FirmwareMatch) });
        m_quirks.push_back(std::move(quirk));
    }
    return true;
}

void DeviceDetails::ParseFile(int fd, const std::string& path)
{
    QByteArray text;
    if (!Common::Trust::OwnFile::ReadBounded(fd, static_cast<qint64>(Common::Utils::JsonReader::MaxDocumentBytes), text)
        || text.size() > static_cast<qint64>(Common::Utils::JsonReader::MaxDocumentBytes)) {
        qCWarning(lcDevice).noquote() << QString::fromStdString(path)
                                      << "cannot be read whole or is larger than a document may be; not used";
        return;
    }
    ParseJson(text.toStdString());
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
    // through the path mapping.
    const int fd = Common::Trust::OwnFile::OpenNamedForRead(winapi::PathMap::NativePath(QString::fromStdString(path)));
    if (fd < 0)
        return false;
    ParseFile(fd, path);
    return true;
}

bool DeviceDetails::LoadUsersFile()
{
    // Its records can switch off a drive's firmware erasure or its hidden-area checks:
    // another user's copy, or one in a folder others may write, is never taken.
    std::string found;
    std::vector<std::string> skipped;
    const int fd = Common::Utils::FileSystem::OpenOwnFileInSearchPaths(kFileName, found, skipped);
    for (const std::string& candidate : skipped)
        qCWarning(lcDevice).noquote() << "Drive details file passed over:" << QString::fromStdString(candidate);
    if (fd < 0)
        return false;
    ParseFile(fd, found);
    return true;
}
