#include "winapi/resources/Resources.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/PathMap.h"

#include <QString>

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string SectionPrefix = ".rsrc.";

struct ResourceKey {
    WORD type = 0;
    WORD id = 0;
    bool operator<(const ResourceKey& other) const { return type != other.type ? type < other.type : id < other.id; }
};

std::string SectionName(ResourceKey key)
{
    return SectionPrefix + std::to_string(key.type) + '.' + std::to_string(key.id);
}

// The type and id of a resource section's name, or none for any other section.
std::optional<ResourceKey> KeyOfSection(const std::string& name)
{
    if (name.compare(0, SectionPrefix.size(), SectionPrefix) != 0)
        return std::nullopt;
    const std::string rest = name.substr(SectionPrefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size())
        return std::nullopt;
    const auto number = [](const std::string& digits) -> std::optional<WORD> {
        if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const unsigned long value = std::stoul(digits);
        return value <= 0xFFFF ? std::optional<WORD>(WORD(value)) : std::nullopt;
    };
    const auto type = number(rest.substr(0, dot));
    const auto id = number(rest.substr(dot + 1));
    if (!type || !id)
        return std::nullopt;
    return ResourceKey { *type, *id };
}

// The section table of an ELF64 little-endian image, every field checked against the
// image's size before it is used.
struct ElfLayout {
    Elf64_Ehdr header {};
    std::vector<Elf64_Shdr> sections;
    std::vector<std::string> names;
};

bool FitsIn(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

std::optional<ElfLayout> ReadLayout(const unsigned char* data, std::uint64_t size)
{
    ElfLayout layout;
    if (size < sizeof(Elf64_Ehdr))
        return std::nullopt;
    std::memcpy(&layout.header, data, sizeof(Elf64_Ehdr));
    const Elf64_Ehdr& header = layout.header;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0
        || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    if (!FitsIn(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr), size))
        return std::nullopt;
    layout.sections.resize(header.e_shnum);
    std::memcpy(layout.sections.data(), data + header.e_shoff, std::size_t(header.e_shnum) * sizeof(Elf64_Shdr));
    const Elf64_Shdr& strings = layout.sections[header.e_shstrndx];
    if (strings.sh_type != SHT_STRTAB || !FitsIn(strings.sh_offset, strings.sh_size, size))
        return std::nullopt;
    const char* table = reinterpret_cast<const char*>(data + strings.sh_offset);
    for (const Elf64_Shdr& section : layout.sections) {
        if (section.sh_name >= strings.sh_size)
            return std::nullopt;
        const std::size_t room = std::size_t(strings.sh_size - section.sh_name);
        const std::size_t length = strnlen(table + section.sh_name, room);
        if (length == room)
            return std::nullopt;
        layout.names.emplace_back(table + section.sh_name, length);
        if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL
            && !FitsIn(section.sh_offset, section.sh_size, size))
            return std::nullopt;
    }
    return layout;
}

struct Resource {
    const unsigned char* bytes = nullptr;
    DWORD size = 0;
};

// The running executable, mapped once; its resources never change while it runs.
struct SelfImage {
    DWORD error = ERROR_SUCCESS;
    std::map<ResourceKey, Resource> resources;
};

const SelfImage& TheSelfImage()
{
    static const SelfImage* image = [] {
        auto* self = new SelfImage;
        const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size <= 0) {
            if (fd >= 0)
                ::close(fd);
            self->error = ERROR_BAD_EXE_FORMAT;
            return self;
        }
        void* mapped = ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED) {
            self->error = ERROR_NOT_ENOUGH_MEMORY;
            return self;
        }
        const auto* data = static_cast<const unsigned char*>(mapped);
        const auto layout = ReadLayout(data, std::uint64_t(status.st_size));
        if (!layout) {
            self->error = ERROR_BAD_EXE_FORMAT;
            return self;
        }
        for (std::size_t i = 0; i < layout->sections.size(); ++i) {
            const Elf64_Shdr& section = layout->sections[i];
            const auto key = KeyOfSection(layout->names[i]);
            if (!key || section.sh_type == SHT_NULL || section.sh_type == SHT_NOBITS || section.sh_size > 0xFFFFFFFFu)
                continue;
            self->resources[*key] = Resource { data + section.sh_offset, DWORD(section.sh_size) };
        }
        return self;
    }();
    return *image;
}

std::optional<WORD> NumberOf(LPCWSTR resourceName)
{
    if (!resourceName || !IS_INTRESOURCE(resourceName))
        return std::nullopt;
    return WORD(reinterpret_cast<ULONG_PTR>(resourceName));
}

const Resource* FindSelfResource(HRSRC handle)
{
    for (const auto& entry : TheSelfImage().resources) {
        if (reinterpret_cast<HRSRC>(const_cast<Resource*>(&entry.second)) == handle)
            return &entry.second;
    }
    return nullptr;
}

class ResourceUpdate : public winapi::HandleObject {
public:
    std::string path;
    std::map<ResourceKey, std::vector<unsigned char>> changes;
};

bool ReadWholeFile(int fd, std::vector<unsigned char>& bytes)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    bytes.resize(std::size_t(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t length, off_t at)
{
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, data, length, at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        length -= std::size_t(put);
        at += put;
    }
    return true;
}

DWORD WriteError(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

void AppendAligned(std::vector<unsigned char>& tail, std::uint64_t base, std::uint64_t alignment)
{
    while ((base + tail.size()) % alignment != 0)
        tail.push_back(0);
}

// Writes the update: the new bytes, string table and section-header table after the
// file's end, then the ELF header that points at them. A failure before the header is
// written truncates the file back, so it stays the image it was.
BOOL WriteUpdate(const ResourceUpdate& update)
{
    const int fd = ::open(update.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<unsigned char> image;
    if (!ReadWholeFile(fd, image)) {
        ::close(fd);
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    auto layout = ReadLayout(image.data(), image.size());
    if (!layout) {
        ::close(fd);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
    const std::uint64_t oldSize = image.size();
    std::vector<unsigned char> tail;
    Elf64_Shdr& strings = layout->sections[layout->header.e_shstrndx];
    std::vector<unsigned char> stringTable(image.begin() + std::ptrdiff_t(strings.sh_offset),
                                           image.begin() + std::ptrdiff_t(strings.sh_offset + strings.sh_size));
    bool stringsGrew = false;
    for (const auto& [key, bytes] : update.changes) {
        AppendAligned(tail, oldSize, 16);
        const std::uint64_t offset = oldSize + tail.size();
        tail.insert(tail.end(), bytes.begin(), bytes.end());
        const std::string name = SectionName(key);
        Elf64_Shdr* section = nullptr;
        for (std::size_t i = 0; i < layout->names.size(); ++i) {
            if (layout->names[i] == name)
                section = &layout->sections[i];
        }
        if (!section) {
            Elf64_Shdr added {};
            added.sh_name = Elf64_Word(stringTable.size());
            stringTable.insert(stringTable.end(), name.begin(), name.end());
            stringTable.push_back(0);
            stringsGrew = true;
            layout->sections.push_back(added);
            layout->names.push_back(name);
            section = &layout->sections.back();
        }
        section->sh_type = SHT_PROGBITS;
        section->sh_flags = 0;
        section->sh_addr = 0;
        section->sh_offset = offset;
        section->sh_size = bytes.size();
        section->sh_addralign = 1;
        section->sh_entsize = 0;
    }
    if (stringsGrew) {
        Elf64_Shdr& table = layout->sections[layout->header.e_shstrndx];
        table.sh_offset = oldSize + tail.size();
        table.sh_size = stringTable.size();
        tail.insert(tail.end(), stringTable.begin(), stringTable.end());
    }
    if (layout->sections.size() >= SHN_LORESERVE) {
        ::close(fd);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return FALSE;
    }
    AppendAligned(tail, oldSize, 8);
    Elf64_Ehdr header = layout->header;
    header.e_shoff = oldSize + tail.size();
    header.e_shnum = Elf64_Half(layout->sections.size());
    const auto* table = reinterpret_cast<const unsigned char*>(layout->sections.data());
    tail.insert(tail.end(), table, table + layout->sections.size() * sizeof(Elf64_Shdr));

    if (!WriteAll(fd, tail.data(), tail.size(), off_t(oldSize))) {
        const int error = errno;
        if (::ftruncate(fd, off_t(oldSize)) != 0) {
            // The image is still whole: only bytes past its old end were written.
        }
        ::close(fd);
        SetLastError(WriteError(error));
        return FALSE;
    }
    if (!WriteAll(fd, reinterpret_cast<const unsigned char*>(&header), sizeof header, 0) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        SetLastError(WriteError(error));
        return FALSE;
    }
    if (::close(fd) != 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}

} // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const auto typeNumber = NumberOf(type);
    const auto id = NumberOf(name);
    if (!typeNumber || !id) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SelfImage& image = TheSelfImage();
    if (image.error != ERROR_SUCCESS) {
        SetLastError(image.error);
        return nullptr;
    }
    bool typeSeen = false;
    for (const auto& [key, resource] : image.resources) {
        if (key.type != *typeNumber)
            continue;
        typeSeen = true;
        if (key.id == *id)
            return reinterpret_cast<HRSRC>(const_cast<Resource*>(&resource));
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC handle)
{
    const Resource* resource = FindSelfResource(handle);
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return resource->size;
}

HGLOBAL LoadResource(HMODULE, HRSRC handle)
{
    const Resource* resource = FindSelfResource(handle);
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(resource->bytes);
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

HANDLE BeginUpdateResourceW(LPCWSTR fileName, BOOL deleteExistingResources)
{
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // No caller starts from an image without resources; refused rather than half done.
    if (deleteExistingResources) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    auto update = std::make_shared<ResourceUpdate>();
    update->path = winapi::PathMap::NativePath(QString::fromWCharArray(fileName)).toStdString();
    const int fd = ::open(update->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::vector<unsigned char> image;
    const bool read = ReadWholeFile(fd, image);
    ::close(fd);
    if (!read || !ReadLayout(image.data(), image.size())) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    return winapi::HandleTable::Add(update);
}

BOOL UpdateResourceW(HANDLE handle, LPCWSTR type, LPCWSTR name, WORD, LPVOID data, DWORD size)
{
    const auto update = winapi::HandleTable::Get<ResourceUpdate>(handle);
    if (!update) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto typeNumber = NumberOf(type);
    const auto id = NumberOf(name);
    if (!typeNumber || !id || (!data && size > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    update->changes[ResourceKey { *typeNumber, *id }].assign(bytes, bytes + size);
    return TRUE;
}

BOOL EndUpdateResourceW(HANDLE handle, BOOL discard)
{
    const auto update = winapi::HandleTable::Get<ResourceUpdate>(handle);
    if (!update) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    winapi::HandleTable::Remove(handle);
    if (discard)
        return TRUE;
    return WriteUpdate(*update);
}

#endif
