#pragma once

#include "builder/package/Architecture.h"
#include "builder/package/ConfigItem.h"
#include "builder/package/SourceType.h"

#include <QList>
#include <QString>
#include <QStringList>

// One product of a package, as its manifest.json describes it.
class ToolInfo {
public:
    // True when AllowedSources is empty or holds the source.
    bool isSourceAllowed(SourceType source) const;

    // The manifest's folder in the package with a trailing "/", empty at the root.
    QString PackagePath;
    QString Name;
    QString Description;
    QString VolumeLabel;
    // The program the medium starts, "/folder/program" below the product's folder.
    QString StartItem;
    QStringList StartItemArgs;
    QStringList FeaturePacks;
    QStringList FontDirectories;
    QList<SourceType> AllowedSources;
    ::Architecture Architecture = ::Architecture::None;
    QList<ConfigItem> Configuration;
    // The options file's name, written beside the start item; empty for none.
    QString ConfigurationFile;
    bool AllowPreferencesImport = false;
    bool AllowWifi = true;
    bool IncludeCameraStack = false;
    bool Include8021xStack = false;
    bool IncludeBluetoothStack = false;
};
