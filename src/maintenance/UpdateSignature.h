#pragma once
// Signatures of the program files published by the vendor: an Ed25519
// detached signature of the whole file, kept beside it as "<file>.sig" (one
// line of base64). Only files signed with the vendor's key are installed;
// the public half of that key is built into the program.

#include <QByteArray>
#include <QString>

namespace dalu::UpdateSignature {

// "<file>.sig".
QString signaturePath(const QString& file);

// The public key new program files must verify with: the one built into the
// program (empty when the build carries none: nothing is then installed).
QByteArray vendorPublicKey();
// Tests sign their own program files with a key of their own. Only code can
// call this; no setting or file changes the key. An empty key restores the
// built-in one.
void replaceVendorKeyForTests(const QByteArray& publicKey);

// A new key pair (32-byte public key, 64-byte secret key).
struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};
KeyPair generate();
// The public half of a secret key (empty for a key of the wrong size).
QByteArray publicKeyOf(const QByteArray& secretKey);

// The signature of `data` (64 bytes), empty for a secret key of the wrong size.
QByteArray sign(const QByteArray& data, const QByteArray& secretKey);
bool verify(QByteArrayView data, const QByteArray& signature, const QByteArray& publicKey);

// Reads "<file>.sig" (base64; surrounding blanks allowed) and checks `file`
// against it. False for a missing, empty or unreadable file or signature.
bool verifyFile(const QString& file, const QByteArray& publicKey = vendorPublicKey());
// Writes "<file>.sig"; false when the file cannot be read or the signature written.
bool signFile(const QString& file, const QByteArray& secretKey);

// The text form of keys and signatures (base64) and back; empty when invalid.
QByteArray toText(const QByteArray& bytes);
QByteArray fromText(const QByteArray& text);

} // namespace dalu::UpdateSignature
