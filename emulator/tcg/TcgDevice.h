#pragma once

#include "emulator/core/Medium.h"
#include "emulator/core/SecurityProtocolHandler.h"
#include "emulator/tcg/TcgConfig.h"
#include "emulator/tcg/TcgToken.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace emu::Tcg {

// Method status codes (Core 5.1.5).
namespace Status {
constexpr uint8_t Success = 0x00;
constexpr uint8_t NotAuthorized = 0x01;
constexpr uint8_t SpBusy = 0x03;
constexpr uint8_t NoSessionsAvailable = 0x07;
constexpr uint8_t InvalidParameter = 0x0C;
constexpr uint8_t Fail = 0x3F;
} // namespace Status

// Lifecycle states of an SP (Core 5.2.2.1.1, Opal 5.2).
constexpr uint8_t kManufacturedInactive = 8;
constexpr uint8_t kManufactured = 9;

// A TCG storage device (TPer) with an Admin SP and a Locking SP, as an Opal 1, Opal 2,
// Opal 2.02, Pyrite 2 or Enterprise drive implements them: Level 0 discovery, the session
// manager, the methods the host uses to take ownership, activate locking, lock ranges,
// erase bands and revert, and the locking of LBA ranges against host I/O. Reverting and
// erasing really make the data on the medium unreadable.
class TcgDevice : public SecurityProtocolHandler {
public:
    TcgDevice(Config config, std::shared_ptr<Medium> medium);

    // Protocol 1 only: ComID management (protocol 2) is not offered.
    std::vector<uint8_t> Protocols() const override { return { 0x01 }; }
    Result Receive(uint8_t protocol, uint16_t protocolSpecific, std::span<uint8_t> out, size_t& transferred) override;
    Result Send(uint8_t protocol, uint16_t protocolSpecific, std::span<const uint8_t> in) override;
    bool BlocksAccess(uint64_t lba, uint64_t count, bool write) const override;
    void OnPowerCycle() override;

    const Config& GetConfig() const { return config_; }
    std::vector<uint8_t> Level0Discovery() const;

private:
    struct Range {
        uint64_t start = 0;
        uint64_t length = 0;
        bool readLockEnabled = false;
        bool writeLockEnabled = false;
        bool readLocked = false;
        bool writeLocked = false;
        bool lockOnReset = true;
    };
    struct Session {
        uint32_t hostNumber = 0;
        uint32_t tperNumber = 0;
        uint64_t sp = 0;
        bool write = false;
        std::set<uint64_t> authorities;
    };
    // Kept salted and hashed, in memory and in the state file, never in clear.
    struct PinHash {
        QByteArray salt;
        QByteArray hash;
    };
    struct Reply {
        uint8_t status = Status::Success;
        Writer results; // the tokens inside the result list
        bool endSession = false;
    };

    void Factory();
    void SessionManagerCall(const std::vector<Value>& tokens);
    void SessionCall(const std::vector<Value>& tokens);
    Reply Dispatch(uint64_t object, uint64_t method, const std::vector<Value>& params);
    Reply Get(uint64_t object, const std::vector<Value>& params);
    Reply Set(uint64_t object, const std::vector<Value>& params);
    Reply Authenticate(const std::vector<Value>& params);
    Reply Activate(uint64_t object);
    Reply Revert(uint64_t object);
    Reply RevertSp(const std::vector<Value>& params);
    Reply GenKey(uint64_t object);
    Reply Erase(uint64_t object);

    bool CheckPin(uint64_t authority, const std::vector<uint8_t>& proof) const;
    void SetPin(uint64_t authority, const QByteArray& pin);
    bool PinIs(uint64_t authority, const QByteArray& pin) const;
    // The owner's settings survive the machine: they live beside the medium's image.
    void Load();
    void Save() const;
    bool Has(uint64_t authority) const;
    bool HasAny() const;
    bool OnLockingSp() const;
    std::optional<size_t> RangeIndex(uint64_t object) const;
    uint64_t LockingSpUid() const;
    bool LockingActive() const { return lockingSpState_ == kManufactured; }
    void EraseRange(size_t index);
    void EraseAll();
    void Respond(uint32_t tper, uint32_t host, std::vector<uint8_t> payload);

    Config config_;
    std::shared_ptr<Medium> medium_;
    QString statePath_;
    std::map<uint64_t, PinHash> pins_; // by authority UID
    uint8_t lockingSpState_ = kManufacturedInactive;
    std::vector<Range> ranges_; // [0] is the global range
    bool mbrEnable_ = false;
    bool mbrDone_ = false;
    uint8_t activeRemoval_ = 0;
    std::optional<Session> session_;
    uint32_t nextTperSession_ = 0x1001;
    std::vector<uint8_t> pending_;
};

} // namespace emu::Tcg
