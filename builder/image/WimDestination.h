#pragma once

#include "builder/image/ImageDestination.h"

// The boot WIM copied as a file.
class WimDestination : public ImageDestination {
public:
    // The copy's own status, code and detail unchanged; missing folders are made.
    ErrorStatus save(const WorkingImage& image, const QString& destination) override;
};
