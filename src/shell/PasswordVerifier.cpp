/*
 * Makes and checks the stored form of a password with libsodium. make() returns a string carrying
 * its own salt and cost settings, so matches() needs only that string and the typed text. The
 * prefix decides whether matches() verifies a hash or compares plain text.
 */
#include "shell/PasswordVerifier.h"

#include <sodium.h>
#include <stdexcept>

namespace dalu::PasswordVerifier {

namespace {
void ensureSodium() {
    // sodium_init() gives 0 on the first start and 1 when already started; the static keeps one
    // result for the whole run.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}
const char kScheme[] = "$argon2id$";
} // namespace

QString make(const QString& password) {
    ensureSodium();
    // The length passed on counts UTF-8 bytes, not characters: "é" counts as 2.
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool isVerifier(const QString& stored) { return stored.startsWith(QLatin1String(kScheme)); }

bool matches(const QString& stored, const QString& typed) {
    if (stored.isEmpty()) return typed.isEmpty();
    if (!isVerifier(stored)) return stored == typed;
    ensureSodium();
    const QByteArray v = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(v.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

// An empty value and an existing verifier give false; "abc" gives true.
bool needsUpgrade(const QString& stored) { return !stored.isEmpty() && !isVerifier(stored); }

} // namespace dalu::PasswordVerifier
