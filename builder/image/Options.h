#pragma once

#include "builder/image/DestinationType.h"
#include "builder/package/Architecture.h"
#include "builder/package/BuildMode.h"
#include "builder/package/ConfigItem.h"
#include "builder/package/Package.h"
#include "builder/package/SourceType.h"
#include "builder/services/WifiDetails.h"

#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>

// The build options record, one value copied into the build; a copy shares the product
// package's archive and carries its own copy of the form. The command line or the wizard
// fills it.
class Options {
public:
    // Chooses the product of ProductPackage (command line and wizard alike): its name, its
    // options file's name, and its form as a medium carries it when nothing is changed:
    // the manifest's items with their defaults, the product's own options file merged in
    // by key, so that its values win and its other lines are kept.
    void selectProduct(const ToolInfo& product);
    // Merges the sources' values into SelectedProductConfiguration, by Variable or by
    // Key; a source that finds no item (or whose value the item's pattern refuses) is
    // appended at the end. Always true.
    bool mergeConfigItems(const QList<ConfigItem>& sources, bool byVariable);
    // True while a Required item anywhere in the form has no value; whether it is
    // enabled, visible or on the chosen method does not matter.
    bool needsConfiguration() const;
    // The one-line log form the build writes after "Options:", with the Wi-Fi password
    // masked and the form's items only counted; the stream's spacing is restored after it.
    void toString(QDebug& debug) const;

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
    QString SelectedProductName;
    // The product's options file name.
    QString SelectedProductConfigurationFile;
    QList<ConfigItem> SelectedProductConfiguration;
    // A product options file was loaded from the command line.
    bool ConfigurationFileLoaded = false;
    // A preferences file to place beside the product's start item; empty for none. It is
    // read whole, at most PreferencesFileLimit bytes.
    QString PreferencesFile;
    static constexpr qint64 PreferencesFileLimit = qint64(8) * 1024 * 1024;
    // That file was made for another version of the product.
    bool PreferencesVersionMismatch = false;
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
};

// Options::toString, so that a record streams as its log form.
QDebug operator<<(QDebug debug, const Options& options);
