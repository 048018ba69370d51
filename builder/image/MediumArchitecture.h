#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/WorkingImage.h"
#include "builder/package/Architecture.h"

#include <QString>

// The architecture a medium starts: the one the WIM's first image names, the build's own
// when it names none.
::Architecture mediumArchitecture(const WorkingImage& image);

// What every bootable medium checks before anything of it is written: 46 when the builder
// carries no boot image for the build's architecture or the image's own; 36 when the
// content folder has no boot files of its own and the host's start only another
// architecture. The medium's architecture is set on success.
ErrorStatus checkMediumArchitecture(const WorkingImage& image, const QString& contentFolder,
                                    ::Architecture& architecture);
