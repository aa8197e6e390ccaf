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

// Database-administrator password (default "plovertin").
QString dbaPassword();
void setDbaPassword(const QString& password);

// Archive password (default "qov59786215").
QString archivePassword();

// Seconds the start-up waits for the database server to answer before it
// says so (default 15; a value that is no number from 1 to 600 is the default).
int connectTimeout();

// Generic access for later settings; values are plain text lines key=value.
QString value(const QString& key, const QString& fallback);
void setValue(const QString& key, const QString& value);

} // namespace AppSettings
} // namespace dalu
