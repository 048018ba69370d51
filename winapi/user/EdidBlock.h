#pragma once

#ifndef _WIN32

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace winapi::user {

// What the display stand-in takes from a monitor's EDID base block: the PnP identifier
// (three-letter maker code and product code), the product name descriptor and the first
// detailed timing, which is the preferred one. Nothing is read past the blob; a blob
// shorter than 128 bytes or without the fixed header gives an invalid block.
class EdidBlock {
public:
    explicit EdidBlock(const QByteArray& blob);

    bool IsValid() const { return m_valid; }
    // "DEL4082"; empty when invalid or the maker code holds letters outside A-Z.
    QString PnpId() const { return m_pnp; }
    std::uint16_t ManufacturerWord() const { return m_manufacturer; }
    std::uint16_t ProductCode() const { return m_product; }
    // The display product name descriptor (tag FCh), trimmed; empty when absent.
    QString ProductName() const { return m_name; }

    // The first detailed timing; a pixel clock of 0 means none.
    std::uint64_t PixelClockHz() const { return m_pixelClockHz; }
    std::uint32_t ActiveWidth() const { return m_activeWidth; }
    std::uint32_t ActiveHeight() const { return m_activeHeight; }
    std::uint32_t TotalWidth() const { return m_totalWidth; }
    std::uint32_t TotalHeight() const { return m_totalHeight; }

private:
    bool m_valid = false;
    QString m_pnp;
    std::uint16_t m_manufacturer = 0;
    std::uint16_t m_product = 0;
    QString m_name;
    std::uint64_t m_pixelClockHz = 0;
    std::uint32_t m_activeWidth = 0;
    std::uint32_t m_activeHeight = 0;
    std::uint32_t m_totalWidth = 0;
    std::uint32_t m_totalHeight = 0;
};

} // namespace winapi::user

#endif
