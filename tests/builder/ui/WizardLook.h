#pragma once

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QWidget>

// The wizard's font and style sheet on the test application, as the program entry sets them.
inline void ApplyWizardLook()
{
    static const bool applied = [] {
        QFontDatabase::addApplicationFont(QStringLiteral(":/Fonts/Lato-Regular.ttf"));
        QFile sheet(QStringLiteral(":/style.qss"));
        sheet.open(QIODevice::ReadOnly);
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        return true;
    }();
    (void)applied;
}

// How many pixels of the image have exactly that colour.
inline int CountColour(const QImage& image, const QColor& colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += QColor(rgb.pixel(x, y)) == colour;
    return count;
}
