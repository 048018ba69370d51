#pragma once

#include "builder/ErrorStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

// Bluetooth in the boot image: the build computer's vendor drivers queued for the driver
// phase, then its support service, the stub libraries, firmware, drivers, catalogs and
// service keys.
class BluetoothStack {
public:
    // Appends the running Windows' Bluetooth drivers of its driver store that drivers does
    // not hold yet; a DISM session that cannot open is one exception.
    static void queueVendorDrivers(QStringList& drivers, QList<ErrorStatus>& exceptions);
    // 0, or 39 "Bluetooth stack" when any failure that counts was appended to exceptions;
    // it never stops early.
    static ErrorStatus install(const QString& mountDirectory, QList<ErrorStatus>& exceptions);
};
