/*
 * Turns a server name and a path into connection settings, and looks after the database file and
 * its folder when the server is this machine. The server's name alone decides that: for another
 * host, the folder is taken as ready and the file is reported as not there.
 */
#include "common/BenchTarget.h"

#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace dalu::bench {

namespace {
bool isLocal(const QString& server) {
    return server == QLatin1String("127.0.0.1") || server == QLatin1String("localhost") ||
           server.isEmpty();
}
} // namespace

QString defaultFolder() {
    return QDir::tempPath() + QStringLiteral("/dalu-bench");
}

ConnectionSettings settingsFor(const QString& server, int port, const QString& path) {
    ConnectionSettings s;
    s.server = server;
    s.port = port;
    // A relative path is taken from the benchmark's own working directory, which the server
    // process need not share.
    s.database = QFileInfo(path).isRelative() ? QFileInfo(path).absoluteFilePath() : path;
    s.password = AppSettings::dbaPassword();
    return s;
}

bool prepareFolder(const ConnectionSettings& s) {
    if (!isLocal(s.server)) return true; // the server's own folders
    const QString dir = QFileInfo(s.database).absolutePath();
    if (QDir(dir).exists()) return true;
    if (!QDir().mkpath(dir)) return false;
    // The umask may have narrowed the mode mkpath gave. Only the last folder made here is opened
    // up; one that already existed keeps its mode.
    return ::chmod(QFile::encodeName(dir).constData(), 01777) == 0;
}

bool localFileExists(const ConnectionSettings& s) {
    return isLocal(s.server) && QFileInfo::exists(s.database);
}

QCommandLineOption databaseOption(const QString& description, const QString& file) {
    const QString env = qEnvironmentVariable("DALU_BENCH_DB");
    return QCommandLineOption(QStringLiteral("database"), description, QStringLiteral("path"),
                              env.isEmpty() ? defaultFolder() + QLatin1Char('/') + file : env);
}

} // namespace dalu::bench
