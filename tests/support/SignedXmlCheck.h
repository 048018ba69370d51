#pragma once

#include <QByteArray>
#include <QString>

// Whether a delivered report XML verifies against a report signing key, done
// as a verifier in another process would: python3 rebuilds the signed text from the
// bytes alone and the openssl tool checks the signature.
namespace SignedXmlCheck {

// publicKey: the PEM of the signing key's public half (build/secrets/public/).
bool Verifies(const QByteArray& document, const QString& publicKey);

} // namespace SignedXmlCheck
