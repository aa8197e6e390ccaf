#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>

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
