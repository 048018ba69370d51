#include "startup/qml/Corvane/TovCommon/IssueReportModel.h"

#include "reimaging/Crypto/lib/ThreadState.h"
#include "startup/qml/Corvane/TovCommon/IssueReportArchiveError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThreadPool>

#include <algorithm>

namespace TovCommon {

namespace {

bool isReservedName(const QString& name)
{
    static const QStringList reserved = [] {
        QStringList names { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                            QStringLiteral("NUL") };
        for (int i = 1; i <= 9; ++i) {
            names << QStringLiteral("COM%1").arg(i);
            names << QStringLiteral("LPT%1").arg(i);
        }
        return names;
    }();
    return reserved.contains(name.toUpper());
}

} // namespace

IssueReportModel::IssueReportModel(QObject* parent)
    : QObject(parent)
{
}

QString IssueReportModel::getDefaultFullFilePath() const
{
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        + QLatin1Char('/') + QDateTime::currentDateTime().toString(QLatin1String(TimeFormat))
        + QLatin1String(FileNameSuffix);
}

bool IssueReportModel::isReservedPath(const QString& filePath)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = filePath.mid(cut + 1);
    if (isReservedName(fileName.section(QLatin1Char('.'), 0, 0)))
        return true;
    const QStringList folders = filePath.left(cut + 1).split(separators, Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (isReservedName(folder))
            return true;
    }
    return false;
}

void IssueReportModel::saveIssueReport(const QString& filePath, const QString& descriptionText)
{
    QThreadPool::globalInstance()->start([this, filePath, descriptionText] {
        const QString code = save(filePath, descriptionText);
        // The pool keeps its thread after the task: the signing's per-thread state goes now.
        CorvaneCrypto::ThreadState::release();
        emit saveReportCompleted(code.isEmpty(), code);
    });
}

QString IssueReportModel::save(const QString& filePath, const QString& descriptionText)
{
    // Before anything touches the disk, so a reserved name creates no folder.
    if (isReservedPath(filePath))
        return QLatin1String(ReservedName);

    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return QLatin1String(NoAccess);

    QByteArray report;
    try {
        report = buildReportData(descriptionText).toUtf8();
    } catch (const IssueReportArchiveError&) {
        return QLatin1String(ArchiveFailed);
    } catch (...) {
        // A crypto failure or any other: the dialog must not wait for ever.
        return QLatin1String(BuildFailed);
    }

    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() < report.size())
        return QLatin1String(NoSpace);

    // Written beside the target and renamed over it only when complete, so a failed write
    // leaves an old report as it was.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return QLatin1String(NoAccess);
    if (file.write(report) != report.size() || !file.commit())
        return QLatin1String(NoAccess);
    return {};
}

} // namespace TovCommon
