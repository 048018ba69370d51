#pragma once

#include "builder/package/Architecture.h"

#include <QString>
#include <QStringList>

// The file and folder helpers the device-stack steps share, over Windows or native paths.
namespace DeviceStackFiles {

// The image's security catalog folder and INF folder, below the mount folder.
inline constexpr char imageCatalogFolder[] = "/Windows/System32/CatRoot/{F750E6C3-38EE-11D1-85E5-00C04FC295EE}";
// Spelled as a Windows PE image holds it: a mount folder on this file system tells "inf"
// from "INF", as Windows does not.
inline constexpr char imageInfFolder[] = "/Windows/INF";
// A driver store below a Windows folder.
inline constexpr char driverStoreFolder[] = "/System32/DriverStore/FileRepository";

bool pathExists(const QString& path);
// A Windows or native path's last element, whichever separator it uses.
QString lastElement(const QString& path);
// The first package folder of an INF in a driver store ("<inf>_<architecture>_*"), in name
// order whatever the case; empty when there is none.
QString findDriverStorePackage(const QString& architecture, const QString& store, const QString& infName);
// The folder's sub-folders, in the order the file system gives them.
QStringList subFolders(const QString& folder);
// Appends the entries the list does not hold yet, in their order.
void appendOnce(QStringList& list, const QStringList& entries);

} // namespace DeviceStackFiles
