#include "winapi/base/LibraryLoader.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/base/RtlVersion.h"
#include "winapi/machine/Machine.h"
#include "winapi/dism/DismApi.h"
#include "winapi/wim/WimGapi.h"

#include <QJsonObject>
#include <QString>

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

struct Modules {
    // Guards every module's loads.
    std::mutex modulesLock;
    std::vector<Module> list;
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
                             } };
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

} // namespace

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
    Module* module = Loaded(handle, modules);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --module->loads;
    return TRUE;
}

#endif
