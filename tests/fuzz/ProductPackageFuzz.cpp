// A product package a user hands the builder to embed: opened from memory, its manifests
// read, each product listed, read and extracted into a scratch folder, which must then
// hold all that was written.
#include "builder/package/Package.h"

#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Bigger products are not written out: the fuzzer would fill the disk, not find faults.
constexpr zip_uint64_t WrittenLimit = 16 * 1024 * 1024;

zip_uint64_t UncompressedSize(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        return 0;
    }
    zip_uint64_t total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            total += stat.size;
    }
    zip_discard(archive);
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    static QTemporaryDir scratch;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Package package = Package::fromBytes(bytes);
    const bool writable = UncompressedSize(bytes) <= WrittenLimit;
    for (const ToolInfo& product : package.products(Architecture::None)) {
        package.listFiles(product.PackagePath, QString(), QStringLiteral(".ttf"), true);
        package.readFile(product.PackagePath, QStringLiteral("config/preferences.xml"));
        if (!writable)
            continue;
        const QString destination = scratch.filePath(QStringLiteral("product"));
        QDir().mkpath(destination);
        QStringList written;
        package.extractDirectory(product.PackagePath, destination, &written);
        for (const QString& path : written) {
            if (!QDir::cleanPath(path).startsWith(destination + QLatin1Char('/')))
                std::abort();
        }
        // Nothing may appear beside the destination.
        if (QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            != QStringList { QStringLiteral("product") })
            std::abort();
        QDir(destination).removeRecursively();
    }
    return 0;
}
