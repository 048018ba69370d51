// What a client on this computer sends the loopback relay of a bounded request before it
// relays anything: a SOCKS 5 greeting, a user name and password, and a connect request,
// read step by step as the relay reads them.
#include "common/Trust/BoundedRequestRelay.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Relay = Common::Trust::BoundedRequestRelay;
    // The credentials the stored inputs present.
    static const QByteArray user("relay-user");
    static const QByteArray password("relay-password");
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Relay::SocksStage stage = Relay::SocksStage::Greeting;
    for (;;) {
        const Relay::SocksStep step = Relay::ReadSocks(bytes, stage, user, password);
        if (step.used < 0 || step.used > bytes.size())
            std::abort();
        bytes.remove(0, step.used);
        if (step.kind == Relay::SocksStep::Kind::Greeting) {
            if (stage != Relay::SocksStage::Greeting || step.used < 2)
                std::abort();
            stage = Relay::SocksStage::Authentication;
        } else if (step.kind == Relay::SocksStep::Kind::Authenticated) {
            if (stage != Relay::SocksStage::Authentication || step.used < 3)
                std::abort();
            stage = Relay::SocksStage::Request;
        } else {
            break;
        }
    }
    return 0;
}
