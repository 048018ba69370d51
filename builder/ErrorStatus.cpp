#include "builder/ErrorStatus.h"

#include <QCoreApplication>

#include <array>

namespace {

// The texts of codes 1 to 46, in code order.
constexpr std::array<const char*, ErrorStatus::LastCode> FixedTexts {
    QT_TRANSLATE_NOOP("QObject", "Failed performing operation on data package"),
    QT_TRANSLATE_NOOP("QObject", "Architecture not supported"),
    QT_TRANSLATE_NOOP("QObject", "Invalid parameter provided"),
    QT_TRANSLATE_NOOP("QObject", "Invalid resource"),
    QT_TRANSLATE_NOOP("QObject", "Failed to update application resource"),
    QT_TRANSLATE_NOOP("QObject", "Failed to extract resource from application"),
    QT_TRANSLATE_NOOP("QObject", "Entry is not a directory"),
    QT_TRANSLATE_NOOP("QObject", "Directory doesn't exist"),
    QT_TRANSLATE_NOOP("QObject", "Failed to create directory"),
    QT_TRANSLATE_NOOP("QObject", "Entry is not a file"),
    QT_TRANSLATE_NOOP("QObject", "File doesn't exist"),
    QT_TRANSLATE_NOOP("QObject", "File is not of a supported type"),
    QT_TRANSLATE_NOOP("QObject", "Failed to open file"),
    QT_TRANSLATE_NOOP("QObject", "Failed to read file"),
    QT_TRANSLATE_NOOP("QObject", "Failed to copy file"),
    QT_TRANSLATE_NOOP("QObject", "Failed to remove file"),
    QT_TRANSLATE_NOOP("QObject", "Unable to mount build tool"),
    QT_TRANSLATE_NOOP("QObject", "Unable to unmount build tool"),
    QT_TRANSLATE_NOOP("QObject", "Unable to start build tool session"),
    QT_TRANSLATE_NOOP("QObject", "Unable to end build tool session"),
    QT_TRANSLATE_NOOP("QObject", "Unable to embed driver"),
    QT_TRANSLATE_NOOP("QObject", "Unable to embed feature package"),
    QT_TRANSLATE_NOOP("QObject", "Unable to extract driver(s) from package"),
    QT_TRANSLATE_NOOP("QObject", "Unknown build source selected"),
    QT_TRANSLATE_NOOP("QObject", "Build source is not available"),
    QT_TRANSLATE_NOOP("QObject", "Image source is not allowed by product configuration"),
    QT_TRANSLATE_NOOP("QObject", "Failed copying ADK file(s)"),
    QT_TRANSLATE_NOOP("QObject", "WinRE partition not found"),
    QT_TRANSLATE_NOOP("QObject", "Failed to download WIM file from URL"),
    QT_TRANSLATE_NOOP("QObject", "Failed copying WIM file(s)"),
    QT_TRANSLATE_NOOP("QObject", "Unknown build destination selected"),
    QT_TRANSLATE_NOOP("QObject", "Build destination is not available"),
    QT_TRANSLATE_NOOP("QObject", "Failed copying file(s) to USB device"),
    QT_TRANSLATE_NOOP("QObject", "Failed to properly format USB device"),
    QT_TRANSLATE_NOOP("QObject", "One or more USB devices failed to be created"),
    QT_TRANSLATE_NOOP("QObject", "Bootloaders are not available"),
    QT_TRANSLATE_NOOP("QObject", "Error encountered during the ISO image creation process"),
    QT_TRANSLATE_NOOP("QObject", "Failed to export file(s) to build image"),
    QT_TRANSLATE_NOOP("QObject", "Unable to properly configure build image"),
    QT_TRANSLATE_NOOP("QObject", "Failed to edit registry"),
    QT_TRANSLATE_NOOP("QObject", "Error encountered while editing Boot Configuration Data"),
    QT_TRANSLATE_NOOP("QObject", "Mismatched kernel version detected"),
    QT_TRANSLATE_NOOP("QObject", "PE file could not be parsed for dependency scanning"),
    QT_TRANSLATE_NOOP("QObject", "Unresolvable PE dependency detected"),
    QT_TRANSLATE_NOOP("QObject", "System error encountered"),
    QT_TRANSLATE_NOOP("QObject", "No boot image is carried for the medium's architecture"),
};
constexpr const char* UnknownText = QT_TRANSLATE_NOOP("QObject", "Unknown error encountered");

} // namespace

ErrorStatus::ErrorStatus(qint32 code, QString detail)
    : code(code)
    , detail(std::move(detail))
{
}

QString ErrorStatus::fixedText(qint32 code)
{
    if (code >= 1 && code <= qint32(FixedTexts.size()))
        return QCoreApplication::translate("QObject", FixedTexts[std::size_t(code - 1)]);
    if (code == Unknown)
        return QCoreApplication::translate("QObject", UnknownText);
    return QString();
}

QString ErrorStatus::message(bool withDetail) const
{
    QString text = fixedText(code);
    if (withDetail && !detail.isEmpty())
        text += QStringLiteral(": %1").arg(detail);
    return text;
}

void ErrorStatus::registerMetaTypes()
{
    qRegisterMetaType<ErrorStatus>();
    qRegisterMetaType<QList<ErrorStatus>>();
}
