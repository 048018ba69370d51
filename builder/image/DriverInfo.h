#pragma once

#include <QString>

// One driver package of an image as DISM lists it.
class DriverInfo {
public:
    QString publishedName; // oemN.inf
    QString providerName;
    QString className;
    QString classDescription;
    QString classGuid;
    QString originalFileName; // the installed .inf's full path
    bool bootCritical = false;
};
