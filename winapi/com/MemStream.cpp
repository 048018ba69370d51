#include "winapi/com/MemStream.h"

#ifndef _WIN32

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

const IID IID_ISequentialStream = { 0x0C733A30, 0x2A1C, 0x11CE, { 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D } };
const IID IID_IStream = { 0x0000000C, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

namespace {

class MemoryStream final : public IStream {
public:
    explicit MemoryStream(std::vector<BYTE> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!(riid == IID_IUnknown) && !(riid == IID_ISequentialStream) && !(riid == IID_IStream))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IStream*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Read(void* data, ULONG size, ULONG* read) override
    {
        if (!data)
            return STG_E_INVALIDPOINTER;
        const std::size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        const std::size_t count = std::min<std::size_t>(size, available);
        if (count > 0)
            std::memcpy(data, m_bytes.data() + m_position, count);
        m_position += count;
        if (read)
            *read = ULONG(count);
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG size, ULONG* written) override
    {
        if (!data)
            return STG_E_INVALIDPOINTER;
        try {
            if (m_position + size > m_bytes.size())
                m_bytes.resize(m_position + size);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(m_bytes.data() + m_position, data, size);
        m_position += size;
        if (written)
            *written = size;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        long long base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = (long long)m_position;
        else if (origin == STREAM_SEEK_END)
            base = (long long)m_bytes.size();
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        if ((move.QuadPart < 0 && -move.QuadPart > base)
            || (move.QuadPart > 0 && move.QuadPart > std::numeric_limits<long long>::max() - base))
            return STG_E_INVALIDFUNCTION;
        m_position = std::size_t(base + move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER newSize) override
    {
        try {
            m_bytes.resize(std::size_t(newSize.QuadPart));
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT Commit(DWORD) override { return S_OK; }

private:
    ~MemoryStream() override = default;

    std::atomic<ULONG> m_references { 1 };
    std::vector<BYTE> m_bytes;
    std::size_t m_position = 0;
};

} // namespace

IStream* SHCreateMemStream(const BYTE* data, UINT size)
{
    try {
        std::vector<BYTE> bytes;
        if (data)
            bytes.assign(data, data + size);
        return new MemoryStream(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

#endif
