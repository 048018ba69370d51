#pragma once

#include <QString>

// What the start-up program learns during its run that the eraser's report lacks: the
// application object fills it, the digital-product-key task delivers the key into it,
// and the report task writes it into the report.
struct ReimagingInfo {
    QString digitalProductKey;
    QString productKeyId;
    // The COA type of the running Windows ("10H", "11P", "11CIT", ...).
    QString windowsEditionCode;
    QString imageName;
    QString windowsCaption;
    QString windowsVersion;
};
