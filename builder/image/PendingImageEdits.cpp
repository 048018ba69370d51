// The image edits of the build that are not part of this builder yet, each in its least
// form: the build calls them in their places and goes on. The device stacks are refused
// with code 39 and the stack's name, which the build collects.
#include "builder/image/ImageBuilder.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

ErrorStatus StackRefused(const char* stack)
{
    const QString name = QCoreApplication::translate("QObject", stack);
    qDebug() << "Stack not part of this builder:" << name;
    return ErrorStatus(ErrorStatus::ImageConfigureFailed, name);
}

} // namespace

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
