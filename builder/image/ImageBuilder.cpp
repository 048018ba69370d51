#include "builder/image/ImageBuilder.h"

#include "builder/image/BluetoothStack.h"
#include "builder/image/CameraStack.h"
#include "builder/image/Dot1xStack.h"

#include <QCoreApplication>

ImageBuilder::ImageBuilder(Options options, QObject* parent)
    : QThread(parent)
    , m_options(std::move(options))
{
    ErrorStatus::registerMetaTypes();
}

void ImageBuilder::run()
{
    emit fatalErrorOccurred(ErrorStatus(
        ErrorStatus::UnknownSource, QCoreApplication::translate("QObject", "No image source is part of this build")));
}

// Device stacks: the camera, wired 802.1x and Bluetooth edits of the mounted image.

ErrorStatus ImageBuilder::injectUvcWinUsb()
{
    return CameraStack::inject(m_options.Architecture, m_workingImage.mountDirectory, m_dismImage.get(), m_exceptions);
}

ErrorStatus ImageBuilder::inject8021xStack()
{
    return Dot1xStack::inject(m_options.Architecture, m_workingImage.mountDirectory, m_exceptions);
}

void ImageBuilder::queueBluetoothVendorDrivers()
{
    BluetoothStack::queueVendorDrivers(m_options.Drivers, m_exceptions);
}

ErrorStatus ImageBuilder::installBluetoothStack()
{
    return BluetoothStack::install(m_workingImage.mountDirectory, m_exceptions);
}
