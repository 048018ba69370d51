#include "builder/image/OptionTexts.h"

#include <QCoreApplication>

QString architectureToText(Architecture architecture)
{
    switch (architecture) {
    case Architecture::Amd64:
        return QStringLiteral("amd64");
    case Architecture::Arm64:
        return QStringLiteral("arm64");
    case Architecture::None:
        break;
    }
    return QString();
}

QString sourceTypeToName(SourceType source)
{
    switch (source) {
    case SourceType::Adk:
        return QStringLiteral("adk");
    case SourceType::WimFile:
        return QStringLiteral("wim");
    case SourceType::RecoveryEnvironment:
        return QStringLiteral("winre");
    case SourceType::None:
        break;
    }
    return QString();
}

QString sourceTypeToText(SourceType source)
{
    switch (source) {
    case SourceType::Adk:
        return QCoreApplication::translate("QObject", "Windows ADK");
    case SourceType::WimFile:
        return QCoreApplication::translate("QObject", "WIM File");
    case SourceType::RecoveryEnvironment:
        return QCoreApplication::translate("QObject", "WinRE");
    case SourceType::None:
        break;
    }
    return QString();
}

QString destinationTypeToText(DestinationType destination)
{
    switch (destination) {
    case DestinationType::WimFile:
        return QStringLiteral("wim");
    case DestinationType::IsoImage:
        return QStringLiteral("iso");
    case DestinationType::UsbDrives:
        return QStringLiteral("usb");
    case DestinationType::SystemBootEntry:
        return QStringLiteral("system");
    case DestinationType::None:
        break;
    }
    return QString();
}

QString buildModeToText(BuildMode mode)
{
    switch (mode) {
    case BuildMode::Simple:
        return QStringLiteral("simple");
    case BuildMode::Advanced:
        return QStringLiteral("advanced");
    case BuildMode::Undetermined:
        break;
    }
    return QStringLiteral("undetermined");
}
