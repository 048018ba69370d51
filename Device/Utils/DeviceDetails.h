#pragma once

#include "datastructs/StorageDeviceQuirk.h"

#include <string>
#include <vector>

// The per-drive override records: the user's device-details.json, then the built-in list.
// Built once per process and read-only afterwards, so lookups need no lock.
class DeviceDetails {
public:
    // The process-wide list, loaded on first use.
    static const DeviceDetails& Instance();

    DeviceDetails() = default;

    // Copies the first record that matches the whole model text (and the whole firmware
    // text when the record names one) into quirk; false, quirk untouched, when none does.
    bool Find(const std::string& model, const std::string& firmware,
              Common::DataStructs::StorageDeviceQuirk& quirk) const;
    // Appends the records of one document; false, nothing added, when it does not parse.
    bool ParseJson(const std::string& text);
    // Reads a file or a ":/" resource and parses it; false only when it does not open.
    bool Load(const std::string& path);

    const std::vector<Common::DataStructs::StorageDeviceQuirk>& Quirks() const { return m_quirks; }

private:
    std::vector<Common::DataStructs::StorageDeviceQuirk> m_quirks;
};
