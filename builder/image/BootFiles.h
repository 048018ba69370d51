#pragma once

#include "builder/ErrorStatus.h"
#include "builder/package/Architecture.h"

#include <QString>

// Lays the host's boot manager, BCD stores, boot.sdi, fonts and resources (the Boot folder
// of its Windows folder) into a medium's content folder: the EFI files always, the BIOS
// ones when the host has both PCAT folders. The first failed copy's status (8 with the
// folder for a missing one), files copied before it left in place; else 0.
ErrorStatus copyBootFiles(const QString& contentFolder);

// The host's boot files start only images of the host's own architecture: 0 when the
// image's is the host's, else 36 "host boot files are <host>, image is <image>".
ErrorStatus checkBootFilesArchitecture(::Architecture imageArchitecture);
