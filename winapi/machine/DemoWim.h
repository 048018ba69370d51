#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace winapi {

// How the demo machine makes its WIM files: a Windows-like tree written into a temporary
// folder (files, registry hives made with hivex), captured with wimlib as one image with
// the properties Windows gives it.
class DemoWim {
public:
    // A WIM image property by its wimlib name ("WINDOWS/ARCH", "DESCRIPTION", ...).
    using Property = std::pair<const char*, QByteArray>;
    // A registry value below a hive's root: the key's path, the value's name and its text
    // (REG_SZ).
    struct HiveText {
        const char* key;
        const char* name;
        const char* text;
    };

    // Writes the file, making its folders.
    static bool WriteFile(const QString& path, const QByteArray& content);
    // Writes a hive holding the keys and text values (an empty hive when there are none).
    static bool WriteHive(const QString& path, const std::vector<HiveText>& values);
    // Makes the keys of the paths below the hive's root that it lacks; the file is written
    // only when one was missing.
    static bool AddKeys(const QString& hivePath, const QStringList& keys);

    // Captures the folder as the WIM file's only image, named name, with the properties; a
    // boot image when bootable. The file is complete or not there.
    static bool Capture(const QString& tree, const QString& path, const QByteArray& name,
                        const std::vector<Property>& properties, bool bootable);
};

} // namespace winapi
