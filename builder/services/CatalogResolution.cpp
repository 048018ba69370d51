#include "builder/services/CatalogResolution.h"

#ifdef _WIN32
#include <windows.h>
#include <mscat.h>
#else
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/FileApi.h"
#include "winapi/trust/CatalogApi.h"
#endif

#include "builder/services/FileUtilities.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBuilderCatalogs, "builder.catalogs")

QStringList CatalogsFor(HANDLE file, const wchar_t* algorithm)
{
    QStringList catalogs;
    HCATADMIN admin = nullptr;
    if (!CryptCATAdminAcquireContext2(&admin, nullptr, algorithm, nullptr, 0))
        return catalogs;
    DWORD size = 0;
    CryptCATAdminCalcHashFromFileHandle2(admin, file, &size, nullptr, 0);
    if (size != 0) {
        std::vector<BYTE> hash(size, 0);
        if (CryptCATAdminCalcHashFromFileHandle2(admin, file, &size, hash.data(), 0)) {
            HCATINFO context = nullptr;
            while ((context = CryptCATAdminEnumCatalogFromHash(admin, hash.data(), size, 0, &context)) != nullptr) {
                CATALOG_INFO info {};
                info.cbStruct = sizeof(info);
                if (CryptCATCatalogInfoFromContext(context, &info, 0))
                    catalogs.append(QString::fromWCharArray(info.wszCatalogFile));
            }
        }
    }
    CryptCATAdminReleaseContext(admin, 0);
    return catalogs;
}

} // namespace

QStringList resolveCatalogsForFile(const QString& filePath)
{
    if (!QFileInfo::exists(nativeFilePath(filePath)))
        return {};
    const QString path = QDir::toNativeSeparators(filePath);
    const HANDLE file = CreateFileW(path.toStdWString().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        qCDebug(lcBuilderCatalogs) << "resolveCatalogsForFile - failed to open" << filePath << GetLastError();
        return {};
    }
    QStringList catalogs = CatalogsFor(file, L"SHA256");
    if (catalogs.isEmpty())
        catalogs = CatalogsFor(file, L"SHA1");
    catalogs.removeDuplicates();
    CloseHandle(file);
    return catalogs;
}
