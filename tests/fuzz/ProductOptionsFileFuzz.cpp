// A product options file the user names with load-config: read, merged by key into the
// shipped product's form, and the form written back as a build writes it.
#include "builder/image/Options.h"
#include "builder/package/ConfigItem.h"
#include "builder/package/Package.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>

// Stores the input in a scratch file, merges what loads from it into a copy of the shipped form,
// and saves the result to a second file. The form and the scratch folder are made on the first
// call and kept for later ones, while the options start afresh each time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    static const QList<ConfigItem> form = [] {
        QFile manifest(QStringLiteral(QM_SOURCE_DIR "/builder/resources/manifest.json"));
        ToolInfo info;
        if (manifest.open(QIODevice::ReadOnly))
            Package::parseManifest(QString::fromUtf8(manifest.readAll()), info);
        return info.Configuration;
    }();
    static QTemporaryDir scratch;
    const QString input = scratch.filePath(QStringLiteral("loaded.cfg"));
    QFile file(input);
    // Truncate drops the previous input's tail: a 10-byte input after a 100-byte one leaves a
    // 10-byte file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    // Closing flushes the buffered bytes before loadConfiguration reads the file by its path.
    file.close();
    Options options;
    options.SelectedProductConfiguration = form;
    options.mergeConfigItems(ConfigItem::loadConfiguration(input), false);
    options.needsConfiguration();
    ConfigItem::saveConfiguration(scratch.filePath(QStringLiteral("written.cfg")), options.SelectedProductConfiguration,
                                  BuildMode::Simple);
    return 0;
}
