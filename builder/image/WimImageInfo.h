#pragma once

#include "builder/package/Architecture.h"

#include <QString>

// One image of a WIM file as DISM describes it.
class WimImageInfo {
public:
    int index = 0;
    QString name;
    QString productName;
    QString editionId;
    QString version; // major.minor.build
    ::Architecture architecture = ::Architecture::None;
};
