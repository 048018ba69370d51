#pragma once

#include "datastructs/Enumerations.h"
#include "datastructs/Json.h"
#include "datastructs/KeyValueEntry.h"
#include "datastructs/Operation.h"
#include "datastructs/UserField.h"
#include "datastructs/Workflow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {

// What a job was made for, as its Action carries it. Self-tests and reports whose jobs the
// caller adds are made with None; a Verify job gets a verify operation of its own.
enum class JobAction : std::int32_t {
    None = 0,
    Erasure = 1,
    Verification = 2,
    PartialVerification = 3,
    Inventory = 4,
    Verify = 5,
    HardwareTest = 6,
    Reimaging = 7,
};

// The unit of work of a report: the operations done for one drive or one asset. Jobs are
// shared through shared pointers by every copy of a report that holds them.
class Job {
public:
    // Nested records are written in the same form; in the report form the operations have
    // no "Steps".
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::string Name;
    std::string UUID;
    std::int32_t Number = 0;
    // A JobAction, kept as the number both JSON forms write.
    std::int32_t Action = ToInt(JobAction::Erasure);
    std::vector<UserField> UserFields;
    std::vector<std::shared_ptr<Operation>> Operations;
    std::int32_t TpmAction = 1;
    std::vector<KeyValueEntry> EntityInformation;
    std::shared_ptr<DataStructs::Workflow> Workflow;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
