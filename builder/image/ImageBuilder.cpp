#include "builder/image/ImageBuilder.h"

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
