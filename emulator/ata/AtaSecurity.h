#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace emu {

// The ATA Security feature set state machine (ACS-4 4.18): disabled, enabled and
// locked or unlocked, frozen, with the user and master passwords and the attempt counter.
class AtaSecurity {
public:
    enum class Outcome { Ok, Abort };
    using Password = std::array<uint8_t, 32>;

    struct Config {
        bool supported = false;
        bool enhancedErase = false;
        uint16_t masterPasswordId = 0xFFFE;
    };

    AtaSecurity() = default;
    explicit AtaSecurity(Config config);

    // The 512-byte parameter block of SET PASSWORD, UNLOCK, ERASE UNIT, DISABLE PASSWORD.
    struct Block {
        bool master = false;
        bool maximumLevel = false; // SET PASSWORD, user: master password capability
        bool enhanced = false;     // ERASE UNIT
        Password password {};
        uint16_t masterId = 0; // SET PASSWORD, master
        static Block Parse(std::span<const uint8_t> block);
    };

    Outcome SetPassword(const Block& block);
    Outcome Unlock(const Block& block);
    Outcome DisablePassword(const Block& block);
    Outcome ErasePrepare();
    // Checks whether ERASE UNIT may run now; on Ok the caller erases and then calls EraseDone().
    Outcome CheckEraseUnit(const Block& block);
    void EraseDone();
    Outcome FreezeLock();
    // Every command other than ERASE PREPARE ends the prepared state.
    void OnOtherCommand() { prepared_ = false; }

    // Power-on: locks when enabled, thaws, resets the counter. `frozenAtPowerOn` models
    // a host that freezes the drive during start-up.
    void OnPowerCycle(bool frozenAtPowerOn);
    // Hardware reset: locks when enabled; the frozen state survives only with
    // software settings preservation enabled.
    void OnHardReset(bool settingsPreserved);
    // A locked drive cannot be frozen (there is no frozen locked state).
    void SetFrozen(bool frozen) { frozen_ = supported() && frozen && !locked_; }

    bool supported() const { return config_.supported; }
    bool Enabled() const { return enabled_; }
    bool Locked() const { return locked_; }
    bool Frozen() const { return frozen_; }
    bool Expired() const { return attempts_ == 0; }
    bool MaximumLevel() const { return maximum_; }
    uint16_t MasterPasswordId() const { return masterId_; }
    // IDENTIFY DEVICE word 128.
    uint16_t Word128() const;

    static constexpr int kAttempts = 5;

private:
    bool FailAttempt();
    bool MatchesForAccess(const Block& block) const;

    Config config_;
    bool enabled_ = false;
    bool locked_ = false;
    bool frozen_ = false;
    bool maximum_ = false;
    bool prepared_ = false;
    int attempts_ = kAttempts;
    Password user_ {};
    Password master_ {};
    uint16_t masterId_ = 0xFFFE;
};

} // namespace emu
