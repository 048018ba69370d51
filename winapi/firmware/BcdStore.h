#pragma once

#include <QString>

#include <cstdint>

namespace winapi::firmware {

// A boot configuration store in the stand-in's one form: a registry hive (written with
// hivex) with Objects\{id}\Description\Type and Objects\{id}\Elements\<element>\Element,
// as the boot manager reads it.
class BcdStore {
public:
    static constexpr const char* BootManagerId = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
    static constexpr std::uint32_t BootManagerType = 0x10100002;
    static constexpr const char* ApplicationPathElement = "12000002";
    static constexpr const char* DefaultObjectElement = "23000003";

    // Writes a new store at path (a native path) with the boot manager and one Windows
    // loader whose application path is loaderPath. False when the file cannot be written.
    static bool WriteDefault(const QString& path, const QString& loaderPath, const QString& description);
};

} // namespace winapi::firmware
