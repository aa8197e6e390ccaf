/*
 * Runs small system programs through RunAndWait and judges it by what they leave behind: a written
 * file, a file that must not exist, timer ticks counted meanwhile, or the exception thrown. A
 * program that started counts as success whatever its exit code; one that cannot start must throw
 * a std::runtime_error with the system's message.
 */
#include "platform/RunAndWait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <stdexcept>

using namespace dalu;

class TstRunAndWait : public QObject {
    Q_OBJECT
private slots:
    void runsTheProgramAndWaitsForIt() {
        QTemporaryDir dir(QDir::tempPath() + "/run and wait XXXXXX"); // a space in the path
        const QString file = dir.filePath("out.txt");
        // Blanks around the command are dropped; quotes group the words.
        RunAndWait("  /bin/sh -c \"sleep 0.2; echo x > '" + file + "'\"  ");
        // The shell writes the file only after sleeping 0.2 seconds, so it can be read here only
        // if the call waited for the end.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x\n"));
    }

    void noShellInterpretsTheCommandLine() {
        QTemporaryDir dir;
        const QString file = dir.filePath("redirected");
        // echo is the program here: ">" and the path are two of its arguments.
        RunAndWait("/bin/echo x > " + file + " ; touch " + file);
        // With a shell in between, either the redirection or the touch would have created the
        // file.
        QVERIFY(!QFile::exists(file));
    }

    // Passes as long as nothing is thrown for exit code 3.
    void theExitCodeIsNotExamined() { RunAndWait("/bin/sh -c \"exit 3\""); }

    void eventsAreProcessedWhileWaiting() {
        int ticks = 0;
        QTimer timer;
        // The timer belongs to this thread, so it ticks only if RunAndWait lets events through.
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        RunAndWait("/bin/sleep 0.5");
        // 0.5 seconds at 20 ms give about 25 ticks; asking for 10 leaves room for a slow machine.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    void aProgramThatCannotStartThrowsTheSystemMessage_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        // The expected texts come from the system itself, so the test does not depend on its
        // language.
        const QString enoent = QString::fromLocal8Bit(std::strerror(ENOENT));
        const QString eacces = QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("missing program") << "/nonexistent/dalu-installer /S" << enoent;
        // A command without any word is reported like a missing program.
        QTest::newRow("blank command") << "   " << enoent;
        // The real path is known only in the test, which puts it in place of the marker.
        QTest::newRow("not executable") << "<plain file> /S" << eacces;
    }
    void aProgramThatCannotStartThrowsTheSystemMessage() {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString plain = dir.filePath("setup.txt");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        // Without the execute bit the start fails with EACCES, although the file exists and can be
        // read.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        command.replace("<plain file>", plain);
        try {
            RunAndWait(command);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            const QString what = QString::fromLocal8Bit(e.what());
            QVERIFY2(what.contains(expected, Qt::CaseInsensitive), qPrintable(what));
            // The message must also name the program. A blank command has no first word, so
            // first() may not be called on it.
            if (!command.trimmed().isEmpty())
                QVERIFY2(what.contains(QProcess::splitCommand(command).first()), qPrintable(what));
        }
    }
};

QTEST_GUILESS_MAIN(TstRunAndWait)
#include "tst_runandwait.moc"
