#pragma once

#include <QString>

// The computer's identity as WMI gives it; the tasks that name the machine copy it.
struct SystemInfo {
    QString manufacturer;
    QString model;
    QString serialNumber;
    QString architecture;
};
