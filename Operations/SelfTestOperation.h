#pragma once

#include "Device/IDevice.h"
#include "Operations/SequenceOperation.h"

#include "common/Options.h"
#include "datastructs/Enumerations.h"
#include "datastructs/Operation.h"

#include <memory>

class CompositeAction;

// Runs one SMART self-test on one drive and records its outcome; erases nothing. Shaped
// like the erase operation, without dismount, device notes or classification.
class SelfTestOperation : public SequenceOperation {
public:
    SelfTestOperation(device_ptr_t device, std::shared_ptr<Common::DataStructs::Operation> record,
                      const Options& options, Common::DataStructs::SelfTestType type);
    ~SelfTestOperation() override;

protected:
    // The action builder's self-test tree for the drive, the options and the type.
    std::unique_ptr<CompositeAction> BuildSequence() override;
    void Conclude(Common::DataStructs::Operation& record, const OperationSummary& summary,
                  Common::DataStructs::ActionState state) override;

    Common::DataStructs::SelfTestType GetType() const { return m_type; }

private:
    const Common::DataStructs::SelfTestType m_type;
};
