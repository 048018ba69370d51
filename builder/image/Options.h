#pragma once

#include "builder/package/BuildMode.h"
#include "builder/package/ConfigItem.h"
#include "builder/services/WifiDetails.h"

#include <QList>

// The build options record, one value copied into the build. The fields appear as the
// builder's parts come to need them, in the record's order.
class Options {
public:
    // Merges the sources' values into SelectedProductConfiguration, by Variable or by
    // Key; a source that finds no item (or whose value the item's pattern refuses) is
    // appended at the end. Always true.
    bool mergeConfigItems(const QList<ConfigItem>& sources, bool byVariable);
    // True while a Required item anywhere in the form has no value; whether it is
    // enabled, visible or on the chosen method does not matter.
    bool needsConfiguration() const;

    BuildMode Mode = BuildMode::Undetermined;
    QList<ConfigItem> SelectedProductConfiguration;
    bool IncludeWifi = false;
    WifiDetails Wifi;
};
