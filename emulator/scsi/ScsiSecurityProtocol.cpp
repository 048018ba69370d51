/*
 * Answers the two security protocol commands by checking the CDB, working out the transfer length
 * and passing the payload to the handler. FromResult then turns the handler's result into a SCSI
 * reply. Protocol 00h is the exception: In builds its pages here, and Out refuses it.
 */
#include "emulator/scsi/ScsiSecurityProtocol.h"

#include "emulator/scsi/ScsiBytes.h"
#include "emulator/scsi/ScsiSense.h"

#include <algorithm>
#include <vector>

namespace emu::ScsiSecurityProtocol {

namespace {

constexpr uint8_t kSecurityInformation = 0x00;
constexpr uint16_t kSupportedProtocols = 0x0000;
constexpr uint16_t kCertificate = 0x0001;

// Transfer length in bytes: INC_512 (byte 4 bit 7) counts 512-byte units.
size_t Length(std::span<const uint8_t> cdb)
{
    const uint64_t length = ScsiBytes::Get(cdb, 6, 4);
    // With INC_512 set, a length field of 2 means 1024 bytes. The product is formed in 64 bits,
    // where even the largest field value fits.
    return static_cast<size_t>((cdb[4] & 0x80) ? length * 512 : length);
}

ScsiReply FromResult(SecurityProtocolHandler::Result result, size_t transferred, bool descriptorSense)
{
    using namespace ScsiSense;
    switch (result) {
    case SecurityProtocolHandler::Result::Ok: {
        ScsiReply reply;
        reply.transferred = transferred;
        return reply;
    }
    case SecurityProtocolHandler::Result::Aborted:
        return CheckCondition(Key::AbortedCommand, 0x00, 0x00, descriptorSense);
    case SecurityProtocolHandler::Result::UnsupportedProtocol:
    case SecurityProtocolHandler::Result::InvalidField:
        break;
    }
    // An unsupported protocol and a bad field look the same to the host: ILLEGAL REQUEST with
    // 24h/00h, invalid field in CDB.
    return CheckCondition(Key::IllegalRequest, 0x24, 0x00, descriptorSense);
}

} // namespace

ScsiReply In(std::span<const uint8_t> cdb, std::span<uint8_t> data, SecurityProtocolHandler* handler,
             bool descriptorSense)
{
    using namespace ScsiSense;
    if (cdb.size() < 12)
        return CheckCondition(Key::IllegalRequest, 0x24, 0x00, descriptorSense);
    const uint8_t protocol = cdb[1];
    const uint16_t specific = static_cast<uint16_t>(ScsiBytes::Get(cdb, 2, 2));
    // The allocation length is only an upper bound, so it is cut to the buffer; data.first(length)
    // below requires that.
    const size_t length = std::min(Length(cdb), data.size());
    if (protocol == kSecurityInformation) {
        std::vector<uint8_t> page(8, 0);
        if (specific == kSupportedProtocols) {
            page.push_back(kSecurityInformation);
            // Protocol 00h is listed even without a handler. With a handler that offers two
            // protocols the list has 3 bytes, so the page is 11 bytes long with 3 in its length
            // field.
            if (handler)
                for (uint8_t p : handler->Protocols())
                    page.push_back(p);
            ScsiBytes::Put(page, 6, 2, page.size() - 8);
        } else if (specific == kCertificate) {
            // This shrinks the page from 8 bytes to 4, all zero, so the certificate length reads
            // as 0.
            page.resize(4, 0); // no certificate
        } else {
            return CheckCondition(Key::IllegalRequest, 0x24, 0x00, descriptorSense);
        }
        // A short allocation truncates the page without an error, while its length field still
        // tells the full size.
        const size_t n = std::min(length, page.size());
        std::copy_n(page.begin(), n, data.begin());
        ScsiReply reply;
        reply.transferred = n;
        return reply;
    }
    if (!handler)
        return CheckCondition(Key::IllegalRequest, 0x24, 0x00, descriptorSense);
    size_t transferred = 0;
    const auto result = handler->Receive(protocol, specific, data.first(length), transferred);
    return FromResult(result, transferred, descriptorSense);
}

ScsiReply Out(std::span<const uint8_t> cdb, std::span<uint8_t> data, SecurityProtocolHandler* handler,
              bool descriptorSense)
{
    using namespace ScsiSense;
    if (cdb.size() < 12)
        return CheckCondition(Key::IllegalRequest, 0x24, 0x00, descriptorSense);
    const uint8_t protocol = cdb[1];
    const uint16_t specific = static_cast<uint16_t>(ScsiBytes::Get(cdb, 2, 2));
    const size_t length = Length(cdb);
    if (!handler || protocol == kSecurityInformation)
        return CheckCondition(Key::IllegalRequest, 0x24, 0x00, descriptorSense);
    // Unlike In, a length beyond the buffer isn't cut: the handler would get a partial payload.
    // The request fails at the transport level, with no sense data, before the handler is called.
    if (data.size() < length)
        return ScsiReply { Transport::BadRequest, ScsiStatus::Good, {}, 0 };
    const auto result = handler->Send(protocol, specific, data.first(length));
    return FromResult(result, length, descriptorSense);
}

} // namespace emu::ScsiSecurityProtocol
