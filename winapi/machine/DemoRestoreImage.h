#pragma once

#include <QString>

namespace winapi {

// The image a restore on the demo machine puts back: a small Windows 11 Pro for x64 in
// its images folder on drive D:, a WIM made with wimlib beside its image descriptor. The
// image holds what a restore reads of a Windows: the boot manager that bcdboot copies,
// the recovery environment (Winre.wim, a Windows PE image), and the SOFTWARE and SYSTEM
// hives (made with hivex) naming the edition and build.
class DemoRestoreImage {
public:
    // The images folder as the demo options file names it.
    static const char* const ImagesPath;
    static const char* const FileName;
    static const char* const DescriptorName;
    static const char* const Name;

    // The images folder below the machine folder.
    static QString Folder(const QString& machineRoot);

    // Makes the image and its descriptor when the folder lacks the image; an image that
    // exists is kept. False (logged) when they cannot be made.
    static bool Install(const QString& machineRoot);

    // Writes the image to the path.
    static bool WriteImage(const QString& path);
};

} // namespace winapi
