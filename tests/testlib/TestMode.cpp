// Linked into every test executable: suites never touch the files of whoever
// runs them. Standard locations (settings, desktop, caches) go to Qt's test
// folders, and the program folder that defaults name ($DALU_HOME, else
// /opt/DALU_TP) is a folder of this run that holds no database, so a default
// path never reaches the real one. Child processes inherit $DALU_HOME.

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>
#include <unistd.h>

namespace {
const bool isolated = [] {
    QStandardPaths::setTestModeEnabled(true);
    const QString home =
        QDir::tempPath() + QStringLiteral("/dalu-test-home-%1").arg(qint64(::getpid()));
    qputenv("DALU_HOME", QFile::encodeName(home));
    return true;
}();
} // namespace
