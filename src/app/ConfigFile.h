#pragma once
// SERVEUR_DALU_FB.ini, the configuration file beside the program: which server
// and which database this post uses. A plain ini file that a person can edit:
// paths are written as they are, UTF-8, no escaping. The program writes it only
// when it is absent and never rewrites it.

#include <QString>

namespace dalu::ConfigFile {

inline constexpr char16_t kFileName[] = u"SERVEUR_DALU_FB.ini";
inline constexpr char16_t kSection[] = u"SERVEUR_DALU_FB";

// What a missing key reads as: "default" and "value" joined by a no-break space.
QString missingKeyText();
// Start-up values written to a new file when the installation changed nothing.
QString defaultServer();   // "127.0.0.1"
// "/opt/DALU_TP/BASE/BASE_TP.FDB": the server post's usual program folder,
// $DALU_HOME when set (as the run script does; every test suite sets it to a
// folder of its own so that no test reaches a real database).
QString defaultDatabase();

// `folder` is the program folder, with or without its trailing separator.
QString pathIn(const QString& folder);

// Creates the file with section SERVEUR_DALU_FB, keys IP and BASE, unless a
// file of that name already exists (then it is left untouched). False, with
// the system's reason, when the file cannot be created.
bool writeIfAbsent(const QString& path, const QString& ip, const QString& base,
                   QString* error = nullptr);

// One value, read the way the Windows profile reader reads it: section and key
// names match without regard to case, the first match wins, blanks around the
// value are dropped and so is one pair of quotes around it. A missing file,
// section or key gives `fallback`.
QString readValue(const QString& path, const QString& section, const QString& key,
                  const QString& fallback);

struct ServerConfig {
    QString ip;   // IP read; blank becomes "127.0.0.1"
    QString base; // BASE read
};
// IP and BASE with the missing-key text as default.
ServerConfig read(const QString& path);

} // namespace dalu::ConfigFile
