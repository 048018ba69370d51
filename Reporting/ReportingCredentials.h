#pragma once

#include <QMetaType>
#include <QString>

namespace Reporting {

// Connection settings of a network-share or management-portal destination.
struct ReportingCredentials {
    // Destination kind of a test request; only a network share (1) can be tested.
    int type = 0;
    QString server;
    QString user;
    QString password;
    QString directory;
    QString domain;
    // 0 None, 1 NTLMv2, 2 NTLMv2i, 3 All.
    int security = 0;
    QString options;
    QString url;
    // A portal's certificate is checked unless a caller says otherwise.
    bool validateCertificate = true;
};

} // namespace Reporting

Q_DECLARE_METATYPE(Reporting::ReportingCredentials)
