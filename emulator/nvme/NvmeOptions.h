#pragma once

#include "emulator/core/DriveSpec.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace emu {

// One LBA format a namespace can be formatted to (NVM command set, Identify Namespace LBAF).
struct NvmeLbaFormat {
    uint16_t metadataSize = 0;
    uint8_t dataSizeShift = 9; // LBADS: the data size is 2^n bytes
    uint8_t relativePerformance = 0;
};

struct NvmeNamespaceSpec {
    uint32_t id = 1;
    uint64_t sizeBytes = 0; // namespace 1 always spans the medium
    bool attached = true;
    std::vector<NvmeLbaFormat> lbaFormats;
    uint8_t formatIndex = 0;
    uint8_t writeProtect = 0; // 0 none, 1 protected, 2 until power cycle, 3 permanent
    uint8_t csi = 0;          // command set: 0 NVM, 1 key value, 2 zoned
    uint64_t eui64 = 0;
};

// The NVMe-specific settings of a drives.json entry, under "nvme".
struct NvmeOptions {
    uint16_t vendorId = 0x1D0F;
    uint16_t subsystemVendorId = 0x1D0F;
    uint32_t ieeeOui = 0x00A0B0;
    uint8_t mdts = 5;
    uint16_t controllerId = 1;
    uint32_t version = 0x00010400; // 1.4
    bool namespaceManagement = false;
    uint8_t fna = 0x04; // b0 format all, b1 secure erase all, b2 crypto erase supported
    bool volatileWriteCache = true;
    uint8_t writeProtectCapabilities = 0; // NWPC
    uint16_t warningTempK = 343;
    uint16_t criticalTempK = 353;
    uint32_t hostMemoryPreferredPages = 0; // HMPRE, 4 KiB units
    uint8_t rpmbUnits = 0;
    uint16_t nvmSetIdMax = 0;
    uint16_t bootPartitionUnits = 0; // BPSZ, 128 KiB units
    bool datasetManagement = true;
    bool writeZeroes = true;
    double formatSeconds = 10.0;
    uint8_t availableSpare = 100;
    uint8_t spareThreshold = 10;
    QString subnqn;
    std::vector<NvmeNamespaceSpec> namespaces;

    static NvmeOptions FromSpec(const DriveSpec& spec);
};

} // namespace emu
