#pragma once

// Helpers the start-up tasks' tests share.

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include <QByteArray>
#include <QFile>
#include <QLatin1String>
#include <QString>

#include <map>
#include <string>

#include <unistd.h>

namespace StartupTasksTestSupport {

// The options of a live run, or of a dry run.
struct Live : StartupOptions {
    explicit Live(bool live = true) { setFlag(QLatin1String(StartupOptionNames::DryRun), !live); }
};

// The build's key-report server key and the public key of its account.
inline const QString buildHostKey = QStringLiteral(QM_BINARY_DIR "/secrets/keyreport-host-key");
inline const QString buildPublicKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/KeyReportSshKey.pub");

// A loopback address of this process's own for a test's servers. The product's ports are
// fixed (the key provider's 9011, the key-report server's 2022), so two checks on one
// machine keep apart by address: 127.A.B.C holds the process id and slot (0 to 15), A
// from 64 on, clear of the 127.0.0.x that other tests use.
inline const char* ownLoopbackAddress(unsigned slot)
{
    static std::map<unsigned, std::string> made;
    std::string& address = made[slot];
    if (address.empty()) {
        const unsigned value = ((static_cast<unsigned>(::getpid()) & 0x7ffffu) << 4) | (slot & 0xfu);
        address = "127." + std::to_string(64 + (value >> 16)) + "." + std::to_string((value >> 8) & 0xffu) + "."
            + std::to_string(value & 0xffu);
    }
    return address.c_str();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace StartupTasksTestSupport
