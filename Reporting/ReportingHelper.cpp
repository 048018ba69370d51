#include "Reporting/ReportingHelper.h"

#include "common/Crypto/Crypto.h"
#include "common/Utils/Network.h"
#include "common/Utils/String.h"
#include "datastructs/Json.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

Q_LOGGING_CATEGORY(lcReportingHelper, "reporting.helper")

namespace Reporting {

namespace {

using Common::DataStructs::Report;

// A template longer than this is cut before it is read: a file name keeps 180 bytes and a
// QR code holds under 3,000 anyway.
constexpr qsizetype MaxPatternLength = 4096;

constexpr std::int32_t Successful = 2;
constexpr std::size_t MaxFileNameBytes = 180;

struct Alias {
    const char* name;
    const char* path;
};

constexpr Alias Aliases[] = {
    { "serial", "/Hardware/Computer/Serial" },
    { "vendor", "/Hardware/Computer/Manufacturer" },
    { "model", "/Hardware/Computer/Model" },
    { "asset-tag", "/Hardware/Computer/AssetTag" },
    { "hd-serial", "+Device/Serial" },
    { "hd-eui64", "+Device/EUI64" },
    { "job-uuid", "+Job/UUID" },
    { "operation-uuid", "+Operation/UUID" },
    { "wipe-name", "+Operation/WipeOperation/PatternName" },
    { "erasure-name", "+Operation/WipeOperation/PatternName" },
};

// An index that is not found (-1) becomes 2^64-1 here and so names nothing.
std::string IndexText(std::int64_t index)
{
    return std::to_string(static_cast<std::uint64_t>(index));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string RewriteAlias(const std::string& name)
{
    for (const auto& alias : Aliases) {
        if (name == alias.name)
            return alias.path;
    }
    if (name.rfind("user", 0) == 0) {
        // user1 names the first field; user0, a bare "user" and any non-number name none.
        const std::uint64_t number = Common::Utils::String::ToULongLong(name.substr(4), 0);
        return "+Job/UserFields/" + std::to_string(number - 1) + "/Value";
    }
    return name;
}

std::string LastMacAddress(const Report& report)
{
    const auto& nics = report.Hardware.NICS;
    const auto it = std::find_if(nics.rbegin(), nics.rend(), [](const auto& nic) {
        return !nic.MACAddress.empty();
    });
    return it == nics.rend() ? std::string() : ReplaceAll(it->MACAddress, ":", "-");
}

bool AllOperationsSuccessful(const Report& report)
{
    return std::all_of(report.Jobs.begin(), report.Jobs.end(), [](const auto& job) {
        return !job || std::all_of(job->Operations.begin(), job->Operations.end(), [](const auto& operation) {
            return !operation || operation->Result == Successful;
        });
    });
}

std::string StatusText(bool success)
{
    return (success ? ReportingHelper::tr("SUCCESS") : ReportingHelper::tr("FAILURE")).toStdString();
}

// The value of a name that is not a report path; false when the name is none of them.
bool BuiltInValue(const std::string& name, const Report& report, const std::string& singleDevice, std::string& value)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (name == "date") {
        value = now.toString(QStringLiteral("yyyy.MM.dd")).toStdString();
    } else if (name == "time24") {
        value = now.toString(QStringLiteral("hh.mm")).toStdString();
    } else if (name == "time") {
        value = now.toString(QStringLiteral("hh.mmAP")).toStdString();
    } else if (name == "hostname") {
        value = QSysInfo::machineHostName().toStdString();
    } else if (name == "ipaddress") {
        value = Common::Utils::Network::GetLocalIpAddress().toStdString();
    } else if (name == "product") {
        value = report.ProductName + " " + report.ProductVersion;
    } else if (name == "macaddress") {
        const std::string mac = LastMacAddress(report);
        if (!mac.empty())
            value = mac;
    } else if (name == "wipe-status" || name == "erasure-status") {
        bool found = false;
        const bool success = !singleDevice.empty() && report.IsDeviceOperationSuccessful(singleDevice, &found);
        if (!singleDevice.empty() && found)
            value = StatusText(success);
    } else if (name == "overall-status") {
        value = StatusText(AllOperationsSuccessful(report));
    } else {
        return false;
    }
    return true;
}

bool IsTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == ':'
        || c == '+' || c == '-';
}

// The tokens of every "{token}" in the text, left to right, in one pass. A blank or any
// other character outside the token set ends a candidate, so "{a b}" stays as written.
std::vector<std::string> PlaceholderTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while ((at = text.find('{', at)) != std::string::npos) {
        std::size_t end = at + 1;
        while (end < text.size() && IsTokenCharacter(text[end]))
            ++end;
        if (end < text.size() && text[end] == '}') {
            tokens.push_back(text.substr(at + 1, end - at - 1));
            ++end;
        }
        // No '{' lies between: the token set holds none.
        at = end;
    }
    return tokens;
}

bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

QString ReportingHelper::ResolveFileName(const Report& report, const QString& pattern)
{
    if (pattern.size() > MaxPatternLength)
        qCWarning(lcReportingHelper).noquote()
            << QStringLiteral("The report name template has %1 characters; only its first %2 are used.")
                   .arg(pattern.size())
                   .arg(MaxPatternLength);
    std::string result = pattern.left(MaxPatternLength).toStdString();

    const std::string singleDevice = report.SingleDeviceIdentifier();
    std::int64_t job = 0;
    std::int64_t operation = 0;
    std::int64_t device = 0;
    if (!singleDevice.empty()) {
        job = report.FindJobIndexForDevice(singleDevice);
        operation = report.FindOperationIndexForDevice(singleDevice);
        device = report.Hardware.FindStorageDeviceIndex(singleDevice);
    }

    rapidjson::Document document;
    const std::string json = report.ToJson();
    const bool parsed = !document.Parse(json.c_str(), json.size()).HasParseError();

    const std::vector<std::string> tokens = PlaceholderTokens(result);

    const std::string unavailable = tr("Unavailable").toStdString();
    for (const std::string& token : tokens) {
        const auto colon = token.rfind(':');
        const std::string key = colon == std::string::npos ? token : token.substr(0, colon);

        std::string name = key;
        if (!name.empty() && name.front() != '/' && name.front() != '+')
            name = RewriteAlias(name);
        if (!name.empty() && name.front() == '+') {
            name = ReplaceAll(name, "+Job", "/Jobs/" + IndexText(job));
            name = ReplaceAll(name, "+Device", "/Hardware/StorageDevices/" + IndexText(device));
            name = ReplaceAll(name, "+Operation", "/Jobs/" + IndexText(job) + "/Operations/" + IndexText(operation));
        }

        std::string value = unavailable;
        if (!name.empty() && name.front() == '/') {
            const rapidjson::Pointer pointer(name.c_str(), name.size());
            const rapidjson::Value* found = parsed && pointer.IsValid() ? pointer.Get(document) : nullptr;
            if (found) {
                const std::string text = Common::DataStructs::JsonValueToText(*found);
                if (!text.empty())
                    value = text;
            }
        } else {
            BuiltInValue(name, report, singleDevice, value);
        }
        result = Common::Utils::String::ReplacePlaceholders(result, "{" + key + "}", value);
    }
    return QString::fromStdString(result);
}

QString ReportingHelper::SanitizeFileName(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        const bool refused = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"\\/:*?\"<>|").contains(c);
        cleaned.append(refused ? QLatin1Char('_') : c);
    }
    std::string bytes = cleaned.toStdString();
    if (bytes.size() > MaxFileNameBytes) {
        std::size_t cut = MaxFileNameBytes;
        while (cut > 0 && IsUtf8Continuation(bytes[cut]))
            --cut;
        bytes.resize(cut);
    }
    while (!bytes.empty() && (bytes.back() == '.' || bytes.back() == ' '))
        bytes.pop_back();
    return bytes.empty() ? QStringLiteral("report") : QString::fromStdString(bytes);
}

bool ReportingHelper::EncryptFileInfo(const std::string& keyText, FileInfo& file)
{
    file.extension += QStringLiteral(".enc");
    const auto fail = [&file](const QString& reason) {
        qCWarning(lcReportingHelper).noquote() << "Report file" << file.fileName << "not encrypted:" << reason;
        file.content.clear();
        file.filePath.clear();
        return false;
    };

    if (file.filePath.isEmpty()) {
        try {
            file.content = Common::Crypto::EncryptText(0, keyText, file.content);
        } catch (const std::exception& error) {
            return fail(QString::fromUtf8(error.what()));
        }
        return true;
    }

    // The clear text stays in place until its cipher text has fully replaced it.
    QFile source(file.filePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    const QByteArray plain = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return fail(source.errorString());
    source.close();

    std::string cipher;
    try {
        cipher = Common::Crypto::EncryptText(0, keyText, plain.toStdString());
    } catch (const std::exception& error) {
        return fail(QString::fromUtf8(error.what()));
    }

    QSaveFile target(file.filePath);
    if (!target.open(QIODevice::WriteOnly))
        return fail(target.errorString());
    if (target.write(cipher.data(), static_cast<qint64>(cipher.size())) != static_cast<qint64>(cipher.size())
        || !target.commit())
        return fail(target.errorString());
    return true;
}

QString ReportingHelper::RemainingDaysText(int days)
{
    if (days < 0)
        return tr("Unavailable");
    if (days < 1000)
        return tr("%1 Day(s)").arg(days);
    return tr("More than 1,000 days");
}

} // namespace Reporting
