#pragma once

#include "builder/ErrorStatus.h"
#include "builder/package/Architecture.h"
#include "builder/package/ToolInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct zip;

// The product package: a ZIP archive of products, each a folder (or the root) holding a
// manifest.json and the product's files, read in place from the builder's resource. Copies
// share the open archive, which closes with the last of them; the archive must not be used
// from two threads at once.
class Package {
public:
    Package() = default;
    // The package of the builder's raw-data resource; empty when that is missing, a
    // placeholder or no archive.
    explicit Package(int resourceId);
    // A package over bytes from elsewhere (a file the user names, a test's archive),
    // kept alive as long as the package.
    static Package fromBytes(QByteArray bytes);
    virtual ~Package() = default;
    Package(const Package&) = default;
    Package& operator=(const Package&) = default;
    Package(Package&&) = default;
    Package& operator=(Package&&) = default;

    QList<ToolInfo> products(Architecture architecture) const;
    // The entry at the index of products(architecture); the index must lie in that list.
    ToolInfo product(int index, Architecture architecture) const;
    bool hasProducts() const { return !Products.isEmpty(); }
    // Why product manifests were not taken, one text each in archive order: "<name> is
    // larger than <bound> bytes", "<name> is not a valid manifest", or, at the manifest
    // beyond MaxManifests, that the rest are not read.
    const QStringList& manifestRefusals() const { return Refusals; }

    // Product manifests read at most: a package past them is no product list anyone
    // chooses from, and each manifest is parsed whole.
    static constexpr int MaxManifests = 32;

    // The names below packagePath + folder ending with the suffix in any case, relative
    // to the package path; without recursion none from the folder's sub-folders.
    QStringList listFiles(const QString& packagePath, const QString& folder, const QString& suffix,
                          bool recursive) const;
    // The entry decoded as UTF-8; the null text when there is none.
    QString readFile(const QString& packagePath, const QString& name) const;
    // One entry, named exactly, to a file: 14 when there is no such entry, 15 when the
    // file cannot be made.
    ErrorStatus extractFile(const QString& packagePath, const QString& name, const QString& destination) const;
    // Every entry below the package path to the same folders below the destination, which
    // must exist. Every name is checked before anything is written: one that would leave
    // the destination (a "." or ".." part, a leading separator, a drive) gives 1 with the
    // name and writes nothing. Written paths are added to the list when given.
    ErrorStatus extractDirectory(const QString& packagePath, const QString& destination,
                                 QStringList* written = nullptr) const;

    // Fills the record from a manifest's text; false (logged) when the text is no JSON
    // object or lacks a name, a start item or a known architecture, or when the start
    // item or options file's name would lead outside the product's folder.
    static bool parseManifest(const QString& text, ToolInfo& info);

private:
    bool openForReading() const;
    void loadManifest();
    // The manifest entry at index, read whole; false when it is larger than a manifest may
    // be (content then empty). An entry that cannot be read gives empty content.
    bool readManifest(quint64 index, QByteArray& content) const;
    ErrorStatus extractEntry(qint64 index, const QString& destination) const;

    QList<ToolInfo> Products;
    QStringList Refusals;
    std::shared_ptr<zip> Archive;
    // The bytes of a package read from elsewhere; a resource's stay mapped by the process.
    std::shared_ptr<const QByteArray> OwnedBytes;
};
