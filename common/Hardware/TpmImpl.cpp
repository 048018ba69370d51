#include "common/Hardware/TpmImpl.h"

#include "common/Hardware/WmiAccess.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTpm, "common.hardware.tpm")

namespace Common::Hardware {

namespace {

// TCG Physical Presence Interface operation: enable, activate and allow ownership.
constexpr std::uint32_t kPhysicalPresenceEnableActivateAllow = 10;

bool ReadFlag(IWbemClassObject* object, const wchar_t* property)
{
    Variant value;
    if (FAILED(object->Get(property, 0, value.Out(), nullptr, nullptr)))
        return false;
    const VARIANT& v = value.Value();
    switch (v.vt) {
    case VT_BOOL:
        return v.boolVal != VARIANT_FALSE;
    case VT_I4:
        return v.lVal != 0;
    case VT_UI4:
        return v.ulVal != 0;
    default:
        return false;
    }
}

const char* Text(bool value)
{
    return value ? "true" : "false";
}

} // namespace

TpmImpl::TpmImpl(std::string passPhrase)
    : ownerPassPhrase(std::move(passPhrase))
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
                         nullptr, EOAC_NONE, nullptr);
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator, locator.OutVoid());
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "CoCreateInstance failed with hr" << FormatHresult(hr);
        return;
    }
    const Bstr nameSpace("ROOT\\CIMV2\\Security\\MicrosoftTpm");
    hr = locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "ConnectServer failed with hr" << FormatHresult(hr);
        return;
    }
    hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr))
        qCWarning(lcTpm).noquote() << "CoSetProxyBlanket failed with hr" << FormatHresult(hr);
}

TpmImpl::~TpmImpl()
{
    services.Reset();
    locator.Reset();
    CoUninitialize();
}

ComPtr<IWbemClassObject> TpmImpl::GetTpmObject()
{
    ComPtr<IWbemClassObject> tpm;
    if (!services) {
        qCWarning(lcTpm).noquote() << "ExecQuery failed with hr" << FormatHresult(E_FAIL);
        return tpm;
    }
    const Bstr language("WQL");
    const Bstr query("SELECT * FROM Win32_Tpm WHERE SpecVersion LIKE '2.0%'");
    ComPtr<IEnumWbemClassObject> enumerator;
    HRESULT hr = services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                     nullptr, enumerator.Out());
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "ExecQuery failed with hr" << FormatHresult(hr);
        return tpm;
    }
    ULONG returned = 0;
    hr = enumerator->Next(WBEM_INFINITE, 1, tpm.Out(), &returned);
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "Next failed with hr" << FormatHresult(hr);
        tpm.Reset();
    } else if (returned == 0) {
        tpm.Reset();
    }
    return tpm;
}

bool TpmImpl::GetTpmObjectPath(Variant& path)
{
    ComPtr<IWbemClassObject> tpm = GetTpmObject();
    if (!tpm)
        return false;
    const HRESULT hr = tpm->Get(L"__Path", 0, path.Out(), nullptr, nullptr);
    if (FAILED(hr) || path.Value().vt != VT_BSTR) {
        qCWarning(lcTpm).noquote() << "GetPath failed with hr" << FormatHresult(FAILED(hr) ? hr : E_FAIL);
        return false;
    }
    return true;
}

bool TpmImpl::GetTpmMethodSignature(const wchar_t* method, ComPtr<IWbemClassObject>* inSignature)
{
    const Bstr className("Win32_Tpm");
    ComPtr<IWbemClassObject> tpmClass;
    HRESULT hr = services->GetObject(className.Get(), 0, nullptr, tpmClass.Out(), nullptr);
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "GetObjectW failed with hr" << FormatHresult(hr);
        return false;
    }
    hr = tpmClass->GetMethod(method, 0, inSignature->Out(), nullptr);
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "GetMethod failed with hr" << FormatHresult(hr);
        return false;
    }
    return true;
}

bool TpmImpl::CallMethod(const char* method, const Inputs& inputs, ComPtr<IWbemClassObject>* out)
{
    if (!services) {
        qCWarning(lcTpm).noquote() << "ExecMethod failed with hr" << FormatHresult(E_FAIL);
        return false;
    }
    Variant path;
    if (!GetTpmObjectPath(path))
        return false;
    const std::wstring methodName = QString::fromLatin1(method).toStdWString();
    ComPtr<IWbemClassObject> inInstance;
    if (!inputs.empty()) {
        ComPtr<IWbemClassObject> signature;
        if (!GetTpmMethodSignature(methodName.c_str(), &signature) || !signature)
            return false;
        const HRESULT hr = signature->SpawnInstance(0, inInstance.Out());
        if (FAILED(hr)) {
            qCWarning(lcTpm).noquote() << "SpawnInstance failed with hr" << FormatHresult(hr);
            return false;
        }
        for (const auto& [name, value] : inputs)
            inInstance->Put(name, 0, value, 0);
    }
    const Bstr methodText(method);
    ComPtr<IWbemCallResult> callResult;
    HRESULT hr = services->ExecMethod(path.Value().bstrVal, methodText.Get(), 0, nullptr, inInstance.Get(), out->Out(),
                                      callResult.Out());
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "ExecMethod failed with hr" << FormatHresult(hr);
        return false;
    }
    LONG status = 0;
    hr = callResult ? callResult->GetCallStatus(WBEM_INFINITE, &status) : E_FAIL;
    if (FAILED(hr)) {
        qCWarning(lcTpm).noquote() << "GetCallStatus failed with hr" << FormatHresult(hr);
        return false;
    }
    if (status < 0) {
        qCWarning(lcTpm).noquote() << "GetCallStatus failed with status" << FormatHresult(status);
        return false;
    }
    // The TPM's own refusal comes back as the method's ReturnValue.
    std::int64_t returnValue = 0;
    if (*out && ReadWmiInteger(out->Get(), "ReturnValue", &returnValue) && returnValue != 0) {
        qCWarning(lcTpm).noquote() << method << "returned" << QString::number(static_cast<quint32>(returnValue), 16);
        return false;
    }
    return true;
}

bool TpmImpl::BooleanMethod(const char* method)
{
    ComPtr<IWbemClassObject> out;
    if (!CallMethod(method, {}, &out) || !out)
        return false;
    Variant value;
    const std::wstring name = QString::fromLatin1(method).toStdWString();
    if (FAILED(out->Get(name.c_str(), 0, value.Out(), nullptr, nullptr)))
        return false;
    return value.Value().vt == VT_BOOL && value.Value().boolVal != VARIANT_FALSE;
}

bool TpmImpl::IsPresent()
{
    return static_cast<bool>(GetTpmObject());
}

bool TpmImpl::IsEnabled()
{
    return BooleanMethod("IsEnabled");
}

bool TpmImpl::IsActivated()
{
    return BooleanMethod("IsActivated");
}

bool TpmImpl::IsOwned()
{
    return BooleanMethod("IsOwned");
}

bool TpmImpl::IsOwnershipAllowed()
{
    return BooleanMethod("IsOwnershipAllowed");
}

bool TpmImpl::CreateEndorsementKeyPair()
{
    ComPtr<IWbemClassObject> out;
    return CallMethod("CreateEndorsementKeyPair", {}, &out);
}

bool TpmImpl::SetPhysicalPresenceRequest(std::uint32_t request)
{
    Variant value;
    value.Value().vt = VT_UI4;
    value.Value().ulVal = request;
    ComPtr<IWbemClassObject> out;
    return CallMethod("SetPhysicalPresenceRequest", { { L"Request", &value.Value() } }, &out);
}

bool TpmImpl::ConvertPassPhrase(Variant& value)
{
    ComPtr<IWbemClassObject> out;
    if (!CallMethod("ConvertToOwnerAuth", { { L"OwnerPassPhrase", &value.Value() } }, &out) || !out)
        return false;
    const HRESULT hr = out->Get(L"OwnerAuth", 0, value.Out(), nullptr, nullptr);
    if (FAILED(hr) || value.Value().vt != VT_BSTR) {
        qCWarning(lcTpm).noquote() << "Get(OwnerAuth) failed with hr" << FormatHresult(FAILED(hr) ? hr : E_FAIL);
        return false;
    }
    return true;
}

void TpmImpl::DumpTpmStatusInfo()
{
    bool activated = false, enabled = false, owned = false;
    if (ComPtr<IWbemClassObject> tpm = GetTpmObject()) {
        activated = ReadFlag(tpm.Get(), L"IsActivated_InitialValue");
        enabled = ReadFlag(tpm.Get(), L"IsEnabled_InitialValue");
        owned = ReadFlag(tpm.Get(), L"IsOwned_InitialValue");
    }
    qCDebug(lcTpm).noquote() << "TPM Activated:" << Text(activated);
    qCDebug(lcTpm).noquote() << "TPM Enabled:" << Text(enabled);
    qCDebug(lcTpm).noquote() << "TPM Ownership Allowed:" << Text(IsOwnershipAllowed());
    qCDebug(lcTpm).noquote() << "TPM Owned:" << Text(owned);
}

bool TpmImpl::Claim()
{
    qCDebug(lcTpm).noquote() << "TPM status before \"Claim\" operation:";
    DumpTpmStatusInfo();
    if (IsOwned())
        return true;
    // A built-in owner secret would hand every next owner a known TPM password.
    if (ownerPassPhrase.empty()) {
        qCWarning(lcTpm).noquote() << "No TPM owner pass phrase is configured.";
        return false;
    }
    if ((!IsOwnershipAllowed() || !IsActivated() || !IsEnabled())
        && !SetPhysicalPresenceRequest(kPhysicalPresenceEnableActivateAllow))
        qCInfo(lcTpm).noquote()
            << "Unsuccessfully attempted to enable, active, and allow TPM ownership... Proceeding anyways...";
    if (!CreateEndorsementKeyPair()) {
        qCWarning(lcTpm).noquote() << "Could not generate the required endorsement key pair.";
        return false;
    }
    Variant auth;
    {
        const Bstr phrase(QString::fromStdString(ownerPassPhrase));
        auth.Value().vt = VT_BSTR;
        auth.Value().bstrVal = SysAllocStringLen(phrase.Get(), SysStringLen(phrase.Get()));
        if (!auth.Value().bstrVal)
            throw ComError(E_OUTOFMEMORY);
    }
    if (!ConvertPassPhrase(auth)) {
        qCWarning(lcTpm).noquote() << "Error generating OwnerAuth pass phrase.";
        return false;
    }
    ComPtr<IWbemClassObject> out;
    if (!CallMethod("TakeOwnership", { { L"OwnerAuth", &auth.Value() } }, &out))
        return false;
    qCDebug(lcTpm).noquote() << "TPM status after \"Claim\" operation:";
    DumpTpmStatusInfo();
    return true;
}

bool TpmImpl::Clear()
{
    if (IsOwned())
        return false;
    ComPtr<IWbemClassObject> out;
    return CallMethod("Clear", {}, &out);
}

} // namespace Common::Hardware
