#pragma once

#include "Device/Scsi/Cdb.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Storage element depopulation (SBC-4 5.7, 5.28, 5.29): the element status, and the
// commands that retire an element or bring them all back.
namespace Scsi {

constexpr std::uint32_t ElementStatusBlockSize = 512;
constexpr std::uint32_t ElementDescriptorLength = 32;
constexpr std::uint8_t StorageElementType = 0x01;
// Health values above this one mark an element out of service or on its way out.
constexpr std::uint8_t HealthLimit = 0xFA;
constexpr std::uint8_t HealthRestoring = 0xFC;
constexpr std::uint8_t HealthDepopulationError = 0xFD;
constexpr std::uint8_t HealthDepopulating = 0xFE;

Cdb MakeGetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t allocationLength);
// Requested capacity 0; the element to retire.
Cdb MakeRemoveElementAndTruncate(std::uint32_t element);
Cdb MakeRestoreElementsAndRebuild();

struct ElementDescriptor {
    std::uint32_t id = 0;
    std::uint8_t type = 0;
    std::uint8_t health = 0;
};

// The descriptors that NUMBER OF DESCRIPTORS announces, as far as the buffer holds them.
std::vector<ElementDescriptor> DecodeElementStatus(std::span<const std::uint8_t> data);

struct DepopulationCount {
    std::uint32_t depopulated = 0;
    // The last storage element still in service.
    std::optional<std::uint32_t> defaultElement;
};
DepopulationCount CountDepopulatedElements(const std::vector<ElementDescriptor>& elements);

} // namespace Scsi
