#pragma once

#include "Device/Buffers/IBuffer.h"

namespace Buffers {

// One byte written everywhere (kind 1).
class RepeatingByte : public IBuffer {
public:
    explicit RepeatingByte(std::uint8_t value);
    // A random byte from 0x01 to 0xFE: never all zeros or all ones, so the solid
    // random pass cannot be mistaken for a zero or ones pass.
    RepeatingByte();

    std::int32_t GetKind() const override { return KindRepeatingByte; }
    [[nodiscard]] bool Fill(std::uint8_t* data, std::uint32_t length) override;
    bool Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                std::int32_t* mismatchedSectors) override;

    std::uint8_t GetValue() const { return m_value; }

private:
    std::uint8_t m_value;
};

} // namespace Buffers
