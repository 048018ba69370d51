#include "winapi/trust/CatalogApi.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/base/FailWithLastError.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/FileApi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <vector>
#include <memory>

namespace {

class CatalogAdmin : public winapi::HandleObject {
public:
    explicit CatalogAdmin(QCryptographicHash::Algorithm algorithm)
        : algorithm(algorithm)
    {
    }
    QCryptographicHash::Algorithm algorithm;
};

// One sighting of a hash in a catalog; its place lets the search go on after it.
class CatalogContext : public winapi::HandleObject {
public:
    CatalogContext(int position, QString catalog)
        : position(position)
        , catalog(std::move(catalog))
    {
    }
    int position;
    QString catalog; // Windows path of the .cat
};

std::optional<QByteArray> ReadWhole(HANDLE file)
{
    QByteArray data;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        OVERLAPPED at {};
        at.Offset = DWORD(quint64(data.size()) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(quint64(data.size()) >> 32);
        DWORD done = 0;
        if (!ReadFile(file, chunk.data(), DWORD(chunk.size()), &done, &at))
            return std::nullopt;
        if (done == 0)
            return data;
        data.append(chunk.data(), qsizetype(done));
    }
}

// The Authenticode hash leaves out the checksum, the certificate table's directory entry
// and the certificate table, so signing a file does not change it. Empty when the bytes
// are no PE image.
QByteArray AuthenticodeHash(const QByteArray& file, QCryptographicHash::Algorithm algorithm)
{
    const auto u16 = [&file](qsizetype at) {
        return qFromLittleEndian<quint16>(file.constData() + at);
    };
    const auto u32 = [&file](qsizetype at) {
        return qFromLittleEndian<quint32>(file.constData() + at);
    };
    if (file.size() < 0x40 || !file.startsWith("MZ"))
        return {};
    const qsizetype pe = qsizetype(u32(0x3C));
    if (pe <= 0 || pe + 24 + 2 > file.size() || file.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return {};
    const qsizetype optional = pe + 24;
    const quint16 magic = u16(optional);
    if (magic != 0x10B && magic != 0x20B)
        return {};
    const qsizetype checksum = optional + 64;
    const qsizetype directories = optional + (magic == 0x20B ? 112 : 96);
    const qsizetype countField = directories - 4;
    if (directories > file.size() || u32(countField) <= 4)
        return {};
    const qsizetype certificateEntry = directories + 4 * 8;
    if (certificateEntry + 8 > file.size())
        return {};
    qsizetype end = file.size();
    const quint32 tableOffset = u32(certificateEntry);
    if (tableOffset != 0 && u32(certificateEntry + 4) != 0 && qsizetype(tableOffset) <= file.size()
        && qsizetype(tableOffset) > certificateEntry + 8)
        end = qsizetype(tableOffset);
    QCryptographicHash hash(algorithm);
    hash.addData(QByteArrayView(file.constData(), checksum));
    hash.addData(QByteArrayView(file.constData() + checksum + 4, certificateEntry - checksum - 4));
    hash.addData(QByteArrayView(file.constData() + certificateEntry + 8, end - certificateEntry - 8));
    return hash.result();
}

// Every (catalog, line) that lists the hash, catalogs in name order.
QStringList Sightings(const QByteArray& hash)
{
    const QString folder = winapi::PathMap::NativePath(QString::fromLatin1(winapi::trust::CatalogFolder));
    const QString wanted = QString::fromLatin1(hash.toHex());
    QStringList catalogs;
    if (folder.isEmpty())
        return catalogs;
    const QDir dir(folder);
    // A list others may write would vouch for any file they chose.
    for (const QString& name :
         dir.entryList({ QStringLiteral("*.cat.hashes") }, QDir::Files | QDir::System, QDir::Name)) {
        const QByteArray list = winapi::Machine::ReadOwnFile(dir.filePath(name));
        const QString catalog = QString::fromLatin1(winapi::trust::CatalogFolder) + QLatin1Char('\\')
            + name.chopped(int(qstrlen(".hashes")));
        for (const QByteArray& line : list.split('\n'))
            if (QString::fromLatin1(line.trimmed()).compare(wanted, Qt::CaseInsensitive) == 0)
                catalogs.append(catalog);
    }
    return catalogs;
}

} // namespace

BOOL CryptCATAdminAcquireContext2(HCATADMIN* catAdmin, const GUID*, LPCWSTR hashAlgorithm, PCCERT_STRONG_SIGN_PARA,
                                  DWORD)
{
    if (!catAdmin)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *catAdmin = nullptr;
    const QString name = hashAlgorithm ? QString::fromWCharArray(hashAlgorithm) : QStringLiteral("SHA1");
    QCryptographicHash::Algorithm algorithm;
    if (name.compare(QLatin1String("SHA256"), Qt::CaseInsensitive) == 0)
        algorithm = QCryptographicHash::Sha256;
    else if (name.compare(QLatin1String("SHA1"), Qt::CaseInsensitive) == 0)
        algorithm = QCryptographicHash::Sha1;
    else
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *catAdmin = winapi::HandleTable::Add(std::make_shared<CatalogAdmin>(algorithm));
    return TRUE;
}

BOOL CryptCATAdminReleaseContext(HCATADMIN catAdmin, DWORD)
{
    if (!winapi::HandleTable::Get<CatalogAdmin>(catAdmin))
        return FailWithLastError(ERROR_INVALID_HANDLE);
    winapi::HandleTable::Remove(catAdmin);
    return TRUE;
}

BOOL CryptCATAdminCalcHashFromFileHandle2(HCATADMIN catAdmin, HANDLE file, DWORD* hashSize, BYTE* hash, DWORD)
{
    const auto admin = winapi::HandleTable::Get<CatalogAdmin>(catAdmin);
    if (!admin)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!hashSize)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const DWORD size = DWORD(QCryptographicHash::hashLength(admin->algorithm));
    if (!hash || *hashSize < size) {
        *hashSize = size;
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    const auto data = ReadWhole(file);
    if (!data)
        return FALSE;
    QByteArray digest = AuthenticodeHash(*data, admin->algorithm);
    if (digest.isEmpty())
        digest = QCryptographicHash::hash(*data, admin->algorithm);
    std::copy(digest.cbegin(), digest.cend(), reinterpret_cast<char*>(hash));
    *hashSize = size;
    return TRUE;
}

HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN catAdmin, BYTE* hash, DWORD hashSize, DWORD, HCATINFO* previous)
{
    if (!winapi::HandleTable::Get<CatalogAdmin>(catAdmin)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!hash || hashSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int start = 0;
    if (previous && *previous) {
        if (const auto context = winapi::HandleTable::Get<CatalogContext>(*previous)) {
            start = context->position + 1;
            winapi::HandleTable::Remove(*previous);
        }
        *previous = nullptr;
    }
    const QStringList sightings = Sightings(QByteArray(reinterpret_cast<const char*>(hash), qsizetype(hashSize)));
    if (start >= sightings.size()) {
        SetLastError(ERROR_NOT_FOUND);
        return nullptr;
    }
    return winapi::HandleTable::Add(std::make_shared<CatalogContext>(start, sightings.at(start)));
}

BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN catAdmin, HCATINFO catInfo, DWORD)
{
    if (!winapi::HandleTable::Get<CatalogAdmin>(catAdmin) || !winapi::HandleTable::Get<CatalogContext>(catInfo))
        return FailWithLastError(ERROR_INVALID_HANDLE);
    winapi::HandleTable::Remove(catInfo);
    return TRUE;
}

BOOL CryptCATCatalogInfoFromContext(HCATINFO catInfo, CATALOG_INFO* info, DWORD)
{
    const auto context = winapi::HandleTable::Get<CatalogContext>(catInfo);
    if (!context)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!info || info->cbStruct != sizeof(CATALOG_INFO))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const std::wstring path = context->catalog.toStdWString();
    const std::size_t length = std::min<std::size_t>(path.size(), MAX_PATH - 1);
    std::copy_n(path.begin(), length, info->wszCatalogFile);
    info->wszCatalogFile[length] = L'\0';
    return TRUE;
}

#endif
