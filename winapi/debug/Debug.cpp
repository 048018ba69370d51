#include "winapi/debug/Debug.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/debug/ElfSymbols.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <iterator>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <memory>
#include <string>
#include <ucontext.h>
#include <unistd.h>

namespace {

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> currentFilter { nullptr };
std::atomic<DWORD> symbolOptions { 0 };

constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE };

DWORD ExceptionCodeFor(int signal, int code)
{
    switch (signal) {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_ACCESS_VIOLATION;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        return code == FPE_INTDIV ? EXCEPTION_INT_DIVIDE_BY_ZERO : EXCEPTION_FLT_INVALID_OPERATION;
    default:
        return EXCEPTION_ACCESS_VIOLATION;
    }
}

void FillRegisters(CONTEXT& context, const ucontext_t* machine)
{
#if defined(__x86_64__)
    context.Rip = DWORD64(machine->uc_mcontext.gregs[REG_RIP]);
    context.Rsp = DWORD64(machine->uc_mcontext.gregs[REG_RSP]);
    context.Rbp = DWORD64(machine->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    context.Rip = DWORD64(machine->uc_mcontext.pc);
    context.Rsp = DWORD64(machine->uc_mcontext.sp);
    context.Rbp = DWORD64(machine->uc_mcontext.regs[29]);
#else
    (void)context;
    (void)machine;
#endif
}

void OnFatalSignal(int signal, siginfo_t* info, void* machineContext)
{
    LPTOP_LEVEL_EXCEPTION_FILTER filter = currentFilter.load();
    static CONTEXT context;
    static EXCEPTION_RECORD record;
    std::memset(&context, 0, sizeof context);
    std::memset(&record, 0, sizeof record);
    FillRegisters(context, static_cast<const ucontext_t*>(machineContext));
    record.ExceptionCode = ExceptionCodeFor(signal, info ? info->si_code : 0);
    record.ExceptionAddress = reinterpret_cast<PVOID>(context.Rip);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && info) {
        record.NumberParameters = 2;
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    }
    EXCEPTION_POINTERS pointers { &record, &context };
    const LONG verdict = filter ? filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
    if (verdict == EXCEPTION_CONTINUE_EXECUTION)
        return;
    // The process ends as it would have without the filter, so its parent sees the crash.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallSignals(bool install)
{
    static bool stackReady = false;
    if (install && !stackReady) {
        // An alternate stack lets the filter run after a stack overflow.
        static std::unique_ptr<char[]> alternate(new char[1 << 16]);
        stack_t stack {};
        stack.ss_sp = alternate.get();
        stack.ss_size = 1 << 16;
        sigaltstack(&stack, nullptr);
        stackReady = true;
    }
    for (int signal : fatalSignals) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (install) {
            action.sa_sigaction = OnFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        } else {
            action.sa_handler = SIG_DFL;
        }
        sigaction(signal, &action, nullptr);
    }
}

struct ModuleSearch {
    std::uintptr_t base;
    const char* name;
    bool found;
};

int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    // The load base of a module is the lowest address of its first loaded segment.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
        const std::uintptr_t start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr - info->dlpi_phdr[i].p_offset;
        if (start == search->base || info->dlpi_addr == search->base) {
            search->name = info->dlpi_name;
            search->found = true;
            return 1;
        }
        break;
    }
    return 0;
}

DWORD CopyNarrowOut(const char* text, LPSTR out, DWORD size)
{
    const std::size_t length = std::strlen(text);
    if (size == 0)
        return 0;
    const std::size_t copied = std::min<std::size_t>(length, size - 1);
    std::memcpy(out, text, copied);
    out[copied] = '\0';
    SetLastError(copied < length ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS);
    return copied < length ? size : DWORD(copied);
}

} // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previous = currentFilter.exchange(filter);
    InstallSignals(filter != nullptr);
    return previous;
}

[[gnu::noinline]] void RtlCaptureContext(PCONTEXT context)
{
    if (!context)
        return;
    void* frames[130];
    const int count = ::backtrace(frames, 130);
    // The context describes the caller, so the walk starts at the return address into
    // it; how many frames of its own backtrace() reports differs between builds.
    void* caller = __builtin_return_address(0);
    int first = 0;
    while (first < count && frames[first] != caller)
        ++first;
    if (first == count)
        first = count > 0 ? 1 : 0;
    context->CapturedCount = 0;
    for (int i = first; i < count && context->CapturedCount < std::size(context->Captured); ++i)
        context->Captured[context->CapturedCount++] = reinterpret_cast<DWORD64>(frames[i]);
    context->Rip = context->CapturedCount ? context->Captured[0] : 0;
    context->Rsp = reinterpret_cast<DWORD64>(__builtin_frame_address(0));
    context->Rbp = context->Rsp;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ModuleSearch search { reinterpret_cast<std::uintptr_t>(module), nullptr, false };
    if (module)
        dl_iterate_phdr(FindModule, &search);
    if (module && !search.found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!module || !search.name || !*search.name) {
        char path[4096];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return 0;
        }
        path[length] = '\0';
        return CopyNarrowOut(path, fileName, size);
    }
    return CopyNarrowOut(search.name, fileName, size);
}

BOOL SymInitialize(HANDLE, LPCSTR, BOOL)
{
    return TRUE;
}

BOOL SymCleanup(HANDLE)
{
    return TRUE;
}

DWORD SymGetOptions()
{
    return symbolOptions.load();
}

DWORD SymSetOptions(DWORD options)
{
    symbolOptions.store(options);
    return options;
}

BOOL StackWalk64(DWORD machineType, HANDLE, HANDLE, LPSTACKFRAME64 stackFrame, PVOID contextRecord,
                 PREAD_PROCESS_MEMORY_ROUTINE64, PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                 PTRANSLATE_ADDRESS_ROUTINE64)
{
    auto* context = static_cast<CONTEXT*>(contextRecord);
    if (!stackFrame || !context
        || (machineType != IMAGE_FILE_MACHINE_AMD64 && machineType != IMAGE_FILE_MACHINE_ARM64)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Reserved[0] carries the walk's position from one call to the next; a fresh
    // frame (position 0) starts at the context's instruction pointer.
    const DWORD64 position = stackFrame->Reserved[0];
    if (position >= context->CapturedCount)
        return FALSE;
    stackFrame->AddrPC.Offset = context->Captured[position];
    stackFrame->AddrPC.Mode = AddrModeFlat;
    stackFrame->AddrReturn.Offset = position + 1 < context->CapturedCount ? context->Captured[position + 1] : 0;
    stackFrame->Reserved[0] = position + 1;
    return TRUE;
}

PVOID SymFunctionTableAccess64(HANDLE, DWORD64)
{
    return nullptr;
}

DWORD64 SymGetModuleBase64(HANDLE, DWORD64 address)
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_fbase)
        return 0;
    return reinterpret_cast<DWORD64>(info.dli_fbase);
}

BOOL SymFromAddr(HANDLE, DWORD64 address, DWORD64* displacement, PSYMBOL_INFO symbol)
{
    if (!symbol || symbol->MaxNameLen == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Dl_info info {};
    std::string found;
    DWORD64 start = 0;
    if (dladdr(reinterpret_cast<void*>(address), &info) && info.dli_sname) {
        found = info.dli_sname;
        start = reinterpret_cast<DWORD64>(info.dli_saddr);
    } else {
        winapi::ElfSymbols::Symbol symbolEntry;
        if (!winapi::ElfSymbols::Find(address, symbolEntry)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        found = symbolEntry.name;
        start = symbolEntry.address;
    }
    const char* name = found.c_str();
    char* demangled = nullptr;
    if (symbolOptions.load() & SYMOPT_UNDNAME) {
        int status = 0;
        demangled = abi::__cxa_demangle(found.c_str(), nullptr, nullptr, &status);
        if (status == 0 && demangled)
            name = demangled;
    }
    const std::size_t length = std::min<std::size_t>(std::strlen(name), symbol->MaxNameLen - 1);
    std::memcpy(symbol->Name, name, length);
    symbol->Name[length] = '\0';
    symbol->NameLen = ULONG(length);
    symbol->Address = start;
    symbol->ModBase = SymGetModuleBase64(nullptr, address);
    if (displacement)
        *displacement = address - symbol->Address;
    std::free(demangled);
    return TRUE;
}

BOOL SymGetLineFromAddr64(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

#endif
