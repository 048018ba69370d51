#include "builder/image/ImageSources.h"

#include <QSysInfo>

Architecture hostArchitecture()
{
    return parseArchitecture(QSysInfo::currentCpuArchitecture());
}

QString sourceTypeToText(SourceType source)
{
    switch (source) {
    case SourceType::Adk:
        return QStringLiteral("Windows ADK");
    case SourceType::WimFile:
        return QStringLiteral("WIM File");
    case SourceType::RecoveryEnvironment:
        return QStringLiteral("WinRE");
    case SourceType::None:
        break;
    }
    return QString();
}
