/*
 * Signs and verifies files with libsodium's detached Ed25519 functions and keeps each signature as
 * base64 text beside its file. signFile() and verifyFile() handle the files and pass the bytes to
 * sign() and verify(), while toText() and fromText() convert to and from the stored form. Failures
 * come back as an empty array or false, so callers test the result rather than catch an error. The
 * key set for tests is the one shared state that changes, and keyLock guards it.
 */
#include "maintenance/UpdateSignature.h"

#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <sodium.h>

#ifndef DALU_UPDATE_PUBLIC_KEY
#define DALU_UPDATE_PUBLIC_KEY ""
#endif

namespace dalu::UpdateSignature {

namespace {

// The vendor's public key, in base64, set in the build (see README).
constexpr char kBuiltInKey[] = DALU_UPDATE_PUBLIC_KEY;

// Held for each access to testKey(), as keys may be read on a worker thread while another sets
// them.
QMutex keyLock;
QByteArray& testKey() {
    static QByteArray key;
    return key;
}

bool ready() {
    // sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure. The
    // static runs it once, even with several threads calling.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QString signaturePath(const QString& file) {
    return file + QStringLiteral(".sig");
}

QByteArray vendorPublicKey() {
    {
        QMutexLocker l(&keyLock);
        if (!testKey().isEmpty()) return testKey();
    }
    const QByteArray key = fromText(QByteArray(kBuiltInKey));
    // A key that decodes to another length than 32 bytes is reported as empty, which verify()
    // refuses by its size.
    return key.size() == crypto_sign_PUBLICKEYBYTES ? key : QByteArray();
}

void replaceVendorKeyForTests(const QByteArray& publicKey) {
    QMutexLocker l(&keyLock);
    testKey() = publicKey;
}

KeyPair generate() {
    KeyPair k;
    if (!ready()) return k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                        reinterpret_cast<unsigned char*>(k.secretKey.data()));
    return k;
}

QByteArray publicKeyOf(const QByteArray& secretKey) {
    if (!ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    // An Ed25519 secret key in libsodium's form carries its public key in its second half, so
    // nothing is recomputed.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return pk;
}

QByteArray sign(const QByteArray& data, const QByteArray& secretKey) {
    if (!ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    QByteArray sig(crypto_sign_BYTES, '\0');
    // The null pointer declines the signature's length, which is fixed at 64 bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

bool verify(QByteArrayView data, const QByteArray& signature, const QByteArray& publicKey) {
    // libsodium receives bare pointers and reads 64 and 32 bytes whatever the arrays hold, so the
    // sizes must be checked first.
    if (!ready() || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

bool verifyFile(const QString& file, const QByteArray& publicKey) {
    QFile sigFile(signaturePath(file));
    if (!sigFile.open(QIODevice::ReadOnly)) return false;
    // 64 bytes make 88 characters of base64; the limit leaves ample room for blanks and keeps a
    // huge file from being loaded.
    const QByteArray signature = fromText(sigFile.read(1024));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0) return false;
    // Mapped rather than read: a program file is tens of megabytes.
    if (const uchar* map = f.map(0, f.size()))
        return verify(QByteArrayView(reinterpret_cast<const char*>(map), f.size()), signature,
                      publicKey);
    // Reached when the file cannot be mapped, as on some file systems: the same check on a copy in
    // memory.
    return verify(f.readAll(), signature, publicKey);
}

bool signFile(const QString& file, const QByteArray& secretKey) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray signature = sign(f.readAll(), secretKey);
    if (signature.isEmpty()) return false;
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed write leaves an
    // earlier signature intact.
    QSaveFile out(signaturePath(file));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(toText(signature) + '\n');
    return out.commit();
}

QByteArray toText(const QByteArray& bytes) {
    return bytes.toBase64();
}

QByteArray fromText(const QByteArray& text) {
    // Strict decoding refuses any foreign character, including the line end that signFile() adds,
    // hence the trimming first.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

} // namespace dalu::UpdateSignature
