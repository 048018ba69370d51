#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/WorkingImage.h"

#include <QString>

// Where a finished working image ends up: an ISO file, USB drives, a WIM copy or this
// computer's boot configuration. One object per build, used once.
class ImageDestination {
public:
    virtual ~ImageDestination() = default;
    // Produces the medium at the location (a file path, or a comma-separated list of USB
    // volume roots); code 0 when it was produced. Reads the image, never changes it.
    virtual ErrorStatus save(const WorkingImage& image, const QString& destination) = 0;
};
