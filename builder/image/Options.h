#pragma once

#include "builder/image/DestinationType.h"
#include "builder/package/Architecture.h"
#include "builder/package/BuildMode.h"
#include "builder/package/ConfigItem.h"
#include "builder/package/Package.h"
#include "builder/package/SourceType.h"
#include "builder/services/WifiDetails.h"

#include <QList>
#include <QString>
#include <QStringList>

// The build options record, one value copied into the build; a copy shares the product
// package's archive and carries its own copy of the form. The command line or the wizard
// fills it.
class Options {
public:
    // Merges the sources' values into SelectedProductConfiguration, by Variable or by
    // Key; a source that finds no item (or whose value the item's pattern refuses) is
    // appended at the end. Always true.
    bool mergeConfigItems(const QList<ConfigItem>& sources, bool byVariable);
    // True while a Required item anywhere in the form has no value; whether it is
    // enabled, visible or on the chosen method does not matter.
    bool needsConfiguration() const;

    // Started with arguments: a console command, not the wizard.
    bool ConsoleMode = false;
    // Restart the computer after a successful build.
    bool Reboot = false;
    QString Command;
    BuildMode Mode = BuildMode::Undetermined;
    ::Architecture Architecture = ::Architecture::None;
    QString FallbackSourceLocation;
    ::SourceType FallbackSourceType = ::SourceType::None;
    // A file path or URL.
    QString SourceLocation;
    ::SourceType SourceType = ::SourceType::None;
    // Into ProductPackage.products(Architecture).
    qint32 ProductIndex = -1;
    QList<ConfigItem> SelectedProductConfiguration;
    // A product options file was loaded from the command line.
    bool ConfigurationFileLoaded = false;
    // The package of the builder's own resource.
    Package ProductPackage;
    bool IncludeWifi = false;
    WifiDetails Wifi;
    QStringList Drivers;
    bool IncludeSystemDrivers = false;
    // A file path, comma-separated drive roots, or "system".
    QString DestinationLocation;
    ::DestinationType DestinationType = ::DestinationType::None;
    // The package file of embed.
    QString PackageFilePath;
    // The chosen product's name, for the wizard's summary.
    QString SelectedProductName;
    // The chosen product's options file name inside its folder.
    QString SelectedProductConfigurationFile;
    // A preferences file to place over the product's own; empty for none.
    QString PreferencesFile;
    // The imported preferences file's version differs from the product's.
    bool PreferencesVersionMismatch = false;
};
