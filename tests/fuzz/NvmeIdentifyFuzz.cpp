// NVMe IDENTIFY namespace data (the LBA formats) and the namespace ID lists.
#include "Device/Nvme/NvmeIdentify.h"

#include <algorithm>
#include <cstring>

// Gives the same leading input bytes to the namespace decoders and to the namespace ID list; a
// shorter input leaves the rest of each structure zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Nvme::NamespaceIdent ns {};
    std::memcpy(ns.data(), data, std::min(size, ns.size()));
    (void)Nvme::FormatIndex(ns);
    for (std::size_t index = 0; index < 70; ++index)
        (void)Nvme::FormatAt(ns, index);
    (void)Nvme::SectorSize(ns);
    (void)Nvme::NamespaceBytes(ns);
    Nvme::NamespaceIdentifiersList list {};
    // sizeof gives the limit in bytes, which memcpy needs whatever the list's element type.
    std::memcpy(list.data(), data, std::min(size, sizeof(list)));
    const std::vector<std::uint32_t> active = Nvme::ActiveIds(list);
    (void)Nvme::DetachedIds(active, active);
    return 0;
}
