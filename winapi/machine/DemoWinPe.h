#pragma once

#include <QString>

namespace winapi {

// What a computer that makes boot media has besides Windows: the deployment kit's WinPE
// add-on for amd64 (its WinPE image, an empty media folder that leaves the boot files to
// the computer's own, no optional components), and the machine's certificate stores in
// its registry. The WinPE image is a small WIM made with wimlib, carrying the two hives a
// medium builder edits (SOFTWARE, SYSTEM; empty hives made with hivex) and the files
// Windows PE starts from.
class DemoWinPe {
public:
    // The add-on's folder below the machine's drive C:, as the kit installs it.
    static const char* const AddOnFolder;
    // The registry key of the certificate stores, below HKLM\SOFTWARE.
    static const char* const CertificateStoresKey;

    // Makes whatever of the above the machine folder lacks; an image that exists is kept.
    // False (logged) when a part of it cannot be made.
    static bool Install(const QString& machineRoot);

    // Writes a WinPE image of the architecture ("9" amd64, "12" arm64, as WIM image
    // properties name them) to the path.
    static bool WriteImage(const QString& path, const QString& architecture);
};

} // namespace winapi
