#include "winapi/tpm/TpmProvider.h"

#ifndef _WIN32

#include "winapi/machine/Machine.h"
#include "winapi/tpm/TpmDevice.h"
#include "winapi/wmi/WbemCli.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace winapi::tpm {

namespace {

constexpr const char* kHostTcti = "device:/dev/tpmrm0";
constexpr const char* kHostPpiRequest = "/sys/class/tpm/tpm0/ppi/request";

struct Choice {
    std::string tcti;
    bool host = false;
};

std::optional<Choice> ChosenTpm(const Machine& machine)
{
    const QJsonValue tpm = machine.Description().value(QStringLiteral("tpm"));
    if (tpm.isString() && tpm.toString() == QLatin1String("host"))
        return Choice { kHostTcti, true };
    const QString tcti = tpm.toObject().value(QStringLiteral("tcti")).toString();
    if (tcti.isEmpty())
        return std::nullopt;
    return Choice { tcti.toStdString(), false };
}

struct Method {
    const char* name;
    std::vector<std::string> inputs;
    bool changesTpm;
};

const std::vector<Method>& Methods()
{
    static const std::vector<Method> methods {
        { "IsEnabled", {}, false },
        { "IsActivated", {}, false },
        { "IsOwned", {}, false },
        { "IsOwnershipAllowed", {}, false },
        { "ConvertToOwnerAuth", { "OwnerPassPhrase" }, false },
        { "CreateEndorsementKeyPair", {}, true },
        { "TakeOwnership", { "OwnerAuth" }, true },
        { "Clear", {}, true },
        { "SetPhysicalPresenceRequest", { "Request" }, true },
    };
    return methods;
}

const Method* FindMethod(const std::string& name)
{
    for (const Method& method : Methods())
        if (QString::fromLatin1(method.name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return &method;
    return nullptr;
}

std::string SpecVersion(const TpmDevice::State& state)
{
    return state.family + ", 0, " + std::to_string(state.revision / 100) + "." + std::to_string(state.revision % 100);
}

HRESULT RequestPhysicalPresence(const Machine& machine, const Choice& choice, std::uint32_t request)
{
    if (choice.host) {
        QFile file(QString::fromLatin1(kHostPpiRequest));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(request)) < 0)
            return WBEM_E_FAILED;
        return S_OK;
    }
    const QString folder = machine.Folder(QStringLiteral("tpm"));
    QFile file(QDir(folder).filePath(QStringLiteral("ppi-request")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QByteArray::number(request)) < 0)
        return WBEM_E_FAILED;
    machine.AppendEvent(QStringLiteral("tpm"), QStringLiteral("physical presence request %1").arg(request));
    return S_OK;
}

} // namespace

std::vector<wmi::WmiRow> TpmProvider::Rows()
{
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const std::optional<Choice> choice = ChosenTpm(*machine);
    if (!choice)
        return {};
    const std::unique_ptr<TpmDevice> device = TpmDevice::Connect(choice->tcti);
    TpmDevice::State state;
    if (!device || device->ReadState(&state) != 0)
        return {};
    wmi::WmiRow row;
    wmi::SetProperty(row, "__PATH", wmi::WmiValue::Text(InstancePath));
    wmi::SetProperty(row, "SpecVersion", wmi::WmiValue::Text(SpecVersion(state)));
    wmi::SetProperty(row, "ManufacturerId", wmi::WmiValue::UInt32(state.manufacturer));
    wmi::SetProperty(row, "IsActivated_InitialValue", wmi::WmiValue::Bool(state.storageEnabled));
    wmi::SetProperty(row, "IsEnabled_InitialValue", wmi::WmiValue::Bool(state.storageEnabled));
    wmi::SetProperty(row, "IsOwned_InitialValue", wmi::WmiValue::Bool(state.ownerAuthSet));
    wmi::SetProperty(row, "PhysicalPresenceVersionInfo", wmi::WmiValue::Text("1.3"));
    return { row };
}

std::optional<std::vector<std::string>> TpmProvider::MethodInputs(const std::string& name)
{
    const Method* method = FindMethod(name);
    if (!method)
        return std::nullopt;
    return method->inputs;
}

HRESULT TpmProvider::Execute(const std::string& name, const wmi::WmiRow& inputs, wmi::WmiRow* outputs)
{
    const Method* method = FindMethod(name);
    if (!method)
        return WBEM_E_INVALID_METHOD;
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const std::optional<Choice> choice = ChosenTpm(*machine);
    if (!choice)
        return WBEM_E_NOT_FOUND;
    if (choice->host && method->changesTpm && !machine->AllowsRealAction(QStringLiteral("tpm")))
        return WBEM_E_ACCESS_DENIED;
    const auto input = [&](const char* parameter) {
        return wmi::FindProperty(inputs, parameter);
    };
    const std::string methodName = method->name;

    if (methodName == "ConvertToOwnerAuth") {
        const wmi::WmiValue* phrase = input("OwnerPassPhrase");
        if (!phrase || phrase->Type() != VT_BSTR)
            return WBEM_E_INVALID_METHOD_PARAMETERS;
        const QString text = QString::fromStdString(phrase->TextValue());
        QByteArray utf16;
        for (const QChar c : text) {
            utf16.append(static_cast<char>(c.unicode() & 0xFF));
            utf16.append(static_cast<char>(c.unicode() >> 8));
        }
        const QByteArray auth = QCryptographicHash::hash(utf16, QCryptographicHash::Sha1).toBase64();
        wmi::SetProperty(*outputs, "OwnerAuth", wmi::WmiValue::Text(auth.toStdString()));
        wmi::SetProperty(*outputs, "ReturnValue", wmi::WmiValue::UInt32(0));
        return S_OK;
    }
    if (methodName == "SetPhysicalPresenceRequest") {
        const wmi::WmiValue* request = input("Request");
        if (!request || request->IsNull() || request->Type() == VT_BSTR || (request->Type() & VT_ARRAY))
            return WBEM_E_INVALID_METHOD_PARAMETERS;
        const HRESULT hr = RequestPhysicalPresence(*machine, *choice, static_cast<std::uint32_t>(request->Integer()));
        if (FAILED(hr))
            return hr;
        wmi::SetProperty(*outputs, "ReturnValue", wmi::WmiValue::UInt32(0));
        return S_OK;
    }

    const std::unique_ptr<TpmDevice> device = TpmDevice::Connect(choice->tcti);
    if (!device)
        return WBEM_E_NOT_FOUND;
    std::uint32_t rc = 0;
    if (methodName == "CreateEndorsementKeyPair") {
        rc = device->CreateEndorsementKey();
    } else if (methodName == "TakeOwnership") {
        const wmi::WmiValue* auth = input("OwnerAuth");
        if (!auth || auth->Type() != VT_BSTR)
            return WBEM_E_INVALID_METHOD_PARAMETERS;
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(auth->TextValue()));
        if (bytes.isEmpty())
            return WBEM_E_INVALID_METHOD_PARAMETERS;
        rc = device->SetOwnerAuth(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    } else if (methodName == "Clear") {
        rc = device->ClearWithLockout();
    } else {
        TpmDevice::State state;
        rc = device->ReadState(&state);
        bool answer = false;
        if (methodName == "IsEnabled" || methodName == "IsActivated")
            answer = state.storageEnabled;
        else if (methodName == "IsOwned")
            answer = state.ownerAuthSet;
        else
            answer = !state.ownerAuthSet;
        if (rc == 0)
            wmi::SetProperty(*outputs, methodName, wmi::WmiValue::Bool(answer));
    }
    wmi::SetProperty(*outputs, "ReturnValue", wmi::WmiValue::UInt32(rc));
    return S_OK;
}

} // namespace winapi::tpm

#endif
