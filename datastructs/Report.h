#pragma once

#include "datastructs/Hardware.h"
#include "datastructs/Job.h"
#include "datastructs/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {

// The content of one report. Copies share the jobs.
class Report {
public:
    // Report form only: this record is the root of the JSON report file.
    void WriteJson(ReportWriter& writer) const;
    std::string ToJson() const;

    // The device identifier of the only operation of the only job; empty otherwise.
    std::string SingleDeviceIdentifier() const;
    // More than one job or operation, or a single hardware inventory.
    bool IsSystemReport() const;
    // Position of the first job with an operation on the device, or -1.
    std::int64_t FindJobIndexForDevice(const std::string& deviceId) const;
    // Position of that operation within that job, or -1.
    std::int64_t FindOperationIndexForDevice(const std::string& deviceId) const;
    // Whether the first operation on the device succeeded; found tells whether there was one.
    // With an empty identifier: whether every operation before the first one without a device
    // identifier succeeded.
    bool IsDeviceOperationSuccessful(const std::string& deviceId, bool* found = nullptr) const;

    std::string Uuid;
    std::string ProductName;
    std::string ProductVersion;
    std::string KernelVersion;
    std::vector<std::shared_ptr<Job>> Jobs;
    DataStructs::Hardware Hardware;
};

} // namespace Common::DataStructs
