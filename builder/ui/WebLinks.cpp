#include "builder/ui/WebLinks.h"

namespace {

QString Host()
{
    return QStringLiteral(QM_WIZARD_LINK_HOST);
}

QString PlatformDocsHost()
{
    return QStringLiteral(QM_WIZARD_DOCS_HOST);
}

} // namespace

namespace WebLinks {

QString adkInstall()
{
    return PlatformDocsHost() + QStringLiteral("/en-us/windows-hardware/get-started/adk-install");
}

QString adkOtherDownloads()
{
    return adkInstall() + QStringLiteral("#other-adk-downloads");
}

QString licenseAgreement()
{
    return Host() + QStringLiteral("/eula");
}

} // namespace WebLinks
