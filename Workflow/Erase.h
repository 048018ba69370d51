#pragma once

#include "Device/Standards/ErasureStandard.h"
#include "Workflow/OperationWait.h"
#include "Workflow/ClonableItem.h"
#include "common/Options/FirmwareMethodOptions.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Options;

namespace Workflows {

// The "Erase" item: erases every drive of its workflow with a fixed standard or one
// named by a reference, waits for every started erasure, and succeeds only when each
// of them did. The firmware permissions are always written into the run's options, so
// the workflow, not the options file, decides which firmware methods may run.
class Erase : public ClonableItem<Erase> {
    Q_OBJECT
public:
    static constexpr std::size_t PermissionCount = Common::OptionNames::FirmwareMethodCount;

    Erase(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Erase(MainWorkflow* owner);

    bool Run() override;

public slots:
    void OnDeviceOperationFinished(Common::DataStructs::Operation operation);
    void OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);

private:
    bool Fail(const QString& message);
    // The run's standard: the fixed one, or the one the reference names.
    Common::ErasureStandard RunStandard();
    std::int32_t RunPercentage();
    void ApplyToOptions(Options& options, const Common::ErasureStandard& standard, std::int32_t percentage) const;

    Common::ErasureStandard m_standard;
    std::int32_t m_verificationPercentage = -1;
    bool m_interruptOnUnsupported = false;
    bool m_standardFromVariable = false;
    bool m_percentageFromVariable = false;
    QString m_standardReference = QStringLiteral("<VARIABLE standardName>");
    QString m_percentageReference = QStringLiteral("<VARIABLE percentage>");
    OperationWait m_wait { Common::DataStructs::OperationType::Wipe };
    QString m_patternTypeAfterErasure;
    QString m_patternAfterErasure;
    bool m_useWriteSame = false;
    std::array<bool, PermissionCount> m_permissions {};
};

} // namespace Workflows
