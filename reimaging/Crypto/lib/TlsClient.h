#pragma once

#include "reimaging/Crypto/lib/Data.h"

#include <openssl/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace CorvaneCrypto {

// The client end of one TLS connection (1.2 or newer) over a connected non-blocking socket
// that the caller owns, waits on and closes. The server's chain must lead to one of the
// given roots, or with systemRoots to one of this computer's (OpenSSL's default bundle and
// hashed folder, from which it reads only the roots a chain asks for), and its certificate
// must name the host: a DNS name (also sent as the server name) or an IP address, matched
// against the certificate's addresses.
class TlsClient {
public:
    static constexpr const char* SetupError = "TlsClient::TlsClient setup failed";

    enum class Status {
        Done,      // the call did its work
        WantRead,  // call again once the socket is readable
        WantWrite, // call again once the socket is writable
        Closed,    // the server ended the connection with TLS's closing alert
        Cut,       // the connection ended without that alert: whatever followed is lost
        Failed,    // error() says why
    };

    TlsClient(int socket, const std::string& host, const std::vector<Data>& roots, bool systemRoots);
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    Status handshake();
    // Up to size bytes of the stream into `into`; got says how many (Done only).
    Status read(unsigned char* into, std::size_t size, std::size_t& got);
    // All size bytes, or none: a call that wants the socket again is repeated with the same
    // bytes.
    Status write(const unsigned char* from, std::size_t size);
    // Whether bytes already taken from the socket wait to be read, so that waiting for the
    // socket first would wait for nothing.
    bool pending() const;
    // Why the last call failed; for a certificate OpenSSL's reason for rejecting it.
    const std::string& error() const { return error_; }

private:
    Status status(int result);

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string error_;
};

} // namespace CorvaneCrypto
