#pragma once

#include "Device/Standards/FirmwareEraseType.h"

#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Options;

namespace Common::DataStructs {
class StorageDevice;
}

// The steps of an erasure standard: what one pass does, with no device and no state.
// Steps never change after construction, so they are shared freely between threads.
namespace Common {

enum class ErasureStepToken : std::int32_t {
    Value = 0,
    Random = 1,
    Verify = 2,
    Nist = 3,
    Ieee = 4,
    BsiRandom = 5,
    Firmware = 6,
    ResetMbr = 7,
};

class ErasureStep {
public:
    explicit ErasureStep(ErasureStepToken token);
    virtual ~ErasureStep() = default;

    ErasureStep(const ErasureStep&) = delete;
    ErasureStep& operator=(const ErasureStep&) = delete;

    // One translated line per sub-step; empty for a token without a text.
    virtual QStringList GetDescription() const;
    virtual bool IsSupportedBy(const DataStructs::StorageDevice& device, const Options& options) const;
    virtual bool UsesFirmwareCommand(const DataStructs::StorageDevice& device) const;

    ErasureStepToken Token() const { return token; }

    // The action builder dispatches on this and casts to the class it names.
    const ErasureStepToken token;
};

using ErasureStepPtr = std::shared_ptr<const ErasureStep>;

class ErasureValueStep : public ErasureStep {
public:
    ErasureValueStep(std::vector<std::uint8_t> pattern, bool allowFirmware, bool isRandomByte);

    QStringList GetDescription() const override;

    // A single zero byte pass may become a firmware erase with the overwrite as fallback.
    const bool allowFirmware;
    // Repeated over the device, in write order.
    const std::vector<std::uint8_t> pattern;
    // Drawn at random; changes only the description.
    const bool isRandomByte;
};

class VerifyStep : public ErasureStep {
public:
    VerifyStep(bool boundaryOnly, std::int32_t percent);

    // Reads back only the first and the last physical block.
    const bool boundaryOnly;
    // Share of the device when not boundaryOnly; 100 and above is every sector.
    const std::int32_t percent;
};

// Purge or clear by NIST 800-88r1 (token Nist) or IEEE 2883-2022 (token Ieee), chosen
// per device by the action builder.
class DynamicErasureStep : public ErasureStep {
public:
    DynamicErasureStep(ErasureStepToken token, std::int32_t percent);

    bool IsSupportedBy(const DataStructs::StorageDevice& device, const Options& options) const override;
    bool UsesFirmwareCommand(const DataStructs::StorageDevice& device) const override;

    // Share read back after the purge or clear.
    const std::int32_t percent;
};

struct FirmwareStepEntry {
    // Methods that may be used, in the order given.
    std::vector<FirmwareEraseType> methods;
    // When a value step, its pattern overwrites the device if the firmware erase fails.
    ErasureStepPtr fallback;
};

// Command-set key (the record's CommandSet, 99 Other, 100 All) to its entry.
using FirmwareStepMethods = std::map<std::int32_t, FirmwareStepEntry>;

inline constexpr std::int32_t FirmwareStepKeyOther = 99;
inline constexpr std::int32_t FirmwareStepKeyAll = 100;

class FirmwareStep : public ErasureStep {
public:
    FirmwareStep(FirmwareStepMethods methods, std::int32_t postPercent, std::int32_t prePercent, bool verify);

    QStringList GetDescription() const override;
    bool IsSupportedBy(const DataStructs::StorageDevice& device, const Options& options) const override;
    bool UsesFirmwareCommand(const DataStructs::StorageDevice& device) const override;

    // The entry that applies to a command set: its own, else All, else Other; null when
    // none exists. Every reader of the table goes through this one lookup.
    const FirmwareStepEntry* FindEntry(std::int32_t commandSet) const;

    const bool verify;
    // Shares overwritten before and read back after the command (0: first and last
    // physical block only).
    const std::int32_t prePercent;
    const std::int32_t postPercent;
    const FirmwareStepMethods methods;
};

// Whether the record reports support for one firmware method; false outside 0 to 12.
bool DeviceSupportsFirmwareMethod(const DataStructs::StorageDevice& device, FirmwareEraseType method);

// "Unknown" 1, "Clear" 2, "Purge" 3 in any letter case; anything else 1.
std::int32_t ErasureLevelFromString(const std::string& text);

// Pattern: the low width bytes (1 to 4) of value, most significant first.
std::shared_ptr<ErasureStep> MakeValueStep(std::uint32_t value, int width, bool allowFirmware);
std::shared_ptr<ErasureStep> MakeValueStepFromBytes(const std::vector<std::uint8_t>& bytes, bool allowFirmware);
// One byte in 1..255 drawn at random, redrawn while it is among the exclusions, which
// must leave at least one byte free.
std::shared_ptr<ErasureStep> MakeRandomByteStep(const std::vector<std::uint8_t>& exclusions);
std::shared_ptr<ErasureStep> MakeRandomStep();
std::shared_ptr<ErasureStep> MakeBsiRandomStep();
std::shared_ptr<ErasureStep> MakeResetMbrStep();
// Percent 0 makes the boundary-only verification.
std::shared_ptr<ErasureStep> MakeVerifyStep(std::int32_t percent);
std::shared_ptr<ErasureStep> MakeBoundaryVerifyStep();
// The standards table's plain verification "V": the same boundary-only step.
std::shared_ptr<ErasureStep> MakeFullVerifyStep();
std::shared_ptr<ErasureStep> MakeNistStep(std::int32_t percent);
std::shared_ptr<ErasureStep> MakeIeeeStep(std::int32_t percent);
// Note the order: the post-command share comes before the pre-command share.
std::shared_ptr<ErasureStep> MakeFirmwareStep(const FirmwareStepMethods& methods, std::int32_t postPercent,
                                              std::int32_t prePercent, bool verify);

} // namespace Common
