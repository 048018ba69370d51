#include "Gui/Widgets/QRCode.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr int ModulePixels = 4;

// The widget painted at exactly ModulePixels per module of a code of n modules.
QImage Paint(const std::string& text, int n)
{
    QRCode code;
    code.SetText(text);
    code.resize(n * ModulePixels, n * ModulePixels);
    return code.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The side in modules (21 for version 1, 4 more per version): the finder pattern in the
// top-left corner is 7 modules wide, so its dark run along the top row tells the module
// size. At 2000 pixels neighbouring sizes differ by more than the painter's rounding.
int CodeModules(const std::string& text)
{
    constexpr int Width = 2000;
    QRCode code;
    code.SetText(text);
    code.resize(Width, Width);
    const QImage image = code.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int run = 0;
    while (run < image.width() && image.pixelColor(run, 0) == Qt::black) {
        ++run;
    }
    int best = -1;
    double bestError = 2.0;
    for (int n = 21; n <= 177; n += 4) {
        const double error = std::abs(7.0 * Width / n - run);
        if (error < bestError) {
            best = n;
            bestError = error;
        }
    }
    return best;
}

// What zbarimg reads from the image with a white quiet zone of four modules around it.
QByteArray Decode(const QImage& image, const QString& folder)
{
    QImage padded(image.width() + 8 * ModulePixels, image.height() + 8 * ModulePixels, QImage::Format_RGB32);
    padded.fill(Qt::white);
    QPainter painter(&padded);
    painter.drawImage(4 * ModulePixels, 4 * ModulePixels, image);
    painter.end();
    const QString path = folder + "/code.png";
    EXPECT_TRUE(padded.save(path));
    QProcess zbar;
    zbar.start("zbarimg", { "--nodbus", "--raw", "-q", "-Sbinary", path });
    EXPECT_TRUE(zbar.waitForFinished(30000));
    return zbar.readAllStandardOutput();
}

std::string Repeat(const std::string& piece, std::size_t size)
{
    std::string text;
    while (text.size() < size) {
        text += piece;
    }
    text.resize(size);
    return text;
}

} // namespace

TEST(QRCodeTest, CodesDecodeBackToTheSameBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 1,200 bytes of two-byte UTF-8 letters: a cut in the middle of one would not decode.
    const std::string texts[]
        = { "Q", Repeat("report 0123456789 ", 100), Repeat("\xc3\xa9\xc3\xb8", 1200), Repeat("~ZxY", 2953) };
    for (const std::string& text : texts) {
        const int n = CodeModules(text);
        ASSERT_GT(n, 0) << text.size();
        const QByteArray read = Decode(Paint(text, n), folder.path());
        EXPECT_EQ(read.size() >= static_cast<qsizetype>(text.size()), true) << text.size();
        EXPECT_EQ(read.left(static_cast<qsizetype>(text.size())), QByteArray::fromStdString(text)) << text.size();
    }
}

TEST(QRCodeTest, EmptyTextIsAVersionOneCode)
{
    EXPECT_EQ(CodeModules(""), 21);
}

TEST(QRCodeTest, ATallWidgetPaintsTenPixelModulesAndLeavesTheRestWhite)
{
    QRCode code;
    code.SetText("Q");
    code.resize(210, 420);
    const QImage image = code.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The finder pattern: 7 modules of 10 pixels, then a light module.
    EXPECT_EQ(image.pixelColor(69, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(70, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::black));
    for (int y = 210; y < 420; y += 7) {
        for (int x = 0; x < 210; x += 7) {
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
        }
    }
}

TEST(QRCodeTest, TooLongTextLeavesTheWidgetWhite)
{
    QRCode code;
    code.SetText(std::string(2954, '~'));
    code.resize(100, 100);
    const QImage image = code.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 100; y += 5) {
        for (int x = 0; x < 100; x += 5) {
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white));
        }
    }
}
