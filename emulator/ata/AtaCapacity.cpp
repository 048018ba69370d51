#include "emulator/ata/AtaCapacity.h"

#include <algorithm>

namespace emu {

AtaCapacity::AtaCapacity(uint64_t native, std::optional<uint64_t> dco, std::optional<uint64_t> accessible)
    : native_(native)
{
    dco_ = std::clamp<uint64_t>(dco.value_or(native), 1, native);
    accessible_ = std::clamp<uint64_t>(accessible.value_or(dco_), 1, dco_);
}

uint64_t AtaCapacity::ReadNativeMax()
{
    nativeMaxRead_ = true;
    return dco_ - 1;
}

AtaCapacity::Outcome AtaCapacity::SetMax(uint64_t maxLba, bool keep)
{
    const bool paired = nativeMaxRead_;
    nativeMaxRead_ = false;
    if (!paired)
        return Outcome::Abort;
    if (maxLba >= dco_)
        return Outcome::IdNotFound;
    if (keep) {
        accessible_ = maxLba + 1;
        volatile_.reset();
    } else {
        volatile_ = maxLba + 1;
    }
    return Outcome::Ok;
}

AtaCapacity::Outcome AtaCapacity::SetAccessibleMax(uint64_t maxLba)
{
    if (amaxFrozen_)
        return Outcome::Abort;
    if (maxLba >= dco_)
        return Outcome::IdNotFound;
    accessible_ = maxLba + 1;
    volatile_.reset();
    return Outcome::Ok;
}

AtaCapacity::Outcome AtaCapacity::FreezeAccessibleMax()
{
    amaxFrozen_ = true;
    return Outcome::Ok;
}

// The overlay may not move while a host protected area hides part of it (ACS-3 DCO).
AtaCapacity::Outcome AtaCapacity::DcoRestore()
{
    if (dcoFrozen_ || HasHiddenArea())
        return Outcome::Abort;
    dco_ = native_;
    accessible_ = native_;
    return Outcome::Ok;
}

AtaCapacity::Outcome AtaCapacity::DcoSet(uint64_t maxLba)
{
    if (dcoFrozen_ || HasHiddenArea() || maxLba >= native_)
        return Outcome::Abort;
    dco_ = maxLba + 1;
    accessible_ = dco_;
    return Outcome::Ok;
}

AtaCapacity::Outcome AtaCapacity::DcoFreeze()
{
    dcoFrozen_ = true;
    return Outcome::Ok;
}

void AtaCapacity::OnReset(bool powerOn)
{
    volatile_.reset();
    nativeMaxRead_ = false;
    if (powerOn) {
        amaxFrozen_ = false;
        dcoFrozen_ = false;
    }
}

void AtaCapacity::Rebase(uint64_t native)
{
    native_ = std::max<uint64_t>(native, 1);
    dco_ = native_;
    accessible_ = native_;
    volatile_.reset();
}

void AtaCapacity::ReturnTo(std::optional<uint64_t> dco, std::optional<uint64_t> accessible)
{
    dco_ = std::clamp<uint64_t>(dco.value_or(native_), 1, native_);
    accessible_ = std::clamp<uint64_t>(accessible.value_or(dco_), 1, dco_);
    volatile_.reset();
}

void AtaCapacity::Restore(uint64_t dco, uint64_t accessible)
{
    dco_ = std::clamp<uint64_t>(dco, 1, native_);
    accessible_ = std::clamp<uint64_t>(accessible, 1, dco_);
    volatile_.reset();
}

} // namespace emu
