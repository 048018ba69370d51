#include "Device/Scsi/ElementStatus.h"

#include "Device/Scsi/BigEndian.h"

namespace Scsi {

namespace {

Cdb Start(std::uint16_t serviceAction)
{
    Cdb cdb;
    cdb.bytes[0] = Op::ServiceActionIn16;
    cdb.bytes[1] = static_cast<std::uint8_t>(serviceAction);
    cdb.length = 16;
    return cdb;
}

} // namespace

Cdb MakeGetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t allocationLength)
{
    Cdb cdb = Start(ServiceAction::GetPhysicalElementStatus);
    BigEndian::Put(cdb.bytes.data(), 6, 4, startingElement);
    BigEndian::Put(cdb.bytes.data(), 10, 4, allocationLength);
    return cdb;
}

Cdb MakeRemoveElementAndTruncate(std::uint32_t element)
{
    Cdb cdb = Start(ServiceAction::RemoveElementAndTruncate);
    BigEndian::Put(cdb.bytes.data(), 10, 4, element);
    return cdb;
}

Cdb MakeRestoreElementsAndRebuild()
{
    return Start(ServiceAction::RestoreElementsAndRebuild);
}

std::vector<ElementDescriptor> DecodeElementStatus(std::span<const std::uint8_t> data)
{
    std::vector<ElementDescriptor> elements;
    if (data.size() < ElementDescriptorLength)
        return elements;
    const std::uint64_t announced = BigEndian::Get(data.data(), 0, 4);
    for (std::uint64_t i = 1; i <= announced; ++i) {
        const std::uint64_t offset = i * ElementDescriptorLength;
        if (offset + ElementDescriptorLength > data.size())
            break;
        const std::uint8_t* d = data.data() + offset;
        elements.push_back({ static_cast<std::uint32_t>(BigEndian::Get(d, 4, 4)), d[14], d[15] });
    }
    return elements;
}

DepopulationCount CountDepopulatedElements(const std::vector<ElementDescriptor>& elements)
{
    DepopulationCount count;
    for (const auto& element : elements) {
        if (element.health > HealthLimit)
            ++count.depopulated;
        else if (element.type == StorageElementType)
            count.defaultElement = element.id;
    }
    return count;
}

} // namespace Scsi
