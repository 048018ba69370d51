#include "winapi/debug/ElfSymbols.h"

#ifndef _WIN32

#include <QFile>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <link.h>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace winapi {

namespace {

struct FunctionEntry {
    std::uint64_t start;
    std::uint64_t size;
    std::string name;
};

struct ModuleTable {
    std::vector<FunctionEntry> functions; // sorted by start
};

struct ModuleHit {
    std::uint64_t address;
    std::uint64_t bias = 0;
    std::string path;
    bool found = false;
};

int FindContainingModule(dl_phdr_info* info, size_t, void* data)
{
    auto* hit = static_cast<ModuleHit*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const std::uint64_t start = info->dlpi_addr + header.p_vaddr;
        if (hit->address >= start && hit->address < start + header.p_memsz) {
            hit->bias = info->dlpi_addr;
            hit->path = info->dlpi_name;
            hit->found = true;
            return 1;
        }
    }
    return 0;
}

template <class T>
bool ReadAt(const QByteArray& file, std::uint64_t offset, T& out)
{
    // A null array has no bytes of its own to point at.
    if (file.isNull() || offset > std::uint64_t(file.size()) || sizeof(T) > std::uint64_t(file.size()) - offset)
        return false;
    std::memcpy(&out, file.constData() + offset, sizeof(T));
    return true;
}

// Reads the function symbols of a 64-bit ELF file's .symtab; every offset and size
// taken from the file is checked against the file's length.
ModuleTable LoadTable(const std::string& path)
{
    ModuleTable table;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QByteArray bytes = file.readAll();
    Elf64_Ehdr header {};
    if (!ReadAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return table;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!ReadAt(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i]))
            return table;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size()
            || section.sh_entsize != sizeof(Elf64_Sym))
            continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (strings.sh_offset > std::uint64_t(bytes.size())
            || strings.sh_size > std::uint64_t(bytes.size()) - strings.sh_offset)
            continue;
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol {};
            if (!ReadAt(bytes, section.sh_offset + at, symbol))
                break;
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_name >= strings.sh_size)
                continue;
            const char* name = bytes.constData() + strings.sh_offset + symbol.st_name;
            const std::size_t room = strings.sh_size - symbol.st_name;
            table.functions.push_back(
                FunctionEntry { symbol.st_value, symbol.st_size, std::string(name, strnlen(name, room)) });
        }
    }
    std::sort(table.functions.begin(), table.functions.end(), [](const auto& a, const auto& b) {
        return a.start < b.start;
    });
    return table;
}

std::mutex tablesLock;
std::map<std::string, ModuleTable>& Tables()
{
    static std::map<std::string, ModuleTable> tables;
    return tables;
}

std::string ExecutablePath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

} // namespace

bool ElfSymbols::Find(std::uint64_t address, Symbol& symbol)
{
    ModuleHit hit { address, 0, {}, false };
    dl_iterate_phdr(FindContainingModule, &hit);
    if (!hit.found)
        return false;
    const std::string path = hit.path.empty() ? ExecutablePath() : hit.path;
    if (path.empty())
        return false;

    // A crash on a thread that holds the lock must not hang the crash report.
    std::unique_lock<std::mutex> lock(tablesLock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    auto it = Tables().find(path);
    if (it == Tables().end())
        it = Tables().emplace(path, LoadTable(path)).first;
    const std::vector<FunctionEntry>& functions = it->second.functions;
    const std::uint64_t offset = address - hit.bias;
    auto after = std::upper_bound(functions.begin(), functions.end(), offset,
                                  [](std::uint64_t value, const FunctionEntry& entry) {
                                      return value < entry.start;
                                  });
    if (after == functions.begin())
        return false;
    const FunctionEntry& entry = *std::prev(after);
    if (offset >= entry.start + std::max<std::uint64_t>(entry.size, 1))
        return false;
    symbol.name = entry.name;
    symbol.address = entry.start + hit.bias;
    return true;
}

} // namespace winapi

#endif
