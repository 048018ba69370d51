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

enum class Match { No, Yes, BadPattern };

// The whole text must match. A pattern the engine rejects counts as not matching instead
// of ending the program; so does a match that runs past the engine's bound on its steps,
// which a pattern that backtracks without end (((.*)*)*X) reaches in milliseconds.
Match WholeMatch(const QRegularExpression& expression, const std::string& pattern, const std::string& text)
{
    if (!expression.isValid()) {
        qCWarning(lcDevice).noquote() << "Invalid regex pattern in device quirk:" << QString::fromStdString(pattern)
                                      << "Error:" << expression.errorString();
        return Match::BadPattern;
    }
    const QRegularExpressionMatch match = expression.match(QString::fromStdString(text));
    if (!match.isValid()) {
        qCWarning(lcDevice).noquote() << "Device quirk pattern" << QString::fromStdString(pattern)
                                      << "ran past its bound on" << QString::fromStdString(text)
                                      << "and counts as not matching";
        return Match::No;
    }
    return match.hasMatch() ? Match::Yes : Match::No;
}

QRegularExpression AnchoredQuirkPattern(const std::string& pattern)
{
    QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
    if (expression.isValid())
        expression.optimize();
    return expression;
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
        if (WholeMatch(m_patterns[i].model, candidate.ModelMatch, model) != Match::Yes)
            continue;
        if (!candidate.FirmwareMatch.empty()
            && WholeMatch(m_patterns[i].firmware, candidate.FirmwareMatch, firmware) != Match::Yes)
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
        m_patterns.push_back(
            { quirk.ModelMatch.empty() ? QRegularExpression() : AnchoredQuirkPattern(quirk.ModelMatch),
              quirk.FirmwareMatch.empty() ? QRegularExpression() : AnchoredQuirkPattern(quirk.FirmwareMatch) });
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
