#include "StorageDrives.h"

#include "TestMachine.h"

#include "winapi/machine/Machine.h"
#include "winapi/storage/StorageMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace StorageDrives {

void Set(TestMachine& machine, const QJsonArray& drives, double speedFactor, bool paceWaits)
{
    QJsonObject document { { "speedFactor", speedFactor }, { "drives", drives } };
    if (paceWaits)
        document.insert(QStringLiteral("paceWaits"), true);
    machine.WriteFile(QStringLiteral("drives.json"), QJsonDocument(document).toJson());
    // New drives are all in place: none of them was pulled, and none keeps the capacity an
    // earlier drive on its image was set to.
    QFile::remove(machine.Path(QStringLiteral("state/pulled.json")));
    const QDir images(machine.Path(QStringLiteral("images")));
    for (const QString& kept : images.entryList({ QStringLiteral("*.ata-capacity") }, QDir::Files))
        QFile::remove(images.filePath(kept));
    winapi::Machine::Reload();
}

bool SetPresent(int number, bool present)
{
    return winapi::storage::StorageMachine::Current()->SetDrivePresent(number, present);
}

} // namespace StorageDrives
