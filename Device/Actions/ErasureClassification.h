#pragma once

#include "Device/Standards/FirmwareEraseType.h"

#include "datastructs/ActionDetails.h"
#include "datastructs/Enumerations.h"
#include "datastructs/OperationException.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/WipeOperation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class IDevice;
class Options;

// Decides which NIST SP 800-88 and IEEE 2883 sanitization level a finished erasure
// reached, from the actions the operation summary collected, and explains a missed
// Purge. Reads the device facts, the erasure record and the options; its only effect
// is the verification findings it adds to the operation's findings.
class ErasureClassification {
public:
    // What the rules read of the drive, taken once so that the rules stay pure.
    struct DeviceFacts {
        Common::DataStructs::StorageDevice Record;
        std::string LogTag;
        std::uint64_t SectorCount = 0;
        std::set<FirmwareEraseType> Supported;
        // The device object speaks NVMe itself (not through a bridge).
        bool IsNvmeObject = false;
        std::uint32_t NvmeNamespaceCount = 0;
        std::uint8_t NvmeFormatAttributes = 0;
        std::uint8_t NvmeCommandSetIdentifier = 0;

        static DeviceFacts FromDevice(IDevice& device);
    };

    using Result = std::pair<Common::DataStructs::ClassificationLevel, std::string>;
    using Actions = std::vector<Common::DataStructs::ActionDetails>;
    using VerifyFunction = std::function<bool(const Actions&, std::size_t, bool)>;

    ErasureClassification(DeviceFacts device, const Common::DataStructs::WipeOperation& wipe, const Options& options,
                          std::vector<Common::DataStructs::OperationException>& findings);

    Result GetNistClassificationLevel(const Actions& actions);
    Result GetIeeeClassificationLevel(const Actions& actions);

    bool WasErasureNistVerified(const Actions& actions, std::size_t index, bool reduced);
    bool WasErasureIeeeVerified(const Actions& actions, std::size_t index, bool reduced);
    bool WasComplementOfPatternPerformedAndVerified(const Actions& actions, std::size_t index, bool reduced,
                                                    const VerifyFunction& verified) const;

    double GetPercentProcessed(const Common::DataStructs::ActionDetails& action) const;
    static bool IsGenericUsbDevice(const Common::DataStructs::StorageDevice& record);

private:
    enum class Method { Enhanced, SanitizeOverwrite, SanitizeBlock, SanitizeCrypto, TcgCrypto, NvmeFormat };
    struct Candidate {
        Method method;
        bool lookAtSwitch = true;
    };
    enum class Outcome { NotSupported, Disabled, Error };

    bool IsSupported(Method method) const;
    bool IsSwitchedOn(Method method) const;
    Outcome Explain(const std::vector<Candidate>& candidates) const;
    bool Verified(const Actions& actions, std::size_t index, bool reduced, bool nist);
    // The text for a hidden area found and left in place, else empty.
    std::string HiddenAreaLeft() const;
    std::string FailureReason(bool nistRules, bool firmwareEraseDone) const;
    std::string OverwriteReason(const std::vector<Candidate>& candidates, bool unverifiedPurgeAttempt) const;

    DeviceFacts m_device;
    const Common::DataStructs::WipeOperation& m_wipe;
    const Options& m_options;
    std::vector<Common::DataStructs::OperationException>& m_findings;
};
