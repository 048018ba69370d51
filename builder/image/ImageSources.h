#pragma once

#include "builder/package/Architecture.h"
#include "builder/package/SourceType.h"

#include <QString>

// The architecture of this computer's processor: Amd64, Arm64, or None for any other.
Architecture hostArchitecture();
// "Windows ADK", "WIM File" or "WinRE"; empty for None.
QString sourceTypeToText(SourceType source);
