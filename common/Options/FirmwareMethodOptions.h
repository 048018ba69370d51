#pragma once

#include "common/Options/OptionNames.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace Common::OptionNames {

// The options that allow each firmware erase method, one per method, in the order the
// usage statistics of an erasure send them. Whoever handles all of them iterates this
// list; a table that keeps them in an order of its own beside data of its own (the trying
// order, the settings page) checks with IsOrderOfFirmwareMethods at compile time that it
// names each one exactly once, so a method added here cannot be missed there.
inline constexpr std::array<const char*, 13> FirmwareMethods { {
    UseSanitizeDeviceBlockErase,
    UseSanitizeDeviceCryptoScramble,
    UseSanitizeDeviceOverwrite,
    UseSecureErase,
    UseEnhancedSecureErase,
    UseTcgBlockErase,
    UseTcgCryptoErase,
    UseTcgOverwrite,
    UseTcgResetWritePointers,
    UseTcgUnmap,
    UseNvmeFormatUserDataErase,
    UseNvmeFormatCryptoErase,
    UseScsiFormatUnit,
} };

inline constexpr std::size_t FirmwareMethodCount = FirmwareMethods.size();

// Whether a table names every option of FirmwareMethods exactly once; option picks the
// name out of a row.
template <class Row, class Name>
constexpr bool IsOrderOfFirmwareMethods(const std::array<Row, FirmwareMethodCount>& rows, Name Row::*option)
{
    for (const char* method : FirmwareMethods) {
        std::size_t seen = 0;
        for (const Row& row : rows)
            if (std::string_view(row.*option) == std::string_view(method))
                ++seen;
        if (seen != 1)
            return false;
    }
    return true;
}

constexpr bool IsOrderOfFirmwareMethods(const std::array<const char*, FirmwareMethodCount>& order)
{
    struct Row {
        const char* name;
    };
    std::array<Row, FirmwareMethodCount> rows {};
    for (std::size_t i = 0; i < order.size(); ++i)
        rows[i].name = order[i];
    return IsOrderOfFirmwareMethods(rows, &Row::name);
}

} // namespace Common::OptionNames
