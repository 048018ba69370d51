#pragma once

#include <string>

namespace Reporting::Generators::Visual {

enum VisualLoggingFormat : int {
    NoVisualFormat = 0,
    Pdf = 1,
};

// How the visual report is made; filled by the Controller from the option set.
struct VisualReportOptions {
    // The language-id option; 4 writes the Japanese fonts and text.
    int language = 0;
    // A VisualLoggingFormat; only Pdf makes a document.
    int format = NoVisualFormat;
    bool includeHardware = true;
    // The further devices and the BIOS in the hardware section.
    bool includeExtendedHardware = true;
    bool signatureLine = false;
    // report-reallocated-sectors; negative switches the remapped-sector item off.
    int remappedSectorThreshold = -1;
    // dco-lock-warning-level, carried for the Controller; no section reads it.
    std::string dcoLockWarningLevel;
};

} // namespace Reporting::Generators::Visual
