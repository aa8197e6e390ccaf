#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace dalu;

namespace {
// Run as "--hold <lock path>": take the lock, say so, then wait to be killed.
int holdLock(const QString& path) {
    SingleInstance lock(path);
    if (!lock.acquire()) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}
// Only the user may write into the lock's folder: his own, no group or
// other write bits.
bool onlyTheUserWrites(const QString& lockPath) {
    const QFileInfo folder(QFileInfo(lockPath).absolutePath());
    return folder.isDir() && folder.ownerId() == ::geteuid() &&
           !(folder.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Sets an environment variable for one scope.
struct EnvFor {
    QByteArray name, old;
    bool had;
    EnvFor(const char* n, const QString& value)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, QFile::encodeName(value));
    }
    ~EnvFor() { had ? void(qputenv(name, old)) : void(qunsetenv(name)); }
};
} // namespace

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void aSecondHolderIsRefusedUntilTheFirstReleases() {
        QTemporaryDir dir;
        const QString path = dir.filePath("DALU_TP.lock");
        SingleInstance first(path), second(path);
        QVERIFY(first.acquire());
        QVERIFY(!second.acquire());
        QVERIFY(first.isHeld()); // the first is unaffected
        QVERIFY(first.acquire());
        first.release();
        QVERIFY(second.acquire());
    }

    // Not the shared temporary folder, where another local user could
    // create the lock first: the user's runtime folder, else his cache.
    void theDefaultLockIsInAFolderOnlyTheUserWrites() {
        QTemporaryDir runtime;
        {
            EnvFor xdg("XDG_RUNTIME_DIR", runtime.path());
            QCOMPARE(SingleInstance::defaultLockPath(), runtime.filePath("DALU_TP.lock"));
            QVERIFY(onlyTheUserWrites(SingleInstance::defaultLockPath()));
        }
        // No usable runtime folder: $XDG_RUNTIME_DIR and Qt's own fallback
        // under the temporary folder are not folders.
        QTemporaryDir tmp;
        const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        for (const QString& name : {QString("plain"), "runtime-" + user}) {
            QFile f(tmp.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        EnvFor xdg("XDG_RUNTIME_DIR", tmp.filePath("plain"));
        EnvFor temp("TMPDIR", tmp.path());
        const QString path = SingleInstance::defaultLockPath();
        QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           "/DALU_TP/DALU_TP.lock");
        QVERIFY(onlyTheUserWrites(path));
        SingleInstance lock(path);
        QVERIFY(lock.acquire());
    }

    void anotherProcessHoldsTheLockUntilItDies() {
        QTemporaryDir dir;
        const QString path = dir.filePath("DALU_TP.lock");
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {"--hold", path});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine(), QByteArray("held\n"));

        SingleInstance me(path);
        QVERIFY(!me.acquire());

        // A crashed instance leaves its lock file behind: it is taken over.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(QFile::exists(path));
        QVERIFY(me.acquire());
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TstSingleInstance t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_singleinstance.moc"
