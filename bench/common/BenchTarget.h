#pragma once
// Where the generator and the benchmarks write: a database on the site's
// server, in a folder the server's own user can write to.

#include "data/ConnectionSettings.h"

#include <QCommandLineOption>
#include <QString>

namespace dalu::bench {

// The default folder for generated databases.
QString defaultFolder();

// The benchmarks' --database option: DALU_BENCH_DB, else the site
// `file` in the default folder. `description` is the option's help text.
QCommandLineOption databaseOption(const QString& description,
                                  const QString& file = QStringLiteral("dalu_bench_s1.fdb"));

// Settings for `path` on `server`, with the database-administrator password
// of this post.
ConnectionSettings settingsFor(const QString& server, int port, const QString& path);

// Makes the folder of `path` (mode 1777, the server writes there as itself)
// when the server runs on this machine. Returns false if it cannot.
bool prepareFolder(const ConnectionSettings& s);

// Whether the database file exists, as far as this machine can tell.
bool localFileExists(const ConnectionSettings& s);

} // namespace dalu::bench
