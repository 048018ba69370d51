#include "winapi/base/LibraryLoader.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/debug/Debug.h"
#include "winapi/machine/PathMap.h"
#include "winapi/base/RtlVersion.h"
#include "winapi/machine/Machine.h"
#include "winapi/dism/DismApi.h"
#include "winapi/wim/WimGapi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <list>
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Export {
    std::string_view name;
    FARPROC function;
};

struct Module {
    std::string_view fileName; // lower case, with ".dll"
    std::string_view key;      // its name under machine.json's "libraries"
    std::vector<Export> exports;
    int loads = 0;
};

template <class F>
FARPROC AsFarProc(F* function)
{
    // Through the generic function type, which any function pointer converts to cleanly.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// A library file of the machine's System32, mapped without being run.
struct MappedLibrary {
    QString windowsPath;
    int loads = 0;
};

struct Modules {
    // Guards every module's loads and the list of mapped libraries.
    std::mutex modulesLock;
    std::vector<Module> list;
    // A list, so that a handle (an element's address) stays valid while others are added.
    std::list<MappedLibrary> mapped;
};

Modules& TheModules()
{
    static Modules modules { {},
                             {
                                 Module {
                                     "wimgapi.dll",
                                     "wimgapi",
                                     {
                                         { "WIMCreateFile", AsFarProc(&WIMCreateFile) },
                                         { "WIMCloseHandle", AsFarProc(&WIMCloseHandle) },
                                         { "WIMSetTemporaryPath", AsFarProc(&WIMSetTemporaryPath) },
                                         { "WIMLoadImage", AsFarProc(&WIMLoadImage) },
                                         { "WIMGetImageCount", AsFarProc(&WIMGetImageCount) },
                                         { "WIMRegisterMessageCallback", AsFarProc(&WIMRegisterMessageCallback) },
                                         { "WIMUnregisterMessageCallback", AsFarProc(&WIMUnregisterMessageCallback) },
                                         { "WIMApplyImage", AsFarProc(&WIMApplyImage) },
                                         { "WIMGetImageInformation", AsFarProc(&WIMGetImageInformation) },
                                     } },
                                 Module { "dismapi.dll",
                                          "dismapi",
                                          {
                                              { "DismInitialize", AsFarProc(&DismInitialize) },
                                              { "DismShutdown", AsFarProc(&DismShutdown) },
                                              { "DismOpenSession", AsFarProc(&DismOpenSession) },
                                              { "DismCloseSession", AsFarProc(&DismCloseSession) },
                                              { "DismAddDriver", AsFarProc(&DismAddDriver) },
                                              { "DismGetLastErrorMessage", AsFarProc(&DismGetLastErrorMessage) },
                                              { "DismDelete", AsFarProc(&DismDelete) },
                                          } },
                                 // Mapped into every process before its first line runs.
                                 Module { "ntdll.dll",
                                          "ntdll",
                                          {
                                              { "RtlGetVersion", AsFarProc(&RtlGetVersion) },
                                          },
                                          1 },
                             },
                             {} };
    return modules;
}

std::string FileNameOf(LPCSTR name)
{
    std::string text(name);
    const std::size_t slash = text.find_last_of("\\/");
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (text.find('.') == std::string::npos)
        text += ".dll";
    return text;
}

bool Withheld(std::string_view key)
{
    const QJsonObject libraries
        = winapi::Machine::Current()->Description().value(QStringLiteral("libraries")).toObject();
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    return libraries.contains(name) && !libraries.value(name).toBool(true);
}

Module* Loaded(HMODULE handle, Modules& modules)
{
    for (Module& module : modules.list)
        if (&module == handle && module.loads > 0)
            return &module;
    return nullptr;
}

MappedLibrary* LoadedMapped(HMODULE handle, Modules& modules)
{
    for (MappedLibrary& library : modules.mapped)
        if (&library == handle && library.loads > 0)
            return &library;
    return nullptr;
}

const QString ApiSetsFile = QStringLiteral("apisets.json");

// The machine's System32 in Windows form.
QString SystemFolder()
{
    QString windows = qEnvironmentVariable("WINDIR");
    if (windows.isEmpty())
        windows = QStringLiteral("C:\\Windows");
    while (windows.endsWith(QLatin1Char('\\')) || windows.endsWith(QLatin1Char('/')))
        windows.chop(1);
    return windows + QStringLiteral("\\System32");
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

// The library an API-set name stands for, as the machine's schema says; empty when none.
QString ApiSetHost(const QString& lowerName)
{
    QString key = lowerName;
    if (key.endsWith(QLatin1String(".dll")))
        key.chop(4);
    const QByteArray schema
        = winapi::Machine::ReadOwnFile(QDir(winapi::Machine::Current()->Root()).filePath(ApiSetsFile));
    return QJsonDocument::fromJson(schema).object().value(key).toString();
}

} // namespace

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    if (file || (flags & ~(DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_SEARCH_SYSTEM32))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const QString text = name ? QString::fromWCharArray(name) : QString();
    if (!(flags & DONT_RESOLVE_DLL_REFERENCES))
        return LoadLibraryA(text.toUtf8().constData());
    QString wanted = text.toLower();
    if (wanted.startsWith(QLatin1String("api-ms-")) || wanted.startsWith(QLatin1String("ext-ms-")))
        wanted = ApiSetHost(wanted);
    if (!IsPlainFileName(wanted)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!wanted.contains(QLatin1Char('.')))
        wanted += QStringLiteral(".dll");
    const QString native = winapi::PathMap::NativePath(SystemFolder() + QLatin1Char('\\') + wanted);
    const QFileInfo found(native);
    if (native.isEmpty() || !found.isFile()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The path as the folder spells it, whatever case the caller used.
    const QString windowsPath = SystemFolder() + QLatin1Char('\\') + found.fileName();
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> guard(modules.modulesLock);
    for (MappedLibrary& library : modules.mapped) {
        if (library.windowsPath.compare(windowsPath, Qt::CaseInsensitive) == 0) {
            ++library.loads;
            return &library;
        }
    }
    modules.mapped.push_back(MappedLibrary { windowsPath, 1 });
    return &modules.mapped.back();
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring path;
    bool mapped = false;
    {
        Modules& modules = TheModules();
        std::lock_guard<std::mutex> guard(modules.modulesLock);
        for (MappedLibrary& library : modules.mapped) {
            if (&library != module)
                continue;
            if (library.loads == 0) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            path = library.windowsPath.toStdWString();
            mapped = true;
        }
    }
    if (!mapped) {
        char narrow[4096];
        if (GetModuleFileNameA(module, narrow, sizeof narrow) == 0)
            return 0;
        path = QString::fromLocal8Bit(narrow).toStdWString();
    }
    if (size == 0)
        return 0;
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::copy_n(path.begin(), copied, fileName);
    fileName[copied] = L'\0';
    SetLastError(copied < path.size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
    return copied < path.size() ? size : DWORD(copied);
}

HMODULE LoadLibraryA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string fileName = FileNameOf(name);
    Modules& modules = TheModules();
    for (Module& module : modules.list) {
        if (module.fileName != fileName)
            continue;
        if (Withheld(module.key))
            break;
        std::lock_guard<std::mutex> guard(modules.modulesLock);
        ++module.loads;
        return &module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name)
{
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> guard(modules.modulesLock);
    if (LoadedMapped(handle, modules)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    Module* module = Loaded(handle, modules);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (name) {
        for (const Export& entry : module->exports)
            if (entry.name == name)
                return entry.function;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    if (name && *name) {
        const std::string fileName = FileNameOf(name);
        Modules& modules = TheModules();
        for (Module& module : modules.list) {
            if (module.fileName != fileName || Withheld(module.key))
                continue;
            std::lock_guard<std::mutex> guard(modules.modulesLock);
            if (module.loads > 0)
                return &module;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    if (!name) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return GetModuleHandleA(QString::fromWCharArray(name).toUtf8().constData());
}

BOOL FreeLibrary(HMODULE handle)
{
    Modules& modules = TheModules();
    std::lock_guard<std::mutex> guard(modules.modulesLock);
    if (MappedLibrary* library = LoadedMapped(handle, modules)) {
        --library->loads;
        return TRUE;
    }
    Module* module = Loaded(handle, modules);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --module->loads;
    return TRUE;
}

#endif
