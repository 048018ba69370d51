#include "builder/image/Options.h"

#include "builder/image/OptionTexts.h"
#include "builder/image/WimSource.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcBuilderOptions, "builder.options")

bool Matches(const ConfigItem& item, const ConfigItem& source, bool byVariable)
{
    return byVariable ? item.Variable == source.Variable : item.Key == source.Key;
}

// Accordions are looked into, every other item (a group too) is compared itself.
bool MergeInto(QList<ConfigItem>& items, const ConfigItem& source, bool byVariable)
{
    for (ConfigItem& item : items) {
        if (item.isType(ConfigItemType::Accordion)) {
            if (MergeInto(item.Children, source, byVariable))
                return true;
            continue;
        }
        if (!Matches(item, source, byVariable))
            continue;
        const QVariant value = source.value();
        if (item.hasValidationPattern()) {
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(item.ValidationPattern));
            if (!pattern.match(value.toString()).hasMatch())
                return false;
        }
        item.setValue(value);
        item.Enabled = true;
        if (source.Encrypted)
            item.Encrypted = true;
        return true;
    }
    return false;
}

bool NeedsInput(const QList<ConfigItem>& items)
{
    for (const ConfigItem& item : items) {
        if (NeedsInput(item.Children))
            return true;
        if (item.Required && !item.hasValue())
            return true;
    }
    return false;
}

// The product's own options file in the package, beside its start item, as the build
// writes the medium's; the null text when it has none. A package may separate its names
// with either separator.
QString OwnOptionsFile(const Package& package, const ToolInfo& product)
{
    if (product.ConfigurationFile.isEmpty())
        return QString();
    QString folder = product.StartItem.left(std::max<qsizetype>(product.StartItem.lastIndexOf(QLatin1Char('/')), 0));
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    const QString name
        = product.PackagePath + (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + product.ConfigurationFile;
    const QString text = package.readFile(QString(), name);
    if (!text.isNull())
        return text;
    return package.readFile(QString(), QString(name).replace(QLatin1Char('/'), QLatin1Char('\\')));
}

} // namespace

void Options::selectProduct(const ToolInfo& product)
{
    SelectedProductName = product.Name;
    SelectedProductConfigurationFile = product.ConfigurationFile;
    SelectedProductConfiguration = product.Configuration;
    ConfigurationFileLoaded = false;
    const QString own = OwnOptionsFile(ProductPackage, product);
    if (!own.isNull())
        mergeConfigItems(ConfigItem::parseConfiguration(own), false);
}

bool Options::mergeConfigItems(const QList<ConfigItem>& sources, bool byVariable)
{
    QList<ConfigItem> unmatched;
    for (const ConfigItem& source : sources) {
        if (!MergeInto(SelectedProductConfiguration, source, byVariable))
            unmatched.append(source);
    }
    SelectedProductConfiguration.append(unmatched);
    return true;
}

bool Options::needsConfiguration() const
{
    const bool needed = NeedsInput(SelectedProductConfiguration);
    qCDebug(lcBuilderOptions) << "Needs configuration" << needed;
    return needed;
}

void Options::toString(QDebug& debug) const
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "{ConsoleMode: " << ConsoleMode << ", Reboot: " << Reboot << ", Mode: " << buildModeToText(Mode)
                    << ", Architecture: " << architectureToText(Architecture)
                    << ", FallbackSourceLocation: " << WimSource::shownLocation(FallbackSourceLocation)
                    << ", FallbackSourceType: " << sourceTypeToName(FallbackSourceType)
                    << ", SourceLocation: " << WimSource::shownLocation(SourceLocation)
                    << ", SourceType: " << sourceTypeToName(SourceType) << ", ProductIndex: " << ProductIndex
                    << ", SelectedProductName: " << SelectedProductName
                    << ", SelectedProductConfigurationFile: " << SelectedProductConfigurationFile
                    << ", SelectedProductConfiguration: " << SelectedProductConfiguration.size()
                    << ", IncludeWifi: " << IncludeWifi << ", Wifi: ";
    Wifi.toString(debug);
    debug << ", Drivers: " << Drivers << ", IncludeSystemDrivers: " << IncludeSystemDrivers
          << ", DestinationLocation: " << DestinationLocation
          << ", DestinationType: " << destinationTypeToText(DestinationType) << "}";
}

QDebug operator<<(QDebug debug, const Options& options)
{
    options.toString(debug);
    return debug;
}
