#include "builder/services/DependencyScanner.h"

#include "builder/services/FileUtilities.h"
#include "builder/services/PeParser.h"

#ifndef _WIN32
#include "winapi/base/LibraryLoader.h"
#include "winapi/machine/PathMap.h"
#endif

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QQueue>
#include <QSet>

namespace {

Q_LOGGING_CATEGORY(lcBuilderDependencies, "builder.dependencies")

const QString ApiSetPrefix = QStringLiteral("api-ms-win-");
const QString ExtensionApiSetPrefix = QStringLiteral("ext-ms-");
const QString UnresolvedDetail = QStringLiteral("%1 (required by %2)");
const QStringList QueuedSuffixes { QStringLiteral("exe"), QStringLiteral("dll") };
// Map the host library without running it or loading its imports, searching System32 only.
constexpr DWORD ApiSetLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32 | DONT_RESOLVE_DLL_REFERENCES;
constexpr DWORD ModulePathLength = 260;

QString FileNameOf(const QString& path)
{
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// Import names are joined onto the image's and the build machine's folders: anything but a
// plain file name could name a file elsewhere.
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

bool Exists(const QString& path)
{
    return QFileInfo::exists(nativeFilePath(path));
}

QString AbsolutePath(const QString& path)
{
    if (winapi::PathMap::IsDrivePath(path) || winapi::PathMap::IsUncPath(QString(path).replace('/', '\\')))
        return path;
    return QFileInfo(path).absoluteFilePath();
}

// The host library's file name for an API set, empty when the build machine has none.
QString ResolveApiSet(const QString& name)
{
    const HMODULE module = LoadLibraryExW(name.toStdWString().c_str(), nullptr, ApiSetLoadFlags);
    if (!module)
        return {};
    wchar_t path[ModulePathLength] = {};
    const DWORD length = GetModuleFileNameW(module, path, ModulePathLength);
    FreeLibrary(module);
    if (length == 0)
        return {};
    return FileNameOf(QString::fromWCharArray(path, int(qMin(length, ModulePathLength - 1)))).toLower();
}

class Scan {
public:
    Scan(const ScanRequest& request, QList<ErrorStatus>& exceptions)
        : m_request(request)
        , m_exceptions(exceptions)
    {
    }

    ScanResult Run()
    {
        for (const QString& staged : m_request.stagedFiles) {
            const QString key = FileNameOf(staged).toLower();
            const QString path = AbsolutePath(staged);
            m_known.insert(key, path);
            const qsizetype dot = key.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0 && QueuedSuffixes.contains(key.mid(dot + 1)) && !m_seen.contains(key)) {
                m_seen.insert(key);
                m_work.enqueue(path);
            }
        }
        qCDebug(lcBuilderDependencies) << "DependencyScanner: seeded" << m_work.size() << "PE files from"
                                       << m_request.stagedFiles.size() << "extracted files";
        while (!m_work.isEmpty()) {
            const QString path = m_work.dequeue();
            ++m_result.scanned;
            const QString fileName = FileNameOf(path);
            const PeParser parser(path);
            if (!parser.isValid) {
                qCDebug(lcBuilderDependencies) << "DependencyScanner: failed to parse PE file:" << path;
                m_exceptions.append(ErrorStatus(ErrorStatus::PeParseFailed, fileName));
                continue;
            }
            qCDebug(lcBuilderDependencies) << "DependencyScanner:" << fileName << "imports" << parser.imports.size()
                                           << "DLLs," << parser.delayImports.size() << "delay-loaded";
            Resolve(parser.imports, true, fileName);
            Resolve(parser.delayImports, false, fileName);
        }
        qCDebug(lcBuilderDependencies) << "DependencyScanner: complete. Scanned:" << m_result.scanned
                                       << "Copied:" << m_result.copied << "Unresolved:" << m_result.unresolved.size();
        return m_result;
    }

private:
    void Resolve(const QStringList& names, bool required, const QString& requiredBy)
    {
        for (const QString& imported : names) {
            QString name = imported.toLower();
            if (m_seen.contains(name))
                continue;
            if (!IsPlainFileName(name)) {
                m_seen.insert(name);
                qCDebug(lcBuilderDependencies) << "DependencyScanner: refusing import name:" << name;
                if (required)
                    Unresolved(name, requiredBy);
                continue;
            }
            if (name.startsWith(ApiSetPrefix)) {
                m_seen.insert(name);
                continue;
            }
            if (name.startsWith(ExtensionApiSetPrefix)) {
                m_seen.insert(name);
                const QString host = ResolveApiSet(name);
                if (host.isEmpty()) {
                    qCDebug(lcBuilderDependencies) << "DependencyScanner: could not resolve API set:" << name;
                    continue;
                }
                qCDebug(lcBuilderDependencies) << "DependencyScanner: resolved" << name << "->" << host;
                if (m_seen.contains(host))
                    continue;
                name = host;
            }
            m_seen.insert(name);
            if (const auto staged = m_known.constFind(name); staged != m_known.constEnd()) {
                m_work.enqueue(*staged);
                continue;
            }
            const QString imagePath = m_request.imageSystemFolder + QLatin1Char('/') + name;
            if (Exists(imagePath))
                continue;
            const QString hostPath = m_request.hostSystemFolder + QLatin1Char('/') + name;
            if (Exists(hostPath)) {
                qCDebug(lcBuilderDependencies) << "DependencyScanner: copying from host System32:" << name;
                const ErrorStatus copied = fileCopy(hostPath, imagePath, false, true);
                if (copied.code != ErrorStatus::Success) {
                    qCDebug(lcBuilderDependencies) << "DependencyScanner: failed to copy:" << name;
                    m_exceptions.append(copied);
                    continue;
                }
                ++m_result.copied;
                m_work.enqueue(imagePath);
                continue;
            }
            if (!required) {
                qCDebug(lcBuilderDependencies)
                    << "DependencyScanner: skipping unresolved delay-loaded:" << name << "required by" << requiredBy;
                continue;
            }
            Unresolved(name, requiredBy);
        }
    }

    void Unresolved(const QString& name, const QString& requiredBy)
    {
        qCDebug(lcBuilderDependencies) << "DependencyScanner: UNRESOLVED:" << name << "required by" << requiredBy;
        m_result.unresolved.append(name);
        m_exceptions.append(ErrorStatus(ErrorStatus::PeDependencyUnresolved, UnresolvedDetail.arg(name, requiredBy)));
    }

    const ScanRequest& m_request;
    QList<ErrorStatus>& m_exceptions;
    ScanResult m_result;
    // Lower-case library names already judged.
    QSet<QString> m_seen;
    // Lower-case file name of each staged file to its absolute path.
    QHash<QString, QString> m_known;
    QQueue<QString> m_work;
};

} // namespace

ScanResult DependencyScanner::scan(const ScanRequest& request, QList<ErrorStatus>& exceptions)
{
    return Scan(request, exceptions).Run();
}
