#include "Device/Scsi/SecurityProtocol.h"

#include "Device/Bytes.h"

namespace Scsi {

namespace {

constexpr std::uint8_t Increment512 = 0x80;

Cdb MakeSecurityProtocol(std::uint8_t opCode, std::uint8_t protocol, std::uint16_t specific, std::uint32_t byteLength)
{
    Cdb cdb;
    cdb.bytes[0] = opCode;
    cdb.length = 12;
    cdb.bytes[1] = protocol;
    Bytes::PutBe(cdb.bytes, 2, 2, specific);
    cdb.bytes[4] = Increment512;
    Bytes::PutBe(cdb.bytes, 6, 4, byteLength / SecurityTransferUnit);
    return cdb;
}

} // namespace

Cdb MakeSecurityProtocolIn(std::uint8_t protocol, std::uint16_t specific, std::uint32_t byteLength)
{
    return MakeSecurityProtocol(Op::SecurityProtocolIn, protocol, specific, byteLength);
}

Cdb MakeSecurityProtocolOut(std::uint8_t protocol, std::uint16_t specific, std::uint32_t byteLength)
{
    return MakeSecurityProtocol(Op::SecurityProtocolOut, protocol, specific, byteLength);
}

} // namespace Scsi
