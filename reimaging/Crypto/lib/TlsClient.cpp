#include "reimaging/Crypto/lib/TlsClient.h"

#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>

namespace CorvaneCrypto {

namespace {

// What one read from the socket may take: many records at once, where a record at a time
// would cost two system calls for each 16 KiB.
constexpr std::size_t ReadAheadBytes = 256 * 1024;

std::string QueuedError()
{
    char text[256];
    ERR_error_string_n(ERR_peek_error(), text, sizeof text);
    return text;
}

} // namespace

TlsClient::TlsClient(int socket, const std::string& host, const std::vector<Data>& roots, bool systemRoots)
{
    ERR_clear_error();
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_ || SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) != 1
        || (systemRoots && SSL_CTX_set_default_verify_paths(context_) != 1)) {
        error_ = QueuedError();
        LogSink::openSslFailure(SetupError);
        return;
    }
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_read_ahead(context_, 1);
    SSL_CTX_set_default_read_buffer_len(context_, ReadAheadBytes);
    X509_STORE* store = SSL_CTX_get_cert_store(context_);
    for (const Data& root : roots) {
        const unsigned char* at = root.bytes;
        if (X509* certificate = d2i_X509(nullptr, &at, long(root.size))) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
    // A root that does not parse is no root; the rest still count.
    ERR_clear_error();

    ssl_ = SSL_new(context_);
    bool ready = ssl_ && SSL_set_fd(ssl_, socket) == 1;
    if (ready) {
        X509_VERIFY_PARAM* check = SSL_get0_param(ssl_);
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // An address is matched against the certificate's addresses and is never sent as the
        // server name, which names hosts only.
        if (X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) != 1) {
            ERR_clear_error();
            ready = !host.empty() && SSL_set1_host(ssl_, host.c_str()) == 1
                && SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1;
        }
    }
    if (!ready) {
        error_ = QueuedError();
        LogSink::openSslFailure(SetupError);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
}

TlsClient::~TlsClient()
{
    SSL_free(ssl_);
    SSL_CTX_free(context_);
}

TlsClient::Status TlsClient::handshake()
{
    if (!ssl_)
        return Status::Failed;
    ERR_clear_error();
    const int result = SSL_connect(ssl_);
    if (result == 1)
        return Status::Done;
    const Status outcome = status(result);
    // A server that hangs up in the handshake has given no connection to end.
    return outcome == Status::Closed || outcome == Status::Cut ? Status::Failed : outcome;
}

TlsClient::Status TlsClient::read(unsigned char* into, std::size_t size, std::size_t& got)
{
    got = 0;
    if (!ssl_)
        return Status::Failed;
    ERR_clear_error();
    const int result = SSL_read_ex(ssl_, into, size, &got);
    return result == 1 ? Status::Done : status(result);
}

TlsClient::Status TlsClient::write(const unsigned char* from, std::size_t size)
{
    if (!ssl_)
        return Status::Failed;
    ERR_clear_error();
    std::size_t written = 0;
    const int result = SSL_write_ex(ssl_, from, size, &written);
    return result == 1 ? Status::Done : status(result);
}

bool TlsClient::pending() const
{
    return ssl_ && SSL_has_pending(ssl_) == 1;
}

TlsClient::Status TlsClient::status(int result)
{
    const int code = SSL_get_error(ssl_, result);
    switch (code) {
    case SSL_ERROR_WANT_READ:
        return Status::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Status::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        error_ = "the server closed the connection";
        return Status::Closed;
    case SSL_ERROR_SSL:
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            error_ = "the connection ended without TLS's closing alert";
            return Status::Cut;
        }
        if (const long verified = SSL_get_verify_result(ssl_); verified != X509_V_OK)
            error_ = std::string("certificate rejected: ") + X509_verify_cert_error_string(verified);
        else
            error_ = QueuedError();
        break;
    case SSL_ERROR_SYSCALL:
        if (errno == ECONNRESET || errno == EPIPE) {
            ERR_clear_error();
            error_ = std::strerror(errno);
            return Status::Cut;
        }
        error_ = ERR_peek_error() != 0 ? QueuedError() : std::string(std::strerror(errno));
        break;
    default:
        error_ = QueuedError();
        break;
    }
    ERR_clear_error();
    LogSink::failure("TlsClient: " + error_);
    return Status::Failed;
}

} // namespace CorvaneCrypto
