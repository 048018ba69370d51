#pragma once

#include "Device/Actions/IActionVisitor.h"

#include "datastructs/ActionDetails.h"

#include <cstdint>
#include <string>
#include <vector>

// The finished actions of a sequence and their counters, gathered by one visit of the
// tree after the sequence has returned. Pending and running actions are not collected.
class OperationSummary : public IActionVisitor {
public:
    explicit OperationSummary(std::uint64_t sectorCount);

    Common::DataStructs::ActionState Visit(const IAction& action) override;

    std::uint64_t SectorCount = 0;
    std::vector<Common::DataStructs::ActionDetails> Details;
    std::int32_t TrimPasses = 0;
    std::uint64_t DirtySectors = 0;
    std::uint64_t ReadErrors = 0;
    std::uint64_t WriteErrors = 0;
    std::uint64_t SectorsOverwritten = 0;
    std::uint64_t SectorsVerified = 0;
    std::int32_t EnhancedSecureErasePasses = 0;
    std::int32_t SanitizeOverwritePasses = 0;
    std::int32_t SanitizeBlockErasePasses = 0;
    std::int32_t SanitizeCryptoPasses = 0;
    std::int32_t TcgFirmwarePasses = 0;
    bool TcgCrypto = false;
    std::int32_t FormatPasses = 0;
    bool CryptographicFormat = false;
    std::int32_t OverwritePasses = 0;
    std::int32_t SelfTestType = 0;
    Common::DataStructs::ActionState SelfTestState = Common::DataStructs::ActionState::Unknown;
    std::string FailureReason;
    Common::DataStructs::ActionState LastFailingState = Common::DataStructs::ActionState::Unknown;
};
