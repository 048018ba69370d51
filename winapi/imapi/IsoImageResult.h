#pragma once

#ifndef _WIN32

#include "winapi/com/ComObject.h"
#include "winapi/imapi/Imapi2Fs.h"

#include <QByteArray>

struct burn_source;

namespace winapi::imapi {

class IsoImageStream;

// A laid-out image waiting to be read. Its one stream pulls the bytes from libisofs's
// generator as the reader asks, so the image is never held whole.
class IsoImageResult : public com::ComObject<IFileSystemImageResult> {
public:
    // Takes over the generator.
    IsoImageResult(burn_source* source, qint64 size);
    ~IsoImageResult() override;

    HRESULT get_ImageStream(IStream** pVal) override;
    HRESULT get_TotalBlocks(LONG* pVal) override;
    HRESULT get_BlockSize(LONG* pVal) override;

protected:
    const IID& InterfaceId() const override { return IID_IFileSystemImageResult; }

private:
    IsoImageStream* m_stream; // one reference
    qint64 m_size;
};

// The generator's output as a read-only stream, read once from the start.
class IsoImageStream : public com::ComObject<IStream> {
public:
    // size: the whole image's bytes, as the generator gave them.
    IsoImageStream(burn_source* source, qint64 size);
    ~IsoImageStream() override;

    // HRESULT_FROM_WIN32(ERROR_READ_FAULT) when the generator failed (a file that went
    // away or cannot be read); S_OK with 0 bytes at the end.
    HRESULT Read(void* data, ULONG size, ULONG* read) override;
    HRESULT Write(const void* data, ULONG size, ULONG* written) override;
    // Only the position can be asked; the stream cannot go back.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT Commit(DWORD flags) override;

protected:
    const IID& InterfaceId() const override { return IID_IStream; }

private:
    burn_source* m_source;
    QByteArray m_pending; // read from the generator, not yet handed out
    qint64 m_size;
    qint64 m_generated = 0; // bytes taken from the generator
    qint64 m_position = 0;  // bytes handed out
    bool m_ended = false;
    bool m_failed = false;
};

} // namespace winapi::imapi

#endif
