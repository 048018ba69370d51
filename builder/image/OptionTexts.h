#pragma once

#include "builder/image/DestinationType.h"
#include "builder/package/Architecture.h"
#include "builder/package/BuildMode.h"
#include "builder/package/SourceType.h"

#include <QString>

// The texts of the options record's enumerations, as the build log, the usage statistics
// and error details show them; a value outside a table gives the empty text.

// "amd64", "arm64".
QString architectureToText(Architecture architecture);
// "adk", "wim", "winre".
QString sourceTypeToName(SourceType source);
// "Windows ADK", "WIM File", "WinRE", translated: the form users read in error details.
QString sourceTypeToText(SourceType source);
// "wim", "iso", "usb", "system".
QString destinationTypeToText(DestinationType destination);
// "simple", "advanced", and "undetermined" for every other value.
QString buildModeToText(BuildMode mode);
