#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/debug/Debug.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/mman.h>

namespace {

struct NameBuffer {
    SYMBOL_INFO info;
    char room[260];
};

std::string NameOf(DWORD64 address, BOOL* found = nullptr)
{
    NameBuffer buffer {};
    buffer.info.SizeOfStruct = sizeof(SYMBOL_INFO);
    buffer.info.MaxNameLen = 260;
    DWORD64 displacement = 0;
    const BOOL ok = SymFromAddr(GetCurrentProcess(), address, &displacement, &buffer.info);
    if (found)
        *found = ok;
    return ok ? std::string(buffer.info.Name) : std::string();
}

[[gnu::noinline]] int LocalFunction(int x)
{
    asm volatile("" ::: "memory");
    return x + 1;
}

LONG ExitWithCode(EXCEPTION_POINTERS* info)
{
    std::_Exit(info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION ? 42 : 43);
}

LONG Continue(EXCEPTION_POINTERS*)
{
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

TEST(Debug, SymbolsForExportedAndLocalFunctions)
{
    SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME);
    EXPECT_EQ(NameOf(reinterpret_cast<DWORD64>(&std::abort)), "abort");
    EXPECT_NE(NameOf(reinterpret_cast<DWORD64>(&LocalFunction) + 1).find("LocalFunction(int)"), std::string::npos);

    // Memory that belongs to no module has no symbol.
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    BOOL found = TRUE;
    NameOf(reinterpret_cast<DWORD64>(page), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(SymGetModuleBase64(GetCurrentProcess(), reinterpret_cast<DWORD64>(page)), 0u);
    munmap(page, 4096);
}

TEST(Debug, ModuleFileNames)
{
    char path[MAX_PATH] {};
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_NE(std::string(path).find(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()),
              std::string::npos)
        << path;

    const DWORD64 libc = SymGetModuleBase64(GetCurrentProcess(), reinterpret_cast<DWORD64>(&std::abort));
    ASSERT_NE(libc, 0u);
    ASSERT_GT(GetModuleFileNameA(reinterpret_cast<HMODULE>(libc), path, MAX_PATH), 0u);
    EXPECT_NE(std::string(path).find("libc.so"), std::string::npos) << path;

    char small[4] {};
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small).size(), 3u);
}

TEST(Debug, StackWalkFromACapturedContext)
{
    CONTEXT context {};
    RtlCaptureContext(&context);
    STACKFRAME64 frame {};
    frame.AddrPC.Offset = context.Rip;
    int frames = 0;
    DWORD64 first = 0;
    while (StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), GetCurrentThread(), &frame, &context, nullptr,
                       SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
        if (frames++ == 0)
            first = frame.AddrPC.Offset;
    }
    EXPECT_GT(frames, 2);
    EXPECT_EQ(first, context.Rip);
    EXPECT_NE(NameOf(first).find("StackWalkFromACapturedContext"), std::string::npos) << NameOf(first);
    EXPECT_FALSE(StackWalk64(IMAGE_FILE_MACHINE_I386, GetCurrentProcess(), GetCurrentThread(), &frame, &context,
                             nullptr, nullptr, nullptr, nullptr));
    IMAGEHLP_LINE64 line {};
    DWORD displacement = 0;
    EXPECT_FALSE(SymGetLineFromAddr64(GetCurrentProcess(), first, &displacement, &line));
}

TEST(DebugDeathTest, FatalSignalsReachTheFilterAsExceptions)
{
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(ExitWithCode);
            std::raise(SIGSEGV);
        },
        testing::ExitedWithCode(42), "");
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(ExitWithCode);
            std::raise(SIGFPE);
        },
        testing::ExitedWithCode(43), "");
    // A filter that passes the exception on leaves the process to die of its signal.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(Continue);
            std::raise(SIGBUS);
        },
        testing::KilledBySignal(SIGBUS), "");
}

TEST(Debug, FilterIsReplacedAndRemoved)
{
    EXPECT_EQ(SetUnhandledExceptionFilter(Continue), nullptr);
    EXPECT_EQ(SetUnhandledExceptionFilter(ExitWithCode), &Continue);
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), &ExitWithCode);
}
