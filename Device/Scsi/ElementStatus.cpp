#include "Device/Scsi/ElementStatus.h"

#include "Device/Bytes.h"

namespace Scsi {

namespace {

Cdb StartServiceActionIn(std::uint16_t serviceAction)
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
    Cdb cdb = StartServiceActionIn(ServiceAction::GetPhysicalElementStatus);
    Bytes::PutBe(cdb.bytes, 6, 4, startingElement);
    Bytes::PutBe(cdb.bytes, 10, 4, allocationLength);
    return cdb;
}

Cdb MakeRemoveElementAndTruncate(std::uint32_t element)
{
    Cdb cdb = StartServiceActionIn(ServiceAction::RemoveElementAndTruncate);
    Bytes::PutBe(cdb.bytes, 10, 4, element);
    return cdb;
}

Cdb MakeRestoreElementsAndRebuild()
{
    return StartServiceActionIn(ServiceAction::RestoreElementsAndRebuild);
}

std::vector<ElementDescriptor> DecodeElementStatus(std::span<const std::uint8_t> data)
{
    std::vector<ElementDescriptor> elements;
    if (data.size() < ElementDescriptorLength)
        return elements;
    const std::uint64_t announced = Bytes::GetBe(data, 0, 4);
    for (std::uint64_t i = 1; i <= announced; ++i) {
        const std::uint64_t offset = i * ElementDescriptorLength;
        if (offset + ElementDescriptorLength > data.size())
            break;
        elements.push_back({ Bytes::Be32(data, offset + 4), data[offset + 14], data[offset + 15] });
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
