#pragma once

#include "builder/image/ImageDestination.h"

// A bootable ISO image of the build's content folder (the working folder's media/), with
// a BIOS and a UEFI El Torito entry for amd64 and a UEFI one for arm64, each from the
// builder's boot-image resources. Written beside the destination and renamed over it
// only when complete, so a failed save leaves no partial image and an older one intact.
class IsoDestination : public ImageDestination {
public:
    // 46 or 36 as checkMediumArchitecture finds, before anything is written; 36 when a
    // copy of the host's boot files fails, 37 for a mastering call that fails or an image
    // that cannot be wholly written, 9 when the folder cannot be made, 13 when the file
    // cannot be opened.
    ErrorStatus save(const WorkingImage& image, const QString& destination) override;

    // 46, naming the architecture and the build setting, when the builder carries no boot
    // image for one of the architecture's entries: such a medium would not start there.
    static ErrorStatus checkBootImages(::Architecture architecture);

    // The label used when the image's is empty or no valid ISO label.
    static constexpr const char* DefaultVolumeLabel = "CORVANE_WIN";
};
