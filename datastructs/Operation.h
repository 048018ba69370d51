#pragma once

#include "datastructs/ActionDetails.h"
#include "datastructs/HardwareTestOperation.h"
#include "datastructs/Json.h"
#include "datastructs/OperationException.h"
#include "datastructs/ReimagingOperation.h"
#include "datastructs/SelfTest.h"
#include "datastructs/VerifyOperation.h"
#include "datastructs/WipeOperation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Options;

namespace Common::DataStructs {

// One piece of work of a job: identity, times, result, the details of its kind, the
// summaries of the actions it ran and its findings.
class Operation {
public:
    // A new operation of a type, its Options text made from the option set that the
    // operation runs with.
    static std::shared_ptr<Operation> Create(std::int32_t type, const ::Options& options);

    // The report form has no "Steps" and writes each finding as Id and Message only.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    // The report form as text, logged when a device operation ends.
    std::string ToJsonString() const;

    // The drive (or re-imaging) the operation is about: the first non-empty identifier of
    // the erasure, verification, self-test and re-imaging details, in this order.
    std::string GetDeviceIdentifier() const;

    std::int32_t Type = 0;
    std::string UUID;
    std::string SecurityCode;
    std::string StartTime;
    std::string EndTime;
    std::int32_t Result = 1;
    std::string FailureReason;
    std::string Options;
    std::shared_ptr<DataStructs::SelfTest> SelfTest;
    std::shared_ptr<DataStructs::WipeOperation> WipeOperation;
    std::shared_ptr<DataStructs::VerifyOperation> VerifyOperation;
    std::shared_ptr<DataStructs::HardwareTestOperation> HardwareTestOperation;
    std::shared_ptr<DataStructs::ReimagingOperation> ReimagingOperation;
    std::vector<ActionDetails> Steps;
    std::vector<OperationException> Exceptions;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
