#include "startup/tasks/SystemRequirementsCheck.h"

#include "startup/core/WindowsInfo.h"
#include "startup/tasks/Release.h"

#include <QCoreApplication>
#include <QDebug>

#ifdef _WIN32
#include <Wbemidl.h>
#include <comdef.h>
#else
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/base/LibraryLoader.h"
#include "winapi/base/RtlVersion.h"
#include "winapi/com/Com.h"
#include "winapi/com/OleAuto.h"
#include "winapi/firmware/Firmware.h"
#include "winapi/registry/Registry.h"
#include "winapi/security/Security.h"
#include "winapi/wmi/WbemCli.h"
#endif

#include <cstdlib>

namespace {

constexpr wchar_t TpmNamespace[] = L"ROOT\\CIMV2\\Security\\MicrosoftTpm";
constexpr wchar_t TpmQuery[] = L"SELECT * FROM Win32_Tpm WHERE SpecVersion LIKE '2.0%'";
constexpr wchar_t SecureBootVariable[] = L"SecureBoot";
constexpr wchar_t GlobalVariableGuid[] = L"{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}";
constexpr wchar_t SystemEnvironmentPrivilege[] = L"SeSystemEnvironmentPrivilege";
constexpr ULONG Windows11FirstBuild = 22000;
constexpr char CurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char BuildNumberValue[] = "CurrentBuildNumber";
constexpr char Windows10[] = "10";
constexpr char Windows11[] = "11";
constexpr char TpmFeature[] = "TPM 2.0";
constexpr char SecureBootFeature[] = "SecureBoot";

using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

QString hresultText(HRESULT result)
{
    return QString::number(static_cast<qint32>(result), 16);
}

QString versionOfBuild(ULONG build)
{
    return QLatin1String(build < Windows11FirstBuild ? Windows10 : Windows11);
}

// A COM string freed with its owner; null when it could not be made.
class WideString {
public:
    explicit WideString(const wchar_t* text)
        : m_text(SysAllocString(text))
    {
    }
    ~WideString() { SysFreeString(m_text); }
    WideString(const WideString&) = delete;
    WideString& operator=(const WideString&) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

} // namespace

SystemRequirementsCheck::SystemRequirementsCheck(const WindowsInfo* windows, QObject* parent)
    : m_windowsInfo(windows)
{
    setParent(parent);
    m_skippable = false;
    m_retriable = false;
}

void SystemRequirementsCheck::start()
{
    m_clock.start();
    emit started(tr("Checking system requirements..."));
    const QString version = readWindowsBuild();
    emit update(QString(), tr("Verifying hardware security features for Windows %1").arg(version));
    m_tpmPresent = detectTpm20();
    m_secureBootEnabled = detectSecureBoot();
    qDebug() << "System Requirements Check:";
    qDebug() << "  Windows Version:" << version;
    qDebug() << "  TPM 2.0:" << (m_tpmPresent ? "Present" : "Missing");
    qDebug() << "  SecureBoot:" << (m_secureBootEnabled ? "Enabled" : "Disabled");

    if (version != QLatin1String(Windows11) || (m_tpmPresent && m_secureBootEnabled)) {
        waitMinimumDuration();
        if (!m_cancelled.load())
            emit finished();
        return;
    }
    emit systemRequirementsDialog(version, missingFeatures(), !m_live);
}

void SystemRequirementsCheck::onDialogAccepted()
{
    qDebug() << "SystemRequirementsCheck::onDialogAccepted() called";
    if (m_live) {
        qDebug() << "  Taking hard stop path";
        emit error(tr("System requirements not met"),
                   tr("Windows 11 Digital Product Key installation requires TPM 2.0 and SecureBoot. Please enable "
                      "these features in your system's BIOS/UEFI settings and then restart the machine."),
                   isRetriable(), isSkippable(), false);
        return;
    }
    qDebug() << "  Taking continue path";
    waitMinimumDuration();
    if (!m_cancelled.load())
        emit finished();
}

void SystemRequirementsCheck::onDialogRejected()
{
    qDebug() << "SystemRequirementsCheck::onDialogRejected() called";
    emit error(tr("System requirements check cancelled"),
               tr("You chose not to continue the post-reimaging process due to the missing system requirement(s): "
                  "%1. To proceed with the post-reimaging process, please enable these features in your system's "
                  "BIOS/UEFI settings and then restart the machine.")
                   .arg(missingFeatures().join(QStringLiteral(", "))),
               isRetriable(), m_live ? isSkippable() : true, false);
}

QStringList SystemRequirementsCheck::missingFeatures() const
{
    QStringList missing;
    if (!m_tpmPresent)
        missing << QLatin1String(TpmFeature);
    if (!m_secureBootEnabled)
        missing << QLatin1String(SecureBootFeature);
    return missing;
}

QString SystemRequirementsCheck::readWindowsBuild() const
{
    const QString coaType = m_windowsInfo ? m_windowsInfo->getCoaType() : QString();
    if (!coaType.isEmpty())
        qDebug() << "winInfo getCoaType result:" << coaType;
    if (coaType.startsWith(QLatin1String(Windows11)))
        return QLatin1String(Windows11);
    if (coaType.startsWith(QLatin1String(Windows10)))
        return QLatin1String(Windows10);

    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (rtlGetVersion) {
            RTL_OSVERSIONINFOW version {};
            version.dwOSVersionInfoSize = sizeof version;
            if (rtlGetVersion(&version) == 0) {
                qDebug() << "RtlGetVersion build number:" << version.dwBuildNumber;
                return versionOfBuild(version.dwBuildNumber);
            }
        }
    }

    qWarning() << "RtlGetVersion failed, trying registry method";
    ULONG build = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CurrentVersionKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD number = 0;
        DWORD size = sizeof number;
        if (RegQueryValueExA(key, BuildNumberValue, nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size)
                == ERROR_SUCCESS
            && type == REG_DWORD) {
            build = number;
        } else {
            char text[32] = {};
            size = sizeof text - 1;
            if (RegQueryValueExA(key, BuildNumberValue, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size)
                == ERROR_SUCCESS)
                build = static_cast<ULONG>(std::strtoul(text, nullptr, 10));
        }
        RegCloseKey(key);
    }
    if (build != 0) {
        qDebug() << "Registry build number:" << build;
        return versionOfBuild(build);
    }
    qWarning() << "Could not determine Windows version using any reliable method";
    return QStringLiteral("Unknown");
}

bool SystemRequirementsCheck::detectTpm20() const
{
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialized))
        qWarning().noquote() << "TPM detection failed: COM initialization failed with HRESULT"
                             << hresultText(initialized);
    // Fails harmlessly when the process set its security before.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
                         nullptr, EOAC_NONE, nullptr);

    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* enumerator = nullptr;
    IWbemClassObject* object = nullptr;
    bool present = false;
    const auto done = [&] {
        release(object);
        release(enumerator);
        release(services);
        release(locator);
        if (SUCCEEDED(initialized))
            CoUninitialize();
        return present;
    };

    HRESULT result = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                      reinterpret_cast<LPVOID*>(&locator));
    if (FAILED(result)) {
        qWarning().noquote() << "TPM detection failed: Could not create WMI locator, HRESULT" << hresultText(result);
        return done();
    }
    const WideString nameSpace(TpmNamespace);
    result = locator->ConnectServer(nameSpace.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    if (FAILED(result)) {
        qWarning().noquote() << "TPM detection failed: Could not connect to WMI namespace, HRESULT"
                             << hresultText(result);
        return done();
    }
    result = CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(result)) {
        qWarning().noquote() << "TPM detection failed: Could not set proxy blanket, HRESULT" << hresultText(result);
        return done();
    }
    const WideString language(L"WQL");
    const WideString query(TpmQuery);
    result = services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                 nullptr, &enumerator);
    if (FAILED(result) || !enumerator) {
        qWarning().noquote() << "TPM detection failed: WMI query execution failed, HRESULT" << hresultText(result);
        return done();
    }
    ULONG returned = 0;
    enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
    present = returned == 1 && object;
    if (present)
        qDebug() << "TPM 2.0 detected";
    else
        qDebug() << "No TPM 2.0 found on this system";
    return done();
}

bool SystemRequirementsCheck::detectSecureBoot() const
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
        qWarning() << "SecureBoot detection failed: Could not open process token, error" << GetLastError();
        return false;
    }
    if (!enablePrivilege(token, SystemEnvironmentPrivilege, true)) {
        qWarning() << "SecureBoot detection failed: Insufficient privileges to read UEFI variables";
        CloseHandle(token);
        return false;
    }
    BYTE value = 0;
    const DWORD read = GetFirmwareEnvironmentVariableW(SecureBootVariable, GlobalVariableGuid, &value, sizeof value);
    const DWORD readError = read == 0 ? GetLastError() : ERROR_SUCCESS;
    enablePrivilege(token, SystemEnvironmentPrivilege, false);
    CloseHandle(token);

    if (read == 1)
        return value != 0;
    if (readError == ERROR_INVALID_FUNCTION)
        qDebug() << "SecureBoot detection: System is not UEFI (BIOS mode)";
    else
        qWarning() << "SecureBoot detection failed: Could not read UEFI variable, error" << readError;
    return false;
}

bool SystemRequirementsCheck::enablePrivilege(HANDLE token, const wchar_t* privilege, bool enable)
{
    LUID luid {};
    if (!LookupPrivilegeValueW(nullptr, privilege, &luid)) {
        qWarning() << "Failed to lookup privilege value, error" << GetLastError();
        return false;
    }
    TOKEN_PRIVILEGES privileges {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
        qWarning() << "Failed to adjust token privileges, error" << GetLastError();
        return false;
    }
    if (GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
        qWarning() << "Not all privileges were assigned, process may lack required permissions";
        return false;
    }
    return true;
}
