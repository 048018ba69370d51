#pragma once

#include <QtGlobal>

// The build method: the options record's Mode, and the method a form item belongs to
// (Undetermined there meaning every method).
enum class BuildMode : qint32 {
    Undetermined = 0,
    Simple = 1,
    Advanced = 2,
};
