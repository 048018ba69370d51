#include "EdidBlob.h"

#include <QProcess>
#include <QTemporaryFile>

namespace {

void PutDescriptorText(QByteArray& blob, int offset, std::uint8_t tag, const QString& text)
{
    blob[offset + 3] = static_cast<char>(tag);
    QByteArray bytes = text.toLatin1().left(13);
    if (bytes.size() < 13)
        bytes += '\n';
    bytes = bytes.leftJustified(13, ' ');
    for (int i = 0; i < 13; ++i)
        blob[offset + 5 + i] = bytes[i];
}

} // namespace

QByteArray EdidBlob::Bytes() const
{
    QByteArray blob(128, '\0');
    const QByteArray header = QByteArray::fromHex("00ffffffffffff00");
    blob.replace(0, header.size(), header);
    const QByteArray code = maker.toLatin1().leftJustified(3, '@', true);
    const int word = ((code[0] - '@') << 10) | ((code[1] - '@') << 5) | (code[2] - '@');
    blob[8] = static_cast<char>(word >> 8);
    blob[9] = static_cast<char>(word & 0xFF);
    blob[10] = static_cast<char>(product & 0xFF);
    blob[11] = static_cast<char>(product >> 8);
    blob[16] = static_cast<char>(week);
    blob[17] = static_cast<char>(yearByte);
    blob[18] = 1;
    blob[19] = 4;
    blob[20] = static_cast<char>(0xA5); // digital, 8 bits per colour, DisplayPort
    blob[21] = static_cast<char>(widthCm);
    blob[22] = static_cast<char>(heightCm);
    blob[23] = 0x78; // gamma 2.2
    blob[24] = 0x3A;
    for (int i = 38; i < 54; ++i)
        blob[i] = 1; // no standard timings

    const int dtd = 54;
    blob[dtd] = static_cast<char>(pixelClock & 0xFF);
    blob[dtd + 1] = static_cast<char>(pixelClock >> 8);
    blob[dtd + 2] = static_cast<char>(hActive & 0xFF);
    blob[dtd + 3] = static_cast<char>(hBlank & 0xFF);
    blob[dtd + 4] = static_cast<char>(((hActive >> 8) << 4) | (hBlank >> 8));
    blob[dtd + 5] = static_cast<char>(vActive & 0xFF);
    blob[dtd + 6] = static_cast<char>(vBlank & 0xFF);
    blob[dtd + 7] = static_cast<char>(((vActive >> 8) << 4) | (vBlank >> 8));
    blob[dtd + 8] = static_cast<char>(std::min<int>(hBlank / 4, 255)); // front porch
    blob[dtd + 9] = static_cast<char>(std::min<int>(hBlank / 6, 255)); // sync width
    blob[dtd + 10] = static_cast<char>((std::min<int>(vBlank / 10, 15) << 4) | std::min<int>(vBlank / 9, 15));
    const int widthMm = widthCm * 10;
    const int heightMm = heightCm * 10;
    blob[dtd + 12] = static_cast<char>(widthMm & 0xFF);
    blob[dtd + 13] = static_cast<char>(heightMm & 0xFF);
    blob[dtd + 14] = static_cast<char>(((widthMm >> 8) << 4) | (heightMm >> 8));
    blob[dtd + 17] = 0x1E; // digital separate sync, both polarities positive

    PutDescriptorText(blob, 72, 0xFC, name);
    blob[90 + 3] = 0x10; // dummy descriptors
    blob[108 + 3] = 0x10;
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += static_cast<std::uint8_t>(blob[i]);
    blob[127] = static_cast<char>((256 - sum % 256) % 256);
    return blob;
}

QString EdidBlob::Decode(const QByteArray& blob)
{
    QTemporaryFile file;
    if (!file.open() || file.write(blob) != blob.size())
        return {};
    file.flush();
    QProcess decoder;
    decoder.start(QStringLiteral("edid-decode"), { file.fileName() });
    if (!decoder.waitForFinished(30000))
        return {};
    return QString::fromUtf8(decoder.readAllStandardOutput());
}
