#pragma once

#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/FirmwareMethodSelection.h"
#include "Device/Actions/IAction.h"
#include "Device/IDevice.h"

#include "datastructs/Enumerations.h"

#include <QLoggingCategory>

#include <cstdint>
#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcActionBuilder)

class IBuffer;
class Options;
class PostFirmware;
class SectorMap;

namespace Common {
class ErasureStandard;
}

// Turns an erasure standard and the options into the actions of one operation on one
// device. Lives for one build on the operation's worker thread; the patterns and sector
// maps it makes are shared with the actions and outlive it.
class ActionBuilder {
public:
    ActionBuilder(device_ptr_t device, const Options* options);

    // The whole erasure of one drive as one group: PSID revert, preflight check, self-test
    // and SMART gathering before, key reset, the standard's passes, key reset, trim, final
    // pass, self-test and SMART gathering after, remapped-sector check. Options are read
    // now; later changes to them do not reach the tree.
    static std::unique_ptr<CompositeAction> Build(device_ptr_t device, const Options& options);
    // SMART gathering around one self-test of the given type.
    static std::unique_ptr<CompositeAction> BuildSelfTest(device_ptr_t device, const Options& options,
                                                          Common::DataStructs::SelfTestType type);

    ActionBuilder& AddPreflightCheck(const Options& options, std::int32_t checkLevel);
    // Only Short, Extended and Conveyance add a test.
    ActionBuilder& AddSelfTest(Common::DataStructs::SelfTestType type, bool captive);
    // pre: before the erasure (the pre- limits), else after it (the post- limits).
    ActionBuilder& AddSmartGather(bool pre);
    ActionBuilder& AddEncryptionKeyReset();
    // The pass of the post-overwrite-pass option; nothing for "user" or a text that is
    // neither a pattern name nor hexadecimal.
    ActionBuilder& AddPostOverwritePass();
    // The passes of every step of the standard, with the verifications they need.
    ActionBuilder& AddErasurePattern(const Common::ErasureStandard& standard);
    // One NIST or IEEE purge: the permitted firmware erase checked on verifyMap, with a
    // verified zero overwrite as fall-back; two verified overwrites (00h, FFh) on
    // devices that take no firmware command here (MMC, USB).
    ActionBuilder& AddDynamicErasure(std::shared_ptr<SectorMap> writeMap, std::shared_ptr<SectorMap> verifyMap);

    // One overwrite of map (a firmware erase first when allowed and the pattern is zeros),
    // with a trim after it on MMC devices.
    std::unique_ptr<IAction> CreateOverwritePass(std::shared_ptr<SectorMap> map, std::shared_ptr<IBuffer> buffer,
                                                 bool allowFirmware);
    // An overwrite of writeMap followed by a verification of verifyMap, with the same
    // firmware and trim additions as a single pass.
    std::unique_ptr<IAction> CreateOverwriteActions(std::shared_ptr<SectorMap> writeMap,
                                                    std::shared_ptr<SectorMap> verifyMap,
                                                    std::shared_ptr<IBuffer> buffer, bool allowFirmware);
    // Random overwrite of preMap, the firmware erase, check of postMap, and with verify a
    // verification of postMap against what the drive holds.
    std::unique_ptr<CompositeAction> CreateFirmwareActions(const FirmwareMethodSelection& methods,
                                                           std::shared_ptr<SectorMap> preMap,
                                                           std::shared_ptr<SectorMap> postMap, bool verify);
    std::unique_ptr<IAction> CreateVerify(std::shared_ptr<SectorMap> map, std::shared_ptr<IBuffer> buffer);

    // The firmware switches, narrowed for the NIST purge standard.
    FirmwareMethodSelection GetAllowedFirmwareMethods() const;
    // Leaves out the methods that leave noise (a new media key) where the drive has another
    // of the selection that leaves a pattern, for a firmware step a pattern check follows.
    void KeepMethodsThatLeaveAPattern(FirmwareMethodSelection& methods) const;
    // The sampling percentage of a sampled map: the erasure-verification-percent option
    // (at least 1) when set, else the step's own, never above 100.
    double GetVerificationPercent(double percent) const;

    struct Cooling {
        bool overwrite = false;
        bool verify = false;
    };
    Cooling GetDeviceCooling() const;
    // max-device-errors, -1 (no limit) when absent.
    std::int32_t GetMaxDeviceErrors() const;

    // kind 1: one byte a repeating byte, more a repeating sequence, none nothing; kind 2 a
    // repeating sequence (empty: learnt from the drive); kind 3 verifiable random data
    // unless solid-random asks for one byte and force is false; kind 4 the BSI stream.
    std::shared_ptr<IBuffer> CreateBuffer(std::int32_t kind, const std::vector<std::uint8_t>& bytes, bool force) const;
    // A single repeated 00h.
    static bool IsZeroPattern(const std::shared_ptr<IBuffer>& buffer);

    // Sector maps over the whole device.
    std::shared_ptr<SectorMap> MakeFullMap() const;
    std::shared_ptr<SectorMap> MakeBoundaryMap() const;
    std::shared_ptr<SectorMap> MakeSampledMap(double percent) const;

    const std::vector<std::unique_ptr<IAction>>& GetActions() const { return m_actions; }
    const std::shared_ptr<IBuffer>& GetZeroPattern() const { return m_zeroPattern; }
    const std::shared_ptr<IBuffer>& GetOnesPattern() const { return m_onesPattern; }
    const std::shared_ptr<IBuffer>& GetRandomPattern() const { return m_randomPattern; }
    const std::shared_ptr<IBuffer>& GetCheckPattern() const { return m_checkPattern; }

    // Moves the list into one group; the builder is empty afterwards.
    std::unique_ptr<CompositeAction> TakeSequence();

private:
    bool GetOptionBool(const char* name) const;
    std::int32_t CommandSet() const;
    bool IsMmc() const;
    std::unique_ptr<SectorMap> NewMap() const;

    device_ptr_t m_device;
    const Options* m_options;
    std::vector<std::unique_ptr<IAction>> m_actions;
    std::shared_ptr<IBuffer> m_zeroPattern;
    std::shared_ptr<IBuffer> m_onesPattern;
    std::shared_ptr<IBuffer> m_randomPattern;
    std::shared_ptr<IBuffer> m_checkPattern;
    // The option names the NIST purge standard; read once, as resolving it may log.
    bool m_nistPurge = false;
    // The check after the firmware erase made last (owned by the sequence being built).
    PostFirmware* m_lastPostFirmware = nullptr;
};
