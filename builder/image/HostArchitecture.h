#pragma once

#include "builder/package/Architecture.h"

#include <optional>

// The build computer's processor as this program's own build sees it
// (QSysInfo::currentCpuArchitecture): an x86-64 build is told x86_64 on ARM64 computers
// too. Amd64, Arm64, or None for any other.
Architecture hostArchitecture();

// Makes hostArchitecture answer the given value until it is called with none, so that
// the paths of another processor run on this one. Tests only; not for use while a build runs.
void overrideHostArchitecture(std::optional<Architecture> architecture);
