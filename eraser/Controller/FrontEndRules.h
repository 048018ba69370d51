#pragma once

#include "datastructs/Enumerations.h"

#include <cstdint>
#include <string>

class Options;
namespace Common::DataStructs {
class StorageDevice;
}

// The rules both front ends apply to what they show, in one place: they adapt their
// widgets, the rules decide.
class FrontEndRules {
public:
    // A drive is selected at first when the `disk` option names it: "all", "-1" or empty
    // select every drive, else a comma-separated list of exact device paths.
    static bool IsPreselected(const Options& options, const std::string& devicePath);
    // Whether the user may cancel a running operation: never with `disable-cancel`; with
    // `enable-smart-test-captive-mode`, not while an ATA or SCSI drive runs a captive
    // self-test, which a cancel could not reach.
    static bool MayCancel(const Options& options, Common::DataStructs::CommandSet commandSet,
                          std::int32_t progressState);
    // The order drives are listed in, the same at every start whichever drive answered
    // first: by their number (\\.\PhysicalDriveN), as the reports number them, then by path.
    static bool ListsBefore(const Common::DataStructs::StorageDevice& a, const Common::DataStructs::StorageDevice& b);
    // The same order for device paths alone.
    static bool PathListsBefore(const std::string& a, const std::string& b);
};
