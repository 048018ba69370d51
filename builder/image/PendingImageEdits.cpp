// The image edits of the build that are not part of this builder yet, each in its least
// form: the build calls them in their places and goes on. The device stacks are refused
// with code 39 and the stack's name, which the build collects.
#include "builder/image/ImageBuilder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

namespace {

ErrorStatus StackRefused(const char* stack)
{
    const QString name = QCoreApplication::translate("QObject", stack);
    qDebug() << "Stack not part of this builder:" << name;
    return ErrorStatus(ErrorStatus::ImageConfigureFailed, name);
}

} // namespace

void ImageBuilder::includeSystemDrivers()
{
    qDebug() << "System drivers are not part of this builder";
}

bool ImageBuilder::installDrivers(const ToolInfo&)
{
    for (const QString& entry : m_options.Drivers) {
        if (entry.endsWith(QLatin1String(".inf")) && QFileInfo(entry).isFile())
            collect(addDriver(entry, false));
        if (!interruptionTest())
            return false;
    }
    qDebug() << "Driver installation phase complete";
    return true;
}

ErrorStatus ImageBuilder::addDriver(const QString& path, bool forceUnsigned)
{
    setStage(BuildStage::InstallingDriver, QFileInfo(path).fileName());
    return m_dismImage->addDriver(path, forceUnsigned);
}

void ImageBuilder::addDriverFolder(const QString&, bool) {}

void ImageBuilder::addDriverCabinet(const QString&) {}

void ImageBuilder::stageInboxDriver(const QString&) {}

ErrorStatus ImageBuilder::createStartupEntry(const ToolInfo&)
{
    return ErrorStatus();
}

ErrorStatus ImageBuilder::copyFileFromConfigVariables(const ToolInfo&)
{
    return ErrorStatus();
}

ErrorStatus ImageBuilder::replaceVariablesInFiles(const ToolInfo&)
{
    return ErrorStatus();
}

ErrorStatus ImageBuilder::copySystemCertificates()
{
    return ErrorStatus();
}

ErrorStatus ImageBuilder::injectFonts(const ToolInfo&)
{
    return ErrorStatus();
}

void ImageBuilder::queueBluetoothVendorDrivers() {}

ErrorStatus ImageBuilder::installBluetoothStack()
{
    return StackRefused(QT_TRANSLATE_NOOP("QObject", "Bluetooth stack"));
}

ErrorStatus ImageBuilder::injectUvcWinUsb()
{
    return StackRefused(QT_TRANSLATE_NOOP("QObject", "camera stack"));
}

ErrorStatus ImageBuilder::inject8021xStack()
{
    return StackRefused(QT_TRANSLATE_NOOP("QObject", "802.1x stack"));
}
