#pragma once

#include <QString>

// The maker's web pages the wizard links to; the host is a build setting.
namespace WebLinks {

QString adkInstall();
QString adkOtherDownloads();
QString licenseAgreement();

} // namespace WebLinks
