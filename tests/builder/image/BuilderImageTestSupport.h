#pragma once

// Helpers the image build's tests share: files written for a build, the outside tools that
// check what it made, the host's certificate stores, a driver package.

#include "winapi/registry/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace BuilderImageTestSupport {

inline const QString lato = QStringLiteral("/usr/share/fonts/truetype/lato/Lato-Regular.ttf");

// A network driver's INF that names its catalogue and its one system file.
inline constexpr const char* NetDriverInf = "[Version]\nSignature=\"$Windows NT$\"\nClass=Net\n"
                                            "ClassGuid={4d36e972-e325-11ce-bfc1-08002be10318}\nProvider=%Maker%\n"
                                            "CatalogFile=net.cat\n[Manufacturer]\n%Maker%=Maker,NTamd64\n"
                                            "[SourceDisksFiles]\nnet.sys=1\n[Strings]\nMaker=\"Maker Inc.\"\n";

inline bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A tool's standard output; the test fails when it does not end well.
inline QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A certificate in one of the host's system stores.
inline void HostCertificate(const char* store)
{
    const QByteArray path = QByteArray("Software\\Microsoft\\SystemCertificates\\") + store + "\\Certificates\\A1";
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.constData(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const BYTE blob[] = { 0x30, 0x82, 0x01, 0x0a };
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace BuilderImageTestSupport
