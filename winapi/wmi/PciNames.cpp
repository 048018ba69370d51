#include "winapi/wmi/PciNames.h"

#ifndef _WIN32

#include <QFile>

#include <map>
#include <utility>

namespace winapi::wmi {

namespace {

struct Tables {
    std::map<std::uint16_t, std::string> vendors;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::string> devices;
};

bool HexWord(const QByteArray& text, std::uint16_t* value)
{
    if (text.size() != 4)
        return false;
    bool ok = false;
    const uint number = text.toUInt(&ok, 16);
    *value = static_cast<std::uint16_t>(number);
    return ok;
}

// Vendor lines start in column 0, device lines with one tab, subsystem lines with two;
// the class section at the end ("C xx") holds no vendors.
Tables Load()
{
    Tables tables;
    for (const char* path : { "/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        std::uint16_t vendor = 0;
        bool inVendor = false;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& raw : lines) {
            if (raw.isEmpty() || raw.startsWith('#'))
                continue;
            if (raw.startsWith("C ")) {
                inVendor = false;
                break;
            }
            if (raw.startsWith("\t\t"))
                continue;
            if (raw.startsWith('\t')) {
                std::uint16_t device = 0;
                if (inVendor && HexWord(raw.mid(1, 4), &device))
                    tables.devices[{ vendor, device }] = raw.mid(5).trimmed().toStdString();
                continue;
            }
            inVendor = HexWord(raw.left(4), &vendor);
            if (inVendor)
                tables.vendors[vendor] = raw.mid(4).trimmed().toStdString();
        }
        break;
    }
    return tables;
}

const Tables& TheTables()
{
    static const Tables tables = Load();
    return tables;
}

} // namespace

std::string PciNames::Vendor(std::uint16_t vendor)
{
    const auto& vendors = TheTables().vendors;
    const auto it = vendors.find(vendor);
    return it == vendors.end() ? std::string() : it->second;
}

std::string PciNames::Device(std::uint16_t vendor, std::uint16_t device)
{
    const auto& devices = TheTables().devices;
    const auto it = devices.find({ vendor, device });
    return it == devices.end() ? std::string() : it->second;
}

} // namespace winapi::wmi

#endif
