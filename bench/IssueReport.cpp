// One issue report as the start-up program builds it, for bench/issue_report.sh: every file of
// a folder read into memory as an archive member, the document rendered with its integrity
// value, the xz archive and its encrypted, signed block, and the text written out.
//
//   bench_IssueReport <integrity.pem> <encryption.pem> <signing.pem> <folder> <report.xml>
//
// Prints "seconds <s> archive-input <bytes> document <bytes>"; the seconds cover the
// document alone (toXml), not reading the files.
#include "startup/qml/Corvane/TovCommon/IssueReportWriter.h"

#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"

#include <openssl/pem.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

namespace {

EVP_PKEY* readKey(const char* path)
{
    BIO* bio = BIO_new_file(path, "r");
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return key;
}

template <class Key>
std::shared_ptr<Key> key(const char* path, const char* role)
{
    EVP_PKEY* object = readKey(path);
    if (!object)
        throw std::runtime_error(std::string("cannot read ") + path);
    auto made = std::make_shared<Key>(role, object);
    EVP_PKEY_free(object);
    return made;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::cerr << "usage: bench_IssueReport integrity.pem encryption.pem signing.pem folder report.xml\n";
        return 2;
    }
    try {
        TovCommon::IssueReportWriter writer;
        writer.setComment("Benchmark report");
        writer.setDocumentId("00000000-0000-4000-8000-000000000000");
        writer.setProductName("Corvane Tov Reimaging - Startup");
        writer.setProductId("19");
        writer.setProductVersion("2.1.1");
        writer.setKeyIdentifier("1128");
        writer.setIntegrityKey(key<CorvaneCrypto::PrivateKey>(argv[1], "1128 private key"));
        writer.setEncryptionKey(key<CorvaneCrypto::PublicKey>(argv[2], "issue report public key"));
        writer.setEncryptionKeyId(1400);
        writer.setSigningKey(key<CorvaneCrypto::PrivateKey>(argv[3], "TOV Startup private key"));
        writer.setSigningKeyId(1405);

        const std::filesystem::path folder(argv[4]);
        std::uintmax_t input = 0;
        for (const auto& file : std::filesystem::recursive_directory_iterator(folder)) {
            if (!file.is_regular_file())
                continue;
            std::ifstream stream(file.path(), std::ios::binary);
            std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            input += data.size();
            writer.addEntry(std::filesystem::relative(file.path(), folder).generic_string(), std::move(data));
        }

        const auto start = std::chrono::steady_clock::now();
        const std::string document = writer.toXml();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::ofstream(argv[5], std::ios::binary) << document;
        std::cout << "seconds " << took.count() << " archive-input " << input << " document " << document.size()
                  << std::endl;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
