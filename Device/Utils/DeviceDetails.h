#pragma once

#include "datastructs/StorageDeviceQuirk.h"

#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The per-drive override records: the user's device-details.json, then the built-in list.
// Built once per process and read-only afterwards (but for the atomic mark of a pattern that
// ran past its bound), so lookups need no lock.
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
    // Reads a file or a ":/" resource and parses it; false only when it does not open (a
    // file only when it is a regular one, so a FIFO is never waited on).
    bool Load(const std::string& path);
    // The user's device-details.json: the first copy in the search folders that may decide
    // what the program does (in a folder of this user's own that no one else may write,
    // this user's own file); each one passed over is logged with why. False when none.
    bool LoadUsersFile();

    const std::vector<Common::DataStructs::StorageDeviceQuirk>& Quirks() const { return m_quirks; }

    // One compiled pattern of a record, anchored at both ends and bounded in its steps.
    struct Pattern {
        std::string text;
        QRegularExpression expression;
        // Set once the pattern ran past its bound: it is said once and not tried again.
        std::shared_ptr<std::atomic<bool>> ranAway;
    };

private:
    // The text read from fd (closed here), parsed.
    void ParseFile(int fd, const std::string& path);

    std::vector<Common::DataStructs::StorageDeviceQuirk> m_quirks;
    // Each record's patterns, compiled once; same order as m_quirks.
    struct Patterns {
        Pattern model;
        Pattern firmware;
    };
    std::vector<Patterns> m_patterns;
};
