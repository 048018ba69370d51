// A driver package's INF file, as the DISM stand-in reads it from a driver share.
#include "winapi/dism/InfFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto inf = winapi::dism::InfFile::Parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (inf) {
        inf->Value(QStringLiteral("Version"), QStringLiteral("Signature"));
        for (const auto& line : inf->Section(QStringLiteral("Manufacturer")))
            winapi::dism::InfFile::Fields(line.value);
    }
    return 0;
}
