// What a client on this computer sends the loopback relay of a bounded request before it
// relays anything: a SOCKS 5 greeting and connect request, read step by step as the relay
// reads them.
#include "common/Trust/BoundedRequestRelay.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Relay = Common::Trust::BoundedRequestRelay;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    bool greeted = false;
    for (;;) {
        const Relay::SocksStep step = Relay::ReadSocks(bytes, greeted);
        if (step.used < 0 || step.used > bytes.size())
            std::abort();
        bytes.remove(0, step.used);
        if (step.kind != Relay::SocksStep::Kind::Greeting)
            break;
        if (greeted || step.used < 2)
            std::abort();
        greeted = true;
    }
    return 0;
}
