#pragma once

// Helpers the start-up tasks' tests share.

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include <QByteArray>
#include <QFile>
#include <QLatin1String>
#include <QString>

namespace StartupTasksTestSupport {

// The options of a live run, or of a dry run.
struct Live : StartupOptions {
    explicit Live(bool live = true) { setFlag(QLatin1String(StartupOptionNames::DryRun), !live); }
};

// The build's key-report server key and the public key of its account.
inline const QString buildHostKey = QStringLiteral(QM_BINARY_DIR "/secrets/keyreport-host-key");
inline const QString buildPublicKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/KeyReportSshKey.pub");

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace StartupTasksTestSupport
