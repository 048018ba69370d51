#pragma once

#include <cstdint>
#include <optional>

namespace emu {

// The ATA capacity chain: native maximum >= DCO maximum >= accessible maximum, where
// the accessible maximum is set by SET MAX ADDRESS (host protected area, ACS-3 and
// earlier) or SET ACCESSIBLE MAX ADDRESS (ACS-4). All values are sector counts.
class AtaCapacity {
public:
    enum class Outcome { Ok, Abort, IdNotFound };

    AtaCapacity() = default;
    AtaCapacity(uint64_t native, std::optional<uint64_t> dco, std::optional<uint64_t> accessible);

    uint64_t Native() const { return native_; }
    uint64_t DcoMaximum() const { return dco_; }
    uint64_t Accessible() const { return volatile_.value_or(accessible_); }
    // The accessible maximum that survives a power cycle (a volatile SET MAX does not).
    uint64_t KeptAccessible() const { return accessible_; }
    bool HasHiddenArea() const { return Accessible() < dco_; }

    // READ NATIVE MAX ADDRESS (EXT): the maximum LBA the host may set, that is the DCO one.
    uint64_t ReadNativeMax();
    // SET MAX ADDRESS (EXT); must come right after READ NATIVE MAX ADDRESS. `keep`
    // (COUNT bit 0, "value volatile" clear) makes the value survive resets.
    Outcome SetMax(uint64_t maxLba, bool keep);
    // GET NATIVE MAX ADDRESS EXT / SET ACCESSIBLE MAX ADDRESS EXT / FREEZE ACCESSIBLE MAX ADDRESS EXT.
    uint64_t GetNativeMaxAddress() const { return dco_ - 1; }
    Outcome SetAccessibleMax(uint64_t maxLba);
    Outcome FreezeAccessibleMax();
    // DEVICE CONFIGURATION RESTORE / SET / FREEZE LOCK.
    Outcome DcoRestore();
    Outcome DcoSet(uint64_t maxLba);
    Outcome DcoFreeze();
    bool DcoFrozen() const { return dcoFrozen_; }

    // Any command other than READ NATIVE MAX ADDRESS breaks the pair it must form with SET MAX.
    void OnOtherCommand() { nativeMaxRead_ = false; }
    // Power-on or hardware reset: volatile limits end; freezes end only at power-on.
    void OnReset(bool powerOn);
    // The native capacity changed (storage elements removed or restored): every limit
    // moves to the new native maximum.
    void Rebase(uint64_t native);
    // The overlay and the accessible maximum go back to the given ones (the factory's),
    // as on a drive whose hidden areas return by themselves; freezes stay as they are.
    void ReturnTo(std::optional<uint64_t> dco, std::optional<uint64_t> accessible);
    // The overlay and the accessible maximum the drive kept from its last power-on
    // (its non-volatile settings); values beyond the chain are brought within it.
    void Restore(uint64_t dco, uint64_t accessible);

private:
    uint64_t native_ = 0;
    uint64_t dco_ = 0;
    uint64_t accessible_ = 0;
    std::optional<uint64_t> volatile_;
    bool nativeMaxRead_ = false;
    bool amaxFrozen_ = false;
    bool dcoFrozen_ = false;
};

} // namespace emu
