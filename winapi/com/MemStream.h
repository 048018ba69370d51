#pragma once

// Streams over memory: the IStream subset the system's callers use (reading, writing,
// seeking and the size) and the shell's SHCreateMemStream.
#ifdef _WIN32
#include <objidl.h>
#include <shlwapi.h>
#else

#include "winapi/com/Com.h"

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070);

struct ISequentialStream : IUnknown {
    // Up to size bytes from the position; fewer (S_OK still) at the end.
    virtual HRESULT Read(void* data, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
    // STG_E_INVALIDFUNCTION for a position before the start.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
};

extern const IID IID_ISequentialStream;
extern const IID IID_IStream;

// A stream over a copy of the bytes, at position 0, with one reference the caller
// releases; null when the copy cannot be made.
IStream* SHCreateMemStream(const BYTE* data, UINT size);

#endif
