#include "emulator/ata/AtaSecurity.h"

#include "emulator/ata/AtaBytes.h"

#include <algorithm>

namespace emu {

AtaSecurity::AtaSecurity(Config config)
    : config_(config)
    , masterId_(config.masterPasswordId)
{
}

AtaSecurity::Block AtaSecurity::Block::Parse(std::span<const uint8_t> block)
{
    Block parsed;
    if (block.size() < 512)
        return parsed;
    const uint16_t control = AtaBytes::GetWord(block, 0);
    parsed.master = (control & 0x0001) != 0;
    parsed.enhanced = (control & 0x0002) != 0;
    parsed.maximumLevel = (control & 0x0100) != 0;
    std::copy_n(block.begin() + 2, parsed.password.size(), parsed.password.begin());
    parsed.masterId = AtaBytes::GetWord(block, 17);
    return parsed;
}

bool AtaSecurity::FailAttempt()
{
    if (attempts_ > 0)
        --attempts_;
    return false;
}

// User password always; master password only at high security level.
bool AtaSecurity::MatchesForAccess(const Block& block) const
{
    if (block.master)
        return !maximum_ && block.password == master_;
    return block.password == user_;
}

AtaSecurity::Outcome AtaSecurity::SetPassword(const Block& block)
{
    if (!config_.supported || frozen_ || locked_)
        return Outcome::Abort;
    if (block.master) {
        master_ = block.password;
        if (block.masterId != 0x0000 && block.masterId != 0xFFFF)
            masterId_ = block.masterId;
        return Outcome::Ok;
    }
    user_ = block.password;
    maximum_ = block.maximumLevel;
    enabled_ = true;
    return Outcome::Ok;
}

AtaSecurity::Outcome AtaSecurity::Unlock(const Block& block)
{
    if (!config_.supported || frozen_ || !enabled_ || Expired())
        return Outcome::Abort;
    if (!MatchesForAccess(block)) {
        FailAttempt();
        return Outcome::Abort;
    }
    locked_ = false;
    attempts_ = kAttempts;
    return Outcome::Ok;
}

AtaSecurity::Outcome AtaSecurity::DisablePassword(const Block& block)
{
    if (!config_.supported || frozen_ || locked_ || !enabled_)
        return Outcome::Abort;
    if (!MatchesForAccess(block))
        return Outcome::Abort;
    enabled_ = false;
    maximum_ = false;
    user_.fill(0);
    return Outcome::Ok;
}

AtaSecurity::Outcome AtaSecurity::ErasePrepare()
{
    if (!config_.supported || frozen_)
        return Outcome::Abort;
    prepared_ = true;
    return Outcome::Ok;
}

AtaSecurity::Outcome AtaSecurity::CheckEraseUnit(const Block& block)
{
    const bool prepared = prepared_;
    prepared_ = false;
    if (!config_.supported || frozen_ || !prepared || Expired())
        return Outcome::Abort;
    if (block.enhanced && !config_.enhancedErase)
        return Outcome::Abort;
    // The master password erases at either level; without a user password it is the only one.
    const bool matches = block.master ? block.password == master_ : enabled_ && block.password == user_;
    if (!matches) {
        FailAttempt();
        return Outcome::Abort;
    }
    return Outcome::Ok;
}

void AtaSecurity::EraseDone()
{
    enabled_ = false;
    locked_ = false;
    maximum_ = false;
    user_.fill(0);
    attempts_ = kAttempts;
}

AtaSecurity::Outcome AtaSecurity::FreezeLock()
{
    if (!config_.supported || locked_)
        return Outcome::Abort;
    frozen_ = true;
    return Outcome::Ok;
}

void AtaSecurity::OnPowerCycle(bool frozenAtPowerOn)
{
    locked_ = enabled_;
    frozen_ = config_.supported && frozenAtPowerOn && !locked_;
    prepared_ = false;
    attempts_ = kAttempts;
}

void AtaSecurity::OnHardReset(bool settingsPreserved)
{
    locked_ = enabled_;
    if (!settingsPreserved)
        frozen_ = false;
    prepared_ = false;
}

uint16_t AtaSecurity::Word128() const
{
    if (!config_.supported)
        return 0;
    uint16_t word = 0x0001;
    if (enabled_)
        word |= 0x0002;
    if (locked_)
        word |= 0x0004;
    if (frozen_)
        word |= 0x0008;
    if (Expired())
        word |= 0x0010;
    if (config_.enhancedErase)
        word |= 0x0020;
    if (maximum_)
        word |= 0x0100;
    return word;
}

} // namespace emu
