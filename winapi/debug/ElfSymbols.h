#pragma once

#ifndef _WIN32

#include <cstdint>
#include <string>

namespace winapi {

// Function names from the static symbol tables of the loaded modules, for addresses
// that the dynamic linker cannot name (functions a program does not export). The
// tables are read once per module and kept.
class ElfSymbols {
public:
    struct Symbol {
        std::string name;          // as stored, possibly mangled
        std::uint64_t address = 0; // run-time address of the function's start
    };

    // False when no module holds the address or its file has no matching entry.
    static bool Find(std::uint64_t address, Symbol& symbol);
};

} // namespace winapi

#endif
