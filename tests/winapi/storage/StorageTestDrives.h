#pragma once

#include "support/TestMachine.h"

#include "winapi/machine/Machine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Gives the test machine these drives.json entries and reloads, so the storage calls see them.
inline void SetDrives(TestMachine& machine, const QJsonArray& drives, double speedFactor = 1.0)
{
    const QJsonObject document { { "speedFactor", speedFactor }, { "drives", drives } };
    machine.WriteFile(QStringLiteral("drives.json"), QJsonDocument(document).toJson());
    winapi::Machine::Reload();
}

inline QJsonObject UsbStickEntry(int number, qint64 sizeBytes = 64ll * 1024 * 1024)
{
    return QJsonObject {
        { "number", number },  { "personality", "usb-generic" },
        { "bus", "usb" },      { "vendor", "Test" },
        { "model", "Stick" },  { "serial", QStringLiteral("USB%1").arg(number) },
        { "firmware", "1.0" }, { "sizeBytes", sizeBytes },
        { "removable", true }, { "parentId", QStringLiteral("usb\\VID_1234&PID_5678\\USB%1").arg(number) },
    };
}

// A real drive over an image file the test made.
inline QJsonObject ImageEntry(int number, const QString& path, const QString& bus = QStringLiteral("sata"))
{
    return QJsonObject {
        { "number", number },  { "kind", "real" },        { "path", path },
        { "bus", bus },        { "model", "Image Disk" }, { "serial", QStringLiteral("IMG%1").arg(number) },
        { "firmware", "0.1" },
    };
}
