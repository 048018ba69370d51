#include "winapi/imapi/IsoImageResult.h"

#ifndef _WIN32

#include <libburn/libburn.h>

#include <cstdlib>
#include <cstring>

const IID IID_IFileSystemImageResult
    = { 0x2C941FD8, 0x975B, 0x59BE, { 0xA9, 0x60, 0x9A, 0x2A, 0x26, 0x28, 0x53, 0xA5 } };

namespace winapi::imapi {

namespace {

constexpr LONG BlockSize = 2048;
// The generator hands out whole blocks; this many are asked for at a time.
constexpr int ChunkBytes = 32 * BlockSize;
constexpr DWORD ReadFault = 30; // ERROR_READ_FAULT

// libburn declares its types in a namespace of their own for C++; libisofs hands out
// the same structure under its C name.
burn::burn_source* Burn(burn_source* source)
{
    return reinterpret_cast<burn::burn_source*>(source);
}

int ReadSource(burn_source* generator, unsigned char* buffer, int size)
{
    burn::burn_source* source = Burn(generator);
    return source->read ? source->read(source, buffer, size) : source->read_xt(source, buffer, size);
}

} // namespace

IsoImageResult::IsoImageResult(burn_source* source, qint64 size)
    : m_stream(new IsoImageStream(source, size))
    , m_size(size)
{
}

IsoImageResult::~IsoImageResult()
{
    m_stream->Release();
}

HRESULT IsoImageResult::get_ImageStream(IStream** pVal)
{
    if (!pVal)
        return E_POINTER;
    m_stream->AddRef();
    *pVal = m_stream;
    return S_OK;
}

HRESULT IsoImageResult::get_TotalBlocks(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = static_cast<LONG>(m_size / BlockSize);
    return S_OK;
}

HRESULT IsoImageResult::get_BlockSize(LONG* pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = BlockSize;
    return S_OK;
}

IsoImageStream::IsoImageStream(burn_source* source, qint64 size)
    : m_source(source)
    , m_size(size)
{
}

IsoImageStream::~IsoImageStream()
{
    // A generator still at work is stopped before its buffers go.
    burn::burn_source* source = Burn(m_source);
    if (!m_ended && source->version >= 1 && source->cancel)
        source->cancel(source);
    if (source->free_data)
        source->free_data(source);
    std::free(source);
}

HRESULT IsoImageStream::Read(void* data, ULONG size, ULONG* read)
{
    if (read)
        *read = 0;
    if (!data)
        return STG_E_INVALIDPOINTER;
    if (m_failed)
        return HRESULT_FROM_WIN32(ReadFault);
    auto* out = static_cast<unsigned char*>(data);
    ULONG done = 0;
    while (done < size) {
        if (m_pending.isEmpty()) {
            if (m_ended)
                break;
            // The generator drops a last part smaller than the read asked for, so no read
            // asks for more than is left.
            const int ask = static_cast<int>(std::min<qint64>(ChunkBytes, m_size - m_generated));
            if (ask <= 0) {
                m_ended = true;
                break;
            }
            m_pending.resize(ask);
            const int got = ReadSource(m_source, reinterpret_cast<unsigned char*>(m_pending.data()), ask);
            if (got < 0) {
                m_pending.clear();
                m_failed = true;
                m_ended = true;
                return HRESULT_FROM_WIN32(ReadFault);
            }
            m_pending.resize(got);
            m_generated += got;
            // A short read may come before the end; only an empty one is the end.
            if (got == 0) {
                m_ended = true;
                break;
            }
        }
        const ULONG take = std::min<ULONG>(size - done, static_cast<ULONG>(m_pending.size()));
        std::memcpy(out + done, m_pending.constData(), take);
        m_pending.remove(0, take);
        done += take;
    }
    m_position += done;
    if (read)
        *read = done;
    return S_OK;
}

HRESULT IsoImageStream::Write(const void*, ULONG, ULONG* written)
{
    if (written)
        *written = 0;
    return STG_E_ACCESSDENIED;
}

HRESULT IsoImageStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    const bool stays = (origin == STREAM_SEEK_CUR && move.QuadPart == 0)
        || (origin == STREAM_SEEK_SET && move.QuadPart == m_position);
    if (!stays)
        return STG_E_INVALIDFUNCTION;
    if (newPosition)
        newPosition->QuadPart = static_cast<ULONGLONG>(m_position);
    return S_OK;
}

HRESULT IsoImageStream::SetSize(ULARGE_INTEGER)
{
    return STG_E_ACCESSDENIED;
}

HRESULT IsoImageStream::Commit(DWORD)
{
    return S_OK;
}

} // namespace winapi::imapi

#endif
