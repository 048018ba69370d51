#pragma once

// Consoles. This process's terminal stands in for its console: a console exists when
// standard output or standard error is a terminal, and attaching to the parent's console
// or allocating one both take that terminal, as no console window can be opened here.
// The standard handles are this process's descriptors 0, 1 and 2, whatever they are; only
// one on the terminal has a console mode, which is kept per handle.
//
// The machine's console/faults.json makes calls fail, as {"SetConsoleMode": 87}: each
// call so named fails with that error.
#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/Types.h"

#include <QString>

constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// Output modes.
constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x0001;
constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x0002;
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_PROCESSING = 0x0004;
constexpr DWORD DISABLE_NEWLINE_AUTO_RETURN = 0x0008;
constexpr DWORD ENABLE_LVB_GRID_WORLDWIDE = 0x0010;

// Input modes.
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x0001;
constexpr DWORD ENABLE_LINE_INPUT = 0x0002;
constexpr DWORD ENABLE_ECHO_INPUT = 0x0004;
constexpr DWORD ENABLE_WINDOW_INPUT = 0x0008;
constexpr DWORD ENABLE_MOUSE_INPUT = 0x0010;
constexpr DWORD ENABLE_INSERT_MODE = 0x0020;
constexpr DWORD ENABLE_QUICK_EDIT_MODE = 0x0040;
constexpr DWORD ENABLE_EXTENDED_FLAGS = 0x0080;
constexpr DWORD ENABLE_AUTO_POSITION = 0x0100;
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_INPUT = 0x0200;

// Kinds of what a handle leads to.
constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
constexpr DWORD FILE_TYPE_DISK = 0x0001;
constexpr DWORD FILE_TYPE_CHAR = 0x0002;
constexpr DWORD FILE_TYPE_PIPE = 0x0003;

// ATTACH_PARENT_PROCESS only (another process id: ERROR_INVALID_PARAMETER).
// ERROR_ACCESS_DENIED when attached already, ERROR_INVALID_HANDLE without a terminal.
BOOL AttachConsole(DWORD processId);
// ERROR_ACCESS_DENIED when attached already, ERROR_INVALID_HANDLE without a terminal.
BOOL AllocConsole();
// ERROR_INVALID_PARAMETER when not attached.
BOOL FreeConsole();
// The same handle for a descriptor each time; null when the descriptor is closed,
// INVALID_HANDLE_VALUE with ERROR_INVALID_HANDLE for another number.
HANDLE GetStdHandle(DWORD stdHandle);
// ERROR_INVALID_HANDLE for a handle that is no standard one on the terminal. A mode starts
// as a new console's: processed output wrapping at the line's end; for input, processed
// line input with echo, mouse, insert, quick edit and extended flags and auto position.
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
// ERROR_INVALID_PARAMETER for a flag the handle's kind has not. Each change is an event
// of the machine.
BOOL SetConsoleMode(HANDLE console, DWORD mode);
// Standard handles only: a regular file is a disk, a FIFO or socket a pipe, a terminal or
// another device a character device. FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE for any
// other handle.
DWORD GetFileType(HANDLE file);

namespace winapi {

// The device "CONOUT$" and "CONIN$" name: the terminal's, empty without one.
QString ConsoleDevice();

} // namespace winapi

#endif
