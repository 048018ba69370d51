#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A monitor's EDID base block made by a test (version 1.4, digital, a checksum that
// adds up), and the text the edid-decode tool gives for a blob, so that a test checks
// its blobs with an independent reader before using them.
class EdidBlob {
public:
    QString maker = QStringLiteral("DEL");
    std::uint16_t product = 0x4082;
    std::uint8_t week = 10;
    std::uint8_t yearByte = 31; // year - 1990
    std::uint8_t widthCm = 53;
    std::uint8_t heightCm = 30;
    QString name = QStringLiteral("DELL U2415");
    // First detailed timing: pixel clock in 10 kHz units, active and blanking sizes.
    std::uint16_t pixelClock = 14850;
    std::uint16_t hActive = 1920;
    std::uint16_t hBlank = 280;
    std::uint16_t vActive = 1080;
    std::uint16_t vBlank = 45;

    QByteArray Bytes() const;

    // edid-decode's report of the blob; empty when the tool cannot be run.
    static QString Decode(const QByteArray& blob);
};
