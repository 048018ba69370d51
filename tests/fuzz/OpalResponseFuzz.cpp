// A TCG method response (ComPacket, packet, subpacket and token stream) as a drive returns it.
#include "Device/Commands/Opal/Response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Opal::Response response;
    response.Parse(data, size);
    (void)response.ComPacketLength();
    (void)response.PacketLength();
    (void)response.SubPacketLength();
    for (std::size_t index = 0; index < response.GetTokenCount() + 2; ++index) {
        (void)response.GetTokenType(index);
        (void)response.GetUint64(index);
        (void)response.GetUint8(index);
        (void)response.GetString(index);
    }
    return 0;
}
