#include "Workflow/Erase.h"

#include "Device/Utils/DeviceLogging.h"
#include "Workflow/BoolText.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Utils/TextReferences.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

namespace Json = Common::Utils::JsonReader;
namespace Name = Common::OptionNames;
using Common::ErasureStandard;

struct Permission {
    const char* key;
    const char* option;
};

// The workflow's names of the firmware methods, beside the options they become.
constexpr std::array<Permission, Erase::PermissionCount> Permissions { {
    { "allowSecureEraseNormal", Name::UseSecureErase },
    { "allowSecureEraseEnhanced", Name::UseEnhancedSecureErase },
    { "allowSanitizeBlockErase", Name::UseSanitizeDeviceBlockErase },
    { "allowSanitizeCryptoErase", Name::UseSanitizeDeviceCryptoScramble },
    { "allowSanitizeOverwrite", Name::UseSanitizeDeviceOverwrite },
    { "allowTcgBlockErase", Name::UseTcgBlockErase },
    { "allowTcgCryptoErase", Name::UseTcgCryptoErase },
    { "allowTcgOverwrite", Name::UseTcgOverwrite },
    { "allowTcgResetWritePointers", Name::UseTcgResetWritePointers },
    { "allowTcgUnmap", Name::UseTcgUnmap },
    { "allowNvmeFormatUserDataErase", Name::UseNvmeFormatUserDataErase },
    { "allowNvmeFormatCryptoErase", Name::UseNvmeFormatCryptoErase },
    { "allowScsiFormatUnit", Name::UseScsiFormatUnit },
} };

static_assert(Name::IsOrderOfFirmwareMethods(Permissions, &Permission::option));
// The constructor reads the item's top-level allowSecureEraseNormal into the first one.
static_assert(std::string_view(Permissions[0].key) == "allowSecureEraseNormal");

// A key text as a standard: a custom key keeps its key so that the registered standard
// can be found when the step runs; anything unknown is id 0.
ErasureStandard StandardOfKey(const std::string& text)
{
    if (ErasureStandard::IdFromKey(text) == ErasureStandard::CustomId)
        return ErasureStandard::FromString(text);
    return ErasureStandard(ErasureStandard::IdFromKey(text));
}

// A pattern that starts with a hexadecimal number below 100000000h; what follows the
// number is not looked at.
bool StartsWithPatternNumber(const QString& pattern)
{
    QString digits = pattern;
    if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X")))
        digits = digits.mid(2);
    qsizetype length = 0;
    while (length < digits.size() && std::isxdigit(static_cast<unsigned char>(digits[length].toLatin1())))
        ++length;
    if (length == 0)
        return false;
    QString significant = digits.left(length);
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    return significant.size() <= 8;
}

} // namespace

Erase::Erase(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
{
    m_permissions.fill(true);
    const std::string standardText = Json::GetString(item, "erasureStandard");
    if (standardText == "variable") {
        m_standardFromVariable = true;
        if (Json::Find(item, "getStandardFromVariable")) {
            const std::string reference = Json::GetString(item, "getStandardFromVariable");
            m_standardReference = QString::fromStdString(reference);
            AddParameter("getStandardFromVariable", reference);
        }
    } else {
        m_standard = StandardOfKey(standardText);
    }
    AddParameter("erasureStandard", standardText);

    if (Json::Find(item, "interruptOnUnsupportedStandard")) {
        m_interruptOnUnsupported = Json::GetBool(item, "interruptOnUnsupportedStandard");
        AddParameter("interruptOnUnsupportedStandard", BoolText(m_interruptOnUnsupported));
    }

    if (Json::Find(item, "verificationPercentage")) {
        const std::string percentage = Json::GetString(item, "verificationPercentage");
        if (percentage == "variable") {
            m_percentageFromVariable = true;
            if (Json::Find(item, "getPercentageFromVariable")) {
                const std::string reference = Json::GetString(item, "getPercentageFromVariable");
                m_percentageReference = QString::fromStdString(reference);
                AddParameter("getPercentageFromVariable", reference);
            }
            AddParameter("verificationPercentage", "variable");
        } else if (percentage == "default") {
            AddParameter("verificationPercentage", "default");
        } else {
            m_verificationPercentage = QString::fromStdString(percentage).toInt();
            AddParameter("verificationPercentage", std::to_string(m_verificationPercentage));
        }
    }

    if (Json::Find(item, "writePatternAfterErasure")) {
        const bool write = Json::GetBool(item, "writePatternAfterErasure");
        if (write) {
            const std::string type = Json::GetString(item, "patternTypeAfterErasure");
            m_patternTypeAfterErasure = QString::fromStdString(type);
            if (m_patternTypeAfterErasure.compare(QLatin1String("static"), Qt::CaseInsensitive) == 0) {
                const std::string pattern = Json::GetString(item, "patternAfterErasure");
                m_patternAfterErasure = QString::fromStdString(pattern);
                AddParameter("patternAfterErasure", pattern);
                if (!StartsWithPatternNumber(m_patternAfterErasure))
                    SetError(tr("Encountered invalid byte pattern '%1'").arg(m_patternAfterErasure));
            }
            AddParameter("patternTypeAfterErasure", type);
        }
        AddParameter("writePatternAfterErasure", BoolText(write));
    }

    if (Json::Find(item, "useWriteSameCommand")) {
        m_useWriteSame = Json::GetBool(item, "useWriteSameCommand");
        AddParameter("useWriteSameCommand", BoolText(m_useWriteSame));
    }

    if (Json::Find(item, "allowSecureEraseNormal")) {
        m_permissions[0] = Json::GetBool(item, "allowSecureEraseNormal");
        AddParameter("allowSecureEraseNormal", BoolText(m_permissions[0]));
    }

    if (const rapidjson::Value* commands = Json::GetObject(item, "firmware_commands")) {
        for (auto member = commands->MemberBegin(); member != commands->MemberEnd(); ++member) {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            const bool value = member->value.IsBool() && member->value.GetBool();
            for (std::size_t i = 0; i < PermissionCount; ++i)
                if (name == Permissions[i].key)
                    m_permissions[i] = value;
            AddParameter(name, BoolText(value));
        }
    }
}

Erase::Erase(MainWorkflow* owner)
    : ClonableItem(owner)
{
    m_permissions.fill(true);
}

bool Erase::Fail(const QString& message)
{
    m_errorMessage = message;
    m_owner->SetVariable(QStringLiteral("LAST_OPERATION_START_ERROR"), message);
    SetStatus("fail");
    return false;
}

ErasureStandard Erase::RunStandard()
{
    if (!m_standardFromVariable)
        return m_standard;
    const auto reference = Utils::WholeKindNameReference(m_standardReference.toStdString());
    if (!reference || reference->kind.empty()) {
        qCDebug(lcWorkflow) << "Erasure standard couldn't be fetched from given variable because variable was invalid"
                            << m_standardReference;
        return m_standard;
    }
    const QString kind = QString::fromStdString(reference->kind);
    const QString name = QString::fromStdString(reference->name);
    QString text;
    if (kind.compare(QLatin1String("SECUREVARIABLE"), Qt::CaseInsensitive) == 0) {
        qCDebug(lcWorkflow) << "Illegal use of SECUREVARIABLE, erasure standard therefore couldn't be fetched from "
                               "variable";
        return m_standard;
    }
    if (kind.compare(QLatin1String("ENTITYINFO"), Qt::CaseInsensitive) == 0)
        text = m_owner->GetEntityInfo(name);
    else if (kind.compare(QLatin1String("DEVICECUSTOMFIELD"), Qt::CaseInsensitive) == 0)
        text = m_owner->GetDeviceCustomField(name);
    else if (kind.compare(QLatin1String("VARIABLE"), Qt::CaseInsensitive) == 0)
        text = m_owner->GetVariable(name);
    const ErasureStandard custom = ErasureStandard::FindCustomByName(text);
    if (custom.IsValid())
        return custom;
    return StandardOfKey(text.toStdString());
}

std::int32_t Erase::RunPercentage()
{
    if (!m_percentageFromVariable)
        return m_verificationPercentage;
    const auto reference = Utils::WholeKindNameReference(m_percentageReference.toStdString());
    if (!reference || reference->kind.empty()) {
        qCDebug(lcWorkflow) << "Verification Percentage couldn't be fetched from given variable because variable was "
                               "invalid"
                            << m_percentageReference;
        return m_verificationPercentage;
    }
    if (Common::Utils::String::EqualsIgnoreCase(reference->kind, "SECUREVARIABLE")) {
        qCDebug(lcWorkflow) << "Illegal use of SECUREVARIABLE, using default verification percentages instead.";
        return m_verificationPercentage;
    }
    bool number = false;
    const std::int32_t value = m_owner->GetVariable(QString::fromStdString(reference->name)).toInt(&number);
    return number ? value : -1;
}

void Erase::ApplyToOptions(Options& options, const ErasureStandard& standard, std::int32_t percentage) const
{
    options.SetErasureStandard(Name::ErasureStandard, standard);
    options.SetBool(Name::UseWriteSame, m_useWriteSame);
    if (percentage >= 0)
        options.SetInt(Name::ErasureVerificationPercent, percentage);
    if (m_patternTypeAfterErasure == QLatin1String("static") && !m_patternAfterErasure.isEmpty()) {
        bool number = false;
        std::uint64_t value = m_patternAfterErasure.toULongLong(&number, 16);
        if (!number)
            value = ~std::uint64_t(0);
        if (value == 0)
            options.SetString(Name::PostOverwritePass, "zeros");
        else if (value == 0xFF)
            options.SetString(Name::PostOverwritePass, "ones");
        else
            options.SetString(Name::PostOverwritePass, m_patternAfterErasure.toStdString());
    } else if (m_patternTypeAfterErasure == QLatin1String("aperiodic_random")) {
        options.SetString(Name::PostOverwritePass, "random");
    }
    for (std::size_t i = 0; i < PermissionCount; ++i)
        options.SetBool(Permissions[i].option, m_permissions[i]);
}

bool Erase::Run()
{
    m_wait.Reset();
    m_errorMessage.clear();
    Options options = Options::Global();
    ErasureStandard standard = RunStandard();

    if (standard.GetId() == ErasureStandard::NoStandardId) {
        if (m_interruptOnUnsupported)
            return Fail(tr("Erasure Standard provided isn't supported, aborting erasure."));
        qCDebug(lcWorkflow) << "Erasure Standard provided couldn't be mapped, defaulting to NIST 800-88r1 pattern";
        standard = ErasureStandard(ErasureStandard::DefaultId);
    }
    // A custom key erases with the registered passes or not at all: its name alone
    // would reach the drives as an erasure without any pass.
    standard = standard.ResolveCustom();
    if (standard.GetSteps().empty())
        return Fail(tr("The erasure standard has no passes for the target(s)!"));

    const std::int32_t percentage = RunPercentage();
    m_owner->SetVariable(QStringLiteral("ERASURE_TIME_LEFT"), QStringLiteral("0"));
    m_owner->SetVariable(QStringLiteral("ERASURE_PROGRESS"), QStringLiteral("0.0"));
    ApplyToOptions(options, standard, percentage);

    const std::vector<device_ptr_t> devices = m_owner->GetDevices();
    if (devices.empty())
        return Fail(tr("No available devices to erase!"));

    std::vector<device_key_t> ids;
    WorkflowHost::DeviceRequest request;
    bool allSupported = true;
    for (const device_ptr_t& device : devices) {
        ids.push_back(device->GetUuid());
        const Common::DataStructs::StorageDevice record = device->GetStorageDevice();
        if (standard.IsSupportedBy(record, options)) {
            request.emplace_back(record, options);
        } else {
            qCDebug(lcWorkflow) << *device << "Target is not compatible with erasure standard:" << standard.GetKey();
            allSupported = false;
        }
    }
    m_wait.SetDevices(ids);
    if (!allSupported)
        return Fail(tr("Erasure standard is not compatible with the target(s)!"));

    const bool started = m_wait.StartAndWait(*m_owner, ids, [&](WorkflowHost& host) {
        return host.StartErasure(request, false);
    });
    if (!started)
        return Fail(tr("The erasure could not be started."));
    const bool success = m_wait.AllSucceeded();
    SetStatus(success ? "success" : "fail");
    return success;
}

void Erase::OnDeviceOperationFinished(Common::DataStructs::Operation operation)
{
    m_wait.OnOperationFinished(operation);
}

void Erase::OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets)
{
    std::int32_t secondsRemaining = 0;
    double overallPercent = 100.01;
    for (const Common::DataStructs::WipeProgress& packet : packets) {
        if (packet.Type != static_cast<std::int32_t>(Common::DataStructs::OperationType::Wipe)
            || !m_wait.IsWaitedFor(packet.StorageDeviceUUID))
            continue;
        secondsRemaining = std::max(secondsRemaining, packet.SecondsRemaining);
        overallPercent = std::min(overallPercent, packet.OverallPercent);
    }
    if (secondsRemaining > 0)
        m_owner->SetVariable(QStringLiteral("ERASURE_TIME_LEFT"), QString::number(secondsRemaining));
    if (overallPercent < 100.01)
        m_owner->SetVariable(QStringLiteral("ERASURE_PROGRESS"), QString::number(overallPercent, 'f', 2));
}

} // namespace Workflows
