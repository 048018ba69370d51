#pragma once

#include <QString>
#include <QTemporaryDir>

// Certificates for TLS tests, made with the openssl tool when constructed: a test
// authority, a certificate it signed for IPs 127.0.0.1 and 127.0.0.2 (a second host on
// loopback), one it signed for another host, an expired one for 127.0.0.1, and a
// self-signed one for 127.0.0.1. Each certificate has its key beside it (<name>.pem,
// <name>.key).
class TestCertificates {
public:
    TestCertificates();

    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    bool Ok() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }

    QString Authority() const { return Path(QStringLiteral("ca.pem")); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    static constexpr const char* Good = "server";
    static constexpr const char* OtherHost = "other";
    static constexpr const char* Expired = "expired";
    static constexpr const char* SelfSigned = "selfsigned";

private:
    bool Run(const QStringList& arguments);
    bool Issue(const QString& name, const QString& subjectAltName, const QString& days);

    QTemporaryDir m_dir;
    QString m_error;
};
