#pragma once

#include <QString>

// The running Windows's edition facts, from WMI and the options.
struct WindowsInfo {
    QString caption;
    QString version;
    // "10" until a caption names Windows 10 or 11.
    QString majorVersion = QStringLiteral("10");
    QString architecture;
    bool isPro = false;
    bool useCitizenshipLicense = false;

    // The certificate-of-authenticity type the key provider licenses: the major version
    // and H (Home), P (Pro) or CIT (Pro with the citizenship licence), as in 11CIT.
    QString getCoaType() const;
};
