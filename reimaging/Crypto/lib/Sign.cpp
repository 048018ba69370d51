#include "reimaging/Crypto/lib/Sign.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/LogSink.h"

#include <openssl/evp.h>

#include <utility>

namespace CorvaneCrypto {

namespace {

// The step codes of the failure line.
enum Step {
    Passed = 0,
    InitStep = 2,
    PayloadStep = 3,
    IvStep = 4,
    EncryptedKeyStep = 5,
    LengthStep = 6,
    FinalStep = 7,
    WrittenStep = 8,
    PaddingStep = 9,
    ResizeStep = 10,
};

} // namespace

Sign::Sign(std::shared_ptr<AsymmetricKey> key, const EVP_MD* md, int padding, int saltLength)
    : key_(std::move(key))
    , md_(md)
    , ctx_(EVP_MD_CTX_new())
    , padding_(padding)
    , saltLength_(saltLength)
{
    if (!ctx_) {
        LogSink::openSslFailure(ContextError);
        throw CorvaneCryptoException(ContextError);
    }
}

Sign::~Sign()
{
    EVP_MD_CTX_free(ctx_);
}

bool Sign::sign(IssueReportBinaryBlock& block)
{
    EVP_PKEY* keyObject = key_ ? key_->loadEncryptedKey() : nullptr;
    EVP_PKEY_CTX* keyContext = nullptr; // owned by ctx_
    Step failed = Passed;
    std::size_t length = 0;
    if (!keyObject || EVP_DigestSignInit(ctx_, &keyContext, md_, nullptr, keyObject) != 1)
        failed = InitStep;
    else if (EVP_PKEY_CTX_set_rsa_padding(keyContext, padding_) != 1
             || (padding_ == PssPadding && EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, saltLength_) != 1))
        failed = PaddingStep;
    else if (EVP_DigestSignUpdate(ctx_, block.payload.bytes, block.payload.size) != 1)
        failed = PayloadStep;
    else if (EVP_DigestSignUpdate(ctx_, block.iv.bytes, block.iv.size) != 1)
        failed = IvStep;
    else if (EVP_DigestSignUpdate(ctx_, block.encryptedKey.bytes, block.encryptedKey.size) != 1)
        failed = EncryptedKeyStep;
    else if (EVP_DigestSignFinal(ctx_, nullptr, &length) != 1)
        failed = LengthStep;
    else if (!block.signature.resize(length))
        failed = ResizeStep;
    else if (EVP_DigestSignFinal(ctx_, block.signature.bytes, &length) != 1)
        failed = FinalStep;
    else if (length != block.signature.size)
        failed = WrittenStep;

    EVP_MD_CTX_reset(ctx_);
    AsymmetricKey::freeKeyObject(keyObject);
    if (failed != Passed) {
        // Half a signature is no signature.
        block.signature.resize(0);
        LogSink::openSslFailure(SignError, failed);
        throw CorvaneCryptoException(SignError);
    }
    return true;
}

Data Sign::signData(const Data& data)
{
    IssueReportBinaryBlock block;
    block.payload.bytes = data.bytes;
    block.payload.size = data.size;
    block.payload.owns = false;
    sign(block);
    return block.signature;
}

} // namespace CorvaneCrypto
