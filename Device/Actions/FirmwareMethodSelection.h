#pragma once

#include "Device/Standards/FirmwareEraseType.h"
#include "common/Options/FirmwareMethodOptions.h"

#include <array>
#include <cstddef>
#include <cstdint>

class Options;

// Which firmware erase methods an erasure may use: one switch per method, each set by
// its option.
class FirmwareMethodSelection {
public:
    static constexpr std::size_t Count = Common::OptionNames::FirmwareMethodCount;

    struct Method {
        const char* option;
        FirmwareEraseType type;
        // Shown as the action's State while the method runs.
        std::uint32_t state;
        // Status code of the finding a failed attempt leaves; 0 for none.
        std::int32_t failureCode;
    };

    // The table of the methods in the order they are tried, indexed as the switches.
    static const std::array<Method, Count>& Methods();
    static const Method& Describe(FirmwareEraseType type);

    // Every switch read from its option.
    static FirmwareMethodSelection FromOptions(const Options& options);

    bool Allows(FirmwareEraseType type) const;
    void Set(FirmwareEraseType type, bool allowed);
    bool Any() const;

    bool operator==(const FirmwareMethodSelection&) const = default;

private:
    static std::size_t IndexOf(FirmwareEraseType type);

    std::array<bool, Count> m_allowed {};
};
