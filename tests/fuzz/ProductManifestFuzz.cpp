// A product's manifest.json, as a package a user embeds carries it.
#include "builder/package/Package.h"

#include <QLoggingCategory>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    ToolInfo info;
    if (Package::parseManifest(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), info))
        info.isSourceAllowed(SourceType::WimFile);
    return 0;
}
