#pragma once
// Settings of this post that are not in the configuration file beside the
// program: the secrets. They live in the user's configuration folder
// ($XDG_CONFIG_HOME/DALU_TP/DALU_TP.conf), a file readable by its owner only,
// never in the program folder, which is shared on the network. With
// QStandardPaths' test mode on (every test suite), a test location instead.

#include <QString>

namespace dalu {

namespace AppSettings {

QString filePath();
// The post-wide secrets, the same for every user of this machine
// (/etc/dalu-tp/poste.conf, readable by root and the site's group only,
// written by the installation of the post); a test location in test mode.
QString postFilePath();
void usePostFile(const QString& path);
// Another settings file for this process (a test's own); empty: the usual one.
void useFile(const QString& path);

// Database-administrator password. No password is built into the program:
// the installation of a server post draws one at random, a client post is
// given it. Without the setting, the one the database server's package wrote
// in its own owner-only file (/etc/firebird/3.0/SYSDBA.password), when this
// process may read it (the set-up tool run by root), or the copy systemd
// hands to the daily backup's service ($CREDENTIALS_DIRECTORY/sysdba); else
// empty.
QString dbaPassword();
void setDbaPassword(const QString& password);
bool hasDbaPassword();

// Archive password: drawn at random by the installation of a server post,
// given to client posts; kept post-wide (postFilePath()), else in this
// user's settings (a post installed before). Empty when not set (backups
// then refuse to start).
QString archivePassword();
void setArchivePassword(const QString& password);

// A new secret for the settings above: `length` letters and digits drawn
// from the system's random source.
QString randomPassword(int length = 24);

// Seconds the start-up waits for the database server to answer before it
// says so (default 15; a value that is no number from 1 to 600 is the default).
int connectTimeout();

// Generic access for later settings; values are plain text lines key=value.
QString value(const QString& key, const QString& fallback);
void setValue(const QString& key, const QString& value);

} // namespace AppSettings
} // namespace dalu
