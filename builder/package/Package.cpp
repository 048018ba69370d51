#include "builder/package/Package.h"

#include "builder/package/ManifestName.h"
#include "builder/services/FileUtilities.h"
#include "builder/services/ResourceEmbedding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <zip.h>

#include <algorithm>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBuilderPackage, "builder.package")

constexpr qint64 ChunkSize = 524288;
// Far above any product's manifest; a larger one (a few hundred kilobytes of archive can
// hold gigabytes of it) is refused before it is read.
constexpr zip_uint64_t MaxManifestBytes = 4 * 1024 * 1024;

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The folder part of an entry name, its separator kept; empty at the root.
QString FolderOf(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (IsSeparator(name[i]))
            return name.left(i + 1);
    }
    return QString();
}

QString Slashed(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A name that would reach outside the folder it is joined to: a "." or ".." part, a
// leading separator, a drive or stream colon, a NUL.
bool LeavesFolder(const QString& name, bool leadingSeparatorAllowed)
{
    if (name.contains(QChar(0)) || name.contains(QLatin1Char(':')))
        return true;
    if (!leadingSeparatorAllowed && !name.isEmpty() && IsSeparator(name.front()))
        return true;
    for (const QString& part : Slashed(name).split(QLatin1Char('/'))) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return true;
    }
    return false;
}

QString JsonText(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

QStringList TextList(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString())
        return QStringList { value.toString() };
    if (value.isArray())
        return value.toVariant().toStringList();
    return QStringList();
}

bool Flag(const QJsonObject& object, const char* key, bool otherwise)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : otherwise;
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

Package::Package(int resourceId)
{
    const ResourceData resource = loadResource(ResourceId(resourceId));
    if (!resource.data)
        return;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(resource.data, resource.size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        qCDebug(lcBuilderPackage) << "The product package could not be opened" << zip_error_strerror(&error);
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    Archive = std::shared_ptr<zip>(archive, [](zip_t* open) {
        zip_discard(open);
    });
    loadManifest();
}

Package Package::fromBytes(QByteArray bytes)
{
    Package package;
    // libzip reads no bytes at all as an empty archive; the builder reads them as none.
    if (bytes.isEmpty())
        return package;
    package.OwnedBytes = std::make_shared<const QByteArray>(std::move(bytes));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.OwnedBytes->constData(),
                                                    zip_uint64_t(package.OwnedBytes->size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive && source)
        zip_source_free(source);
    zip_error_fini(&error);
    if (!archive)
        return package;
    // The deleter holds the bytes too: the archive reads them until it is discarded.
    std::shared_ptr<const QByteArray> bytesHeld = package.OwnedBytes;
    package.Archive = std::shared_ptr<zip>(archive, [bytesHeld](zip_t* open) {
        zip_discard(open);
    });
    package.loadManifest();
    return package;
}

bool Package::openForReading() const
{
    return Archive != nullptr;
}

void Package::loadManifest()
{
    Products.clear();
    Refusals.clear();
    if (!openForReading())
        return;
    const zip_int64_t count = zip_get_num_entries(Archive.get(), 0);
    int manifests = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(Archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        const QString folder = FolderOf(name);
        if (name.mid(folder.size()) != ManifestName)
            continue;
        const QString folderName = folder.isEmpty() ? QString() : folder.left(folder.size() - 1);
        if (std::any_of(folderName.cbegin(), folderName.cend(), IsSeparator))
            continue;
        if (++manifests > MaxManifests) {
            qCDebug(lcBuilderPackage).noquote() << "The package holds more than" << MaxManifests
                                                << "product manifests; those from" << name << "on are not read";
            Refusals.append(QStringLiteral("more than %1 product folders hold a manifest.json").arg(MaxManifests));
            break;
        }
        QByteArray manifest;
        if (!readManifest(zip_uint64_t(i), manifest)) {
            qCDebug(lcBuilderPackage).noquote()
                << "The manifest file" << name << "is larger than" << MaxManifestBytes << "bytes and is not read";
            Refusals.append(QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(MaxManifestBytes));
            continue;
        }
        ToolInfo info;
        if (!parseManifest(QString::fromUtf8(manifest), info)) {
            Refusals.append(QStringLiteral("%1 is not a valid manifest").arg(name));
            continue;
        }
        info.PackagePath = folderName.isEmpty() ? QString() : folderName + QLatin1Char('/');
        Products.append(info);
    }
}

bool Package::readManifest(quint64 index, QByteArray& content) const
{
    content.clear();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(Archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0
        && stat.size > MaxManifestBytes)
        return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(Archive.get(), index, 0));
    if (!file)
        return true;
    // The stated size may lie: the read itself stops past the bound.
    std::vector<char> chunk(ChunkSize);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (got < 0)
            content.clear();
        if (got <= 0)
            return true;
        if (zip_uint64_t(content.size()) + zip_uint64_t(got) > MaxManifestBytes) {
            content.clear();
            return false;
        }
        content.append(chunk.data(), qsizetype(got));
    }
}

QList<ToolInfo> Package::products(Architecture architecture) const
{
    if (architecture == Architecture::None)
        return Products;
    QList<ToolInfo> chosen;
    for (const ToolInfo& info : Products) {
        if (info.Architecture == architecture)
            chosen.append(info);
    }
    return chosen;
}

ToolInfo Package::product(int index, Architecture architecture) const
{
    return products(architecture).at(index);
}

QStringList Package::listFiles(const QString& packagePath, const QString& folder, const QString& suffix,
                               bool recursive) const
{
    QStringList names;
    if (!openForReading())
        return names;
    QString prefix = folder;
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QString start = packagePath + prefix;
    const zip_int64_t count = zip_get_num_entries(Archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(Archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (!name.startsWith(start))
            continue;
        const QString rest = name.mid(start.size());
        if (rest.isEmpty() || (!recursive && rest.contains(QLatin1Char('/')))
            || !rest.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        names.append(prefix + rest);
    }
    return names;
}

QString Package::readFile(const QString& packagePath, const QString& name) const
{
    if (!openForReading())
        return QString();
    const QByteArray full = (packagePath + name).toUtf8();
    const zip_int64_t index = zip_name_locate(Archive.get(), full.constData(), 0);
    if (index < 0)
        return QString();
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(Archive.get(), zip_uint64_t(index), 0));
    if (!file)
        return QString();
    QByteArray content;
    std::vector<char> chunk(ChunkSize);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        content.append(chunk.data(), qsizetype(got));
    }
    // Not null even when empty: an entry that exists reads as text.
    return content.isEmpty() ? QString(QLatin1String("")) : QString::fromUtf8(content);
}

ErrorStatus Package::extractFile(const QString& packagePath, const QString& name, const QString& destination) const
{
    if (!openForReading())
        return ErrorStatus(ErrorStatus::PackageOperationFailed, QString());
    const QString full = packagePath + name;
    const QByteArray raw = full.toUtf8();
    const zip_int64_t index = zip_name_locate(Archive.get(), raw.constData(), 0);
    if (index < 0)
        return ErrorStatus(ErrorStatus::FileReadFailed, full);
    return extractEntry(index, destination);
}

ErrorStatus Package::extractEntry(qint64 index, const QString& destination) const
{
    const QString name = QString::fromUtf8(zip_get_name(Archive.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS));
    const QString native = nativeFilePath(destination);
    if (QFileInfo(native).isSymLink()) {
        qCDebug(lcBuilderPackage) << "An error occurred while creating the file" << destination;
        return ErrorStatus(ErrorStatus::FileCopyFailed, name);
    }
    QFile out(native);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcBuilderPackage) << "An error occurred while creating the file" << destination;
        return ErrorStatus(ErrorStatus::FileCopyFailed, name);
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(Archive.get(), zip_uint64_t(index), 0));
    if (!file) {
        qCDebug(lcBuilderPackage) << "An error occurred while copying file to destination" << destination
                                  << zip_error_code_zip(zip_get_error(Archive.get()));
        return ErrorStatus(ErrorStatus::FileReadFailed, name);
    }
    std::vector<char> chunk(ChunkSize);
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), zip_uint64_t(chunk.size()));
        if (got < 0) {
            qCDebug(lcBuilderPackage) << "An error occurred while copying file to destination" << destination
                                      << zip_error_code_zip(zip_file_get_error(file.get()));
            return ErrorStatus(ErrorStatus::FileReadFailed, name);
        }
        if (got == 0)
            break;
        if (out.write(chunk.data(), got) != got) {
            qCDebug(lcBuilderPackage) << "An error occurred while copying file to destination" << destination
                                      << out.errorString();
            return ErrorStatus(ErrorStatus::FileCopyFailed, name);
        }
    }
    if (!out.flush()) {
        qCDebug(lcBuilderPackage) << "An error occurred while copying file to destination" << destination
                                  << out.errorString();
        return ErrorStatus(ErrorStatus::FileCopyFailed, name);
    }
    return ErrorStatus();
}

ErrorStatus Package::extractDirectory(const QString& packagePath, const QString& destination,
                                      QStringList* written) const
{
    if (!openForReading())
        return ErrorStatus(ErrorStatus::PackageOperationFailed, QString());
    struct Planned {
        zip_int64_t index;
        bool folder;
        QString relative;
        QString target;
    };
    const QString root = QDir::cleanPath(nativeFilePath(destination));
    QString base = destination;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    std::vector<Planned> plan;
    const zip_int64_t count = zip_get_num_entries(Archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(Archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        const QString folder = Slashed(FolderOf(name));
        // A root entry's folder is the null text, which startsWith tells from "".
        if (!packagePath.isEmpty() && !folder.startsWith(packagePath))
            continue;
        const QString relative = name.mid(packagePath.size());
        if (relative.isEmpty())
            continue;
        if (LeavesFolder(relative, false)) {
            qCDebug(lcBuilderPackage) << "Refusing a package entry outside its folder:" << name;
            return ErrorStatus(ErrorStatus::PackageOperationFailed, name);
        }
        const QString relativeFolder = folder.mid(packagePath.size());
        const QString fileName = name.mid(FolderOf(name).size());
        const QString target = base + Slashed(relative);
        if (!QDir::cleanPath(nativeFilePath(target)).startsWith(root + QLatin1Char('/'))) {
            qCDebug(lcBuilderPackage) << "Refusing a package entry outside its folder:" << name;
            return ErrorStatus(ErrorStatus::PackageOperationFailed, name);
        }
        if (fileName.isEmpty()) {
            if (!relativeFolder.isEmpty())
                plan.push_back(Planned { i, true, relativeFolder, target });
            continue;
        }
        plan.push_back(Planned { i, false, relativeFolder, target });
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // A folder that already lies in the destination may be a link elsewhere.
    const auto below = [&canonicalRoot](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return !canonicalRoot.isEmpty() && (canonical == canonicalRoot || canonical.startsWith(canonicalRoot + '/'));
    };
    for (const Planned& step : plan) {
        const QString name = QString::fromUtf8(zip_get_name(Archive.get(), zip_uint64_t(step.index), ZIP_FL_ENC_GUESS));
        const QString parent = base + step.relative;
        if (!step.relative.isEmpty() && !QFileInfo(nativeFilePath(parent)).isDir()) {
            const ErrorStatus made = createDirectory(destination, step.relative);
            if (made.code != ErrorStatus::Success)
                return made;
        }
        if (!below(nativeFilePath(parent))) {
            qCDebug(lcBuilderPackage) << "Refusing a package entry outside its folder:" << name;
            return ErrorStatus(ErrorStatus::PackageOperationFailed, name);
        }
        if (step.folder)
            continue;
        const ErrorStatus status = extractEntry(step.index, step.target);
        if (status.code != ErrorStatus::Success)
            return status;
        if (written)
            written->append(step.target);
    }
    return ErrorStatus();
}

bool Package::parseManifest(const QString& text, ToolInfo& info)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcBuilderPackage) << "An error occurred while parsing the manifest file" << error.errorString();
        return false;
    }
    if (!document.isObject()) {
        qCDebug(lcBuilderPackage) << "Invalid manifest file format";
        return false;
    }
    const QJsonObject manifest = document.object();
    info.Name = JsonText(manifest, "name");
    info.Description = JsonText(manifest, "description");
    info.VolumeLabel = JsonText(manifest, "volumeLabel");
    info.FeaturePacks = TextList(manifest, "featurePacks");
    info.FontDirectories = TextList(manifest, "fontDirectories");
    info.StartItem = JsonText(manifest, "startItem");
    info.StartItemArgs = TextList(manifest, "startItemArgs");
    info.Architecture = parseArchitecture(JsonText(manifest, "architecture"));
    info.ConfigurationFile = JsonText(manifest, "configurationFile");
    info.AllowPreferencesImport = Flag(manifest, "allowPreferencesImport", false);
    info.AllowWifi = Flag(manifest, "allowWifi", true);
    info.IncludeCameraStack = Flag(manifest, "includeCameraStack", false);
    info.Include8021xStack = Flag(manifest, "include8021xStack", false);
    info.IncludeBluetoothStack = Flag(manifest, "includeBluetoothStack", false);
    for (const QJsonValue& source : manifest.value(QLatin1String("allowedSources")).toArray()) {
        const SourceType type = parseSourceType(source.toString());
        if (type == SourceType::None) {
            qCDebug(lcBuilderPackage) << "Unrecognized source type in manifest allowedSources:" << source.toString();
            continue;
        }
        info.AllowedSources.append(type);
    }
    ConfigItem::parseItems(manifest.value(QLatin1String("configuration")).toArray(), info.Configuration);
    // The build joins both to paths inside the image.
    const bool pathsStayInside = !LeavesFolder(info.StartItem, true) && !LeavesFolder(info.ConfigurationFile, false)
        && !std::any_of(info.ConfigurationFile.cbegin(), info.ConfigurationFile.cend(), IsSeparator);
    if (info.Name.isEmpty() || info.StartItem.isEmpty() || info.Architecture == Architecture::None
        || !pathsStayInside) {
        qCDebug(lcBuilderPackage) << "Does not appear to be a valid manifest file";
        return false;
    }
    return true;
}
