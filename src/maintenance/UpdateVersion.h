#pragma once
// The pure rules of the software update: how versions compare, how the
// vendor's version file is read, which copy of the program is applied and
// where it is relayed.

#include <QByteArray>
#include <QString>

namespace dalu::Update {

// Compares two version texts ("1.0.10.0") number by number, major first;
// missing numbers count as 0. An empty text, or one that is no version (a
// field that is not a number), is lower than any version and equal to
// another such text. Returns <0, 0 or >0.
int compareVersions(const QString& a, const QString& b);
// True for a text of one to four dot-separated numbers.
bool isVersion(const QString& text);

// The entry of `appName` in the vendor's version file: from the program's
// name to the next ";", split at each single space into the name, the date,
// the version and a field that is not used (two spaces in a row make an
// empty field). An entry that is missing, or has no closing ";", gives
// empty texts. Another program whose name only begins like this one's
// ("DALU_TP.exe" for "DALU_TP") is not this program's entry.
struct SiteEntry {
    QString date;
    QString version;
};
SiteEntry parseVersionFile(const QByteArray& text, const QString& appName);

// A client post names a server other than itself: not empty, not ".", not
// "127.0.0.1" and not "localhost" (any letter case), and not one of this
// machine's own names or addresses.
bool isClientPost(const QString& server);

// The seven values of one check.
struct Versions {
    QString AppName;
    QString Application_Version;
    QString Updates_Version;
    QString Server_Version;
    QString Site_Version;
    QString Site_Date;
    QString Apply_Version;
    QString disabled; // why no update can be installed (no vendor key); else empty

    // Apply_Version from the four versions: the running program's, replaced
    // in turn by the local copy's, the server's and the site's when strictly
    // greater.
    void computeApply();
    bool updateAvailable() const {
        return disabled.isEmpty() && compareVersions(Apply_Version, Application_Version) > 0;
    }
    bool operator==(const Versions&) const = default;
};

enum class Source { None, Updates, Server, Site };

// Where the applicable version comes from and where else it goes.
struct Plan {
    Source source = Source::None;
    bool relayToServer = false; // also copied to the server post's Updates
    bool relayToLocal = false;  // also copied to this post's Updates
    bool operator==(const Plan&) const = default;
};

// The first of the local copy, the server's copy and the site whose version
// is the applicable one; None when no update is available. Only a client
// post relays to the server.
Plan choose(const Versions& v, bool clientPost);

} // namespace dalu::Update
