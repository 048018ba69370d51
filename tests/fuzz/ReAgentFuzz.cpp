// The recovery configuration of the running Windows, as the recovery-image source reads it.
#include "builder/image/WinReSource.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The constructor's own read finds no file and leaves the defaults.
    static WinReSource source;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    source.readConfiguration(&buffer);
    return 0;
}
