// The crypto library under OpenSSL memory functions of this program's own: every block
// OpenSSL frees passes through them, so they see whether our buffers, unmasked keys and
// scratch buffers were wiped first, and they can refuse an allocation to show what a
// failure leaves behind. They must be installed before OpenSSL allocates anything, so
// this file has its own main.

#include "reimaging/Crypto/lib/AsymmetricEncryption.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/Digest.h"
#include "reimaging/Crypto/lib/HybridEncryption.h"
#include "reimaging/Crypto/lib/ObfuscatedData.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "reimaging/Crypto/lib/Sign.h"
#include "reimaging/Crypto/lib/SymmetricEncryption.h"

#include "CryptoTools.h"

#include <openssl/crypto.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace CryptoTools;
using CorvaneCrypto::CorvaneCryptoException;

namespace {

// Each block carries its size in front, for the checks at its release.
constexpr std::size_t Header = 16;

struct Watch {
    bool on = false;
    // Whether each block freed while watching was all zero, by address.
    std::map<const void*, bool> zeroAtFree;
    // The contents of the blocks freed while watching that were not all zero.
    std::vector<std::string> unwiped;
    // The crypto library's next allocation of this size fails (0: none). OpenSSL's own
    // allocations go through, as some of their failures it rides out.
    std::size_t refuseSize = 0;
};
Watch watch;

std::size_t SizeOf(void* user)
{
    std::size_t size;
    std::memcpy(&size, static_cast<char*>(user) - Header, sizeof size);
    return size;
}

void Released(void* user)
{
    if (!user || !watch.on)
        return;
    const auto* bytes = static_cast<const unsigned char*>(user);
    const std::size_t size = SizeOf(user);
    const bool zero = std::all_of(bytes, bytes + size, [](unsigned char b) {
        return b == 0;
    });
    watch.zeroAtFree[user] = zero;
    if (!zero)
        watch.unwiped.emplace_back(reinterpret_cast<const char*>(bytes), size);
}

void* Allocate(std::size_t size, const char* file, int)
{
    if (watch.refuseSize != 0 && size == watch.refuseSize && file && std::strstr(file, "Crypto/lib/")) {
        watch.refuseSize = 0;
        return nullptr;
    }
    char* block = static_cast<char*>(std::malloc(size + Header));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + Header;
}

void Free(void* user, const char*, int)
{
    if (!user)
        return;
    Released(user);
    std::free(static_cast<char*>(user) - Header);
}

void* Reallocate(void* user, std::size_t size, const char* file, int line)
{
    if (!user)
        return Allocate(size, file, line);
    void* moved = Allocate(size, file, line);
    if (!moved)
        return nullptr;
    std::memcpy(moved, user, std::min(size, SizeOf(user)));
    Free(user, file, line);
    return moved;
}

bool Holds(const std::string& block, const Data& secret)
{
    return secret.size > 0
        && block.find(std::string(reinterpret_cast<const char*>(secret.bytes), secret.size)) != std::string::npos;
}

// Starts watching; the destructor stops.
class Watching {
public:
    Watching()
    {
        watch = Watch();
        watch.on = true;
    }
    ~Watching() { watch.on = false; }
    // Whether a freed block that was not wiped held secret.
    static bool Leaked(const Data& secret)
    {
        return std::any_of(watch.unwiped.begin(), watch.unwiped.end(), [&](const std::string& block) {
            return Holds(block, secret);
        });
    }
    static bool FreedZeroed(const void* block)
    {
        const auto it = watch.zeroAtFree.find(block);
        return it != watch.zeroAtFree.end() && it->second;
    }
};

Data Marker(std::uint64_t size)
{
    Data data(size);
    for (std::uint64_t i = 0; i < size; ++i)
        data.bytes[i] = static_cast<unsigned char>(0xa0 + i % 31);
    return data;
}

TEST(OpenSslMemoryTest, DataBuffersAreZeroedBeforeTheyAreFreed)
{
    const struct {
        const char* what;
        void (*release)(Data&);
    } paths[] = {
        { "destroyed",
          [](Data& data) {
              Data gone(std::move(data));
          } },
        { "resized to 0",
          [](Data& data) {
              data.resize(0);
          } },
        { "grown",
          [](Data& data) {
              data.resize(data.size * 8);
          } },
        { "assigned over by a move",
          [](Data& data) {
              data = Marker(3);
          } },
        { "appended to",
          [](Data& data) {
              data.append(Marker(4096));
          } },
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.what);
        const Watching watching;
        Data data = Marker(64);
        const void* block = data.bytes;
        p.release(data);
        EXPECT_TRUE(Watching::FreedZeroed(block));
        EXPECT_FALSE(Watching::Leaked(Marker(64)));
    }

    {
        const Watching watching;
        CorvaneCrypto::ObfuscatedData masked;
        masked.wrap(Marker(64));
        const void* block = masked.bytes;
        masked.wrap(Marker(1000));
        EXPECT_TRUE(Watching::FreedZeroed(block));
    }

    // Shrinking keeps the block and wipes its cut tail.
    Data shrunk = Marker(64);
    ASSERT_TRUE(shrunk.resize(8));
    EXPECT_EQ(SizeOf(shrunk.bytes), 64u);
    EXPECT_TRUE(std::all_of(shrunk.bytes + 8, shrunk.bytes + 64, [](unsigned char b) {
        return b == 0;
    }));
}

TEST(OpenSslMemoryTest, NoUnmaskedKeyOrScratchBufferOutlivesItsCall)
{
    const Watching watching;
    // A symmetric key, unmasked only for the cipher's set-up.
    const Data key = Marker(32);
    const Data iv = Marker(16);
    {
        CorvaneCrypto::SymmetricEncryption aes(CorvaneCrypto::SymmetricEncryption::aes256Cbc());
        aes.setKey(key);
        const Data cipherText = aes.encrypt(FromText("plain text"), iv);
        aes.decrypt(cipherText, iv);
    }
    EXPECT_FALSE(Watching::Leaked(key));

    // Key records: the AES key and IV of each, and the public key's deciphered scratch copy.
    const ToolRecord privateRecord = RecordFromPem(PairPem("StartupReportSigningKey"), true);
    const ToolRecord publicRecord = RecordFromPem(PairPem("StartupReportSigningKey"), false);
    Data dataKey;
    {
        auto privateKey = std::make_shared<CorvaneCrypto::PrivateKey>("private", privateRecord.encryptedDer,
                                                                      privateRecord.maskedKey, privateRecord.maskedIv);
        auto publicKey = std::make_shared<CorvaneCrypto::PublicKey>("public", publicRecord.encryptedDer,
                                                                    publicRecord.maskedKey, publicRecord.maskedIv);
        EXPECT_EQ(publicKey->fingerprint(), privateKey->fingerprint());
        CorvaneCrypto::Sign signer(privateKey, CorvaneCrypto::Digest::sha256(), CorvaneCrypto::Sign::PssPadding,
                                   CorvaneCrypto::Sign::SaltLengthDigest);
        signer.signData(FromText("signed"));
        CorvaneCrypto::HybridEncryption sealer(publicKey, CorvaneCrypto::SymmetricEncryption::aes256Cbc(),
                                               CorvaneCrypto::AsymmetricEncryption::OaepPadding);
        const auto block = sealer.encrypt(FromText("sealed"));
        dataKey = CorvaneCrypto::AsymmetricEncryption(privateKey, CorvaneCrypto::AsymmetricEncryption::OaepPadding)
                      .decrypt(block.encryptedKey);
    }
    ASSERT_EQ(dataKey.size, 32u);
    for (const Data* secret :
         std::initializer_list<const Data*> { &privateRecord.aesKey, &privateRecord.aesIv, &publicRecord.aesKey,
                                              &publicRecord.aesIv, &publicRecord.der, &dataKey }) {
        EXPECT_FALSE(Watching::Leaked(*secret)) << Hex(*secret).left(32).toStdString();
    }
}

TEST(OpenSslMemoryTest, ARefusedAllocationLeavesEveryObjectUsable)
{
    Data small = FromText("0123456789");
    const Data large = Marker(1000);

    watch.refuseSize = 1000;
    EXPECT_EQ(ThrownText([&] {
                  small = large;
              }),
              CorvaneCrypto::Data::AllocateError);
    EXPECT_EQ(ToQt(small), QByteArray("0123456789"));
    watch.refuseSize = 1000;
    EXPECT_FALSE(small.resize(1000));
    EXPECT_EQ(ToQt(small), QByteArray("0123456789"));
    watch.refuseSize = 1010;
    EXPECT_FALSE(small.append(large));
    EXPECT_EQ(ToQt(small), QByteArray("0123456789"));
    watch.refuseSize = 777;
    EXPECT_EQ(ThrownText([] {
                  Data(777);
              }),
              CorvaneCrypto::Data::AllocateError);
    small = large;
    EXPECT_EQ(ToQt(small), ToQt(large));

    // The signer: a refused allocation fails one signature, not the next.
    const ToolRecord record = RecordFromPem(PairPem("StartupReportSigningKey"), true);
    auto key = std::make_shared<CorvaneCrypto::PrivateKey>("Corvane 2018 1128", record.encryptedDer, record.maskedKey,
                                                           record.maskedIv);
    CorvaneCrypto::Sign signer(key, CorvaneCrypto::Digest::sha256(), CorvaneCrypto::Sign::PssPadding,
                               CorvaneCrypto::Sign::SaltLengthDigest);
    const QByteArray message = "<report>signed after a failure</report>";
    watch.refuseSize = 256; // the signature's buffer
    EXPECT_EQ(ThrownText([&] {
                  signer.signData(FromQt(message));
              }),
              CorvaneCrypto::Sign::SignError);
    EXPECT_EQ(watch.refuseSize, 0u);
    const Data signature = signer.signData(FromQt(message));
    QString why;
    EXPECT_TRUE(ToolVerifiesPss("sha256", "32", PublicPem("StartupReportSigningKey"), message, signature, &why))
        << why.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    if (CRYPTO_set_mem_functions(Allocate, Reallocate, Free) != 1) {
        std::fprintf(stderr, "OpenSSL allocated before its memory functions were set\n");
        return 1;
    }
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
