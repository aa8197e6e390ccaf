#pragma once
// What UTILISATEUR.PASS holds: an Argon2id verifier ("$argon2id$..."), made
// with a random salt per user. An empty value means no password; any other
// value without the scheme identifier is an older clear-text password, which
// is accepted as it is and replaced by a verifier after a successful login.

#include <QString>

namespace dalu::PasswordVerifier {

QString make(const QString& password);
bool isVerifier(const QString& stored);
// True when `typed` opens the account whose stored value is `stored`
// (letter case matters).
bool matches(const QString& stored, const QString& typed);
// True when a successful login must replace the stored value by a verifier.
bool needsUpgrade(const QString& stored);

} // namespace dalu::PasswordVerifier
