#pragma once

#include <QByteArray>
#include <QString>

// The builder's side of the "<enc>" option values: a fresh random IV, then the AES-256-CBC
// cipher text of the value's UTF-8 bytes under the SHA-256 of the passphrase, in Base64.
// The crypto library does the work; these turn its failures into an empty result and a
// log line. The passphrase is the same in every program of a build, so such a value is
// obfuscated, not secret, to anyone who holds a program of the build.

// The build's passphrase, the one every caller passes.
QString secretValuePassphrase();

// Base64 of encryptData over the text's UTF-8 bytes; empty on failure.
QString encryptText(const QString& passphrase, const QString& text);
// decryptData of the Base64 text, whose characters outside the alphabet are skipped, as
// UTF-8; empty on failure.
QString decryptText(const QString& passphrase, const QString& base64);
// A fresh 16-byte IV followed by the cipher text; empty on failure.
QByteArray encryptData(const QString& passphrase, const QByteArray& bytes);
// The plain bytes of IV and cipher text; empty for 16 bytes or fewer ("Invalid
// initialization vector"), a wrong passphrase or damaged data.
QByteArray decryptData(const QString& passphrase, const QByteArray& bytes);
// 32 bytes; empty on failure.
QByteArray sha256Digest(const QByteArray& bytes);
