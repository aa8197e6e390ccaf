/*
 * Gives each TestDatabase object a database file of its own, created in the constructor and
 * dropped in the destructor, with a second connection opened on first use for changes made from
 * outside. A failure to create or connect ends the program, while a failure to drop is only
 * printed. The waiting helpers run the Qt event loop as they poll, so that signals and database
 * events can arrive in the meantime.
 */
#include "testlib/TestDatabase.h"

#include "data/Security.h"

#include "data/DatabaseCreator.h"
#include "data/EventHub.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace dalu::test {

QString TestDatabase::folder() {
    QString dir = qEnvironmentVariable("DALU_TEST_DB_DIR");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/dalu-tests");
    // Permissions are set only on a folder made here; one that already exists keeps its own.
    if (!QDir(dir).exists()) {
        QDir().mkpath(dir);
        // The server writes here as its own user.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                       QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                       QFileDevice::ReadOther | QFileDevice::WriteOther |
                                       QFileDevice::ExeOther);
    }
    return dir;
}

ConnectionSettings TestDatabase::settingsFor(const QString& file) {
    ConnectionSettings s;
    s.server = qEnvironmentVariable("DALU_TEST_SERVER", QStringLiteral("127.0.0.1"));
    s.database = file;
    s.password = AppSettings::dbaPassword();
    return s;
}

TestDatabase::TestDatabase() {
    // The random part of the name keeps suites that run at the same time in one folder apart.
    settings_ = settingsFor(folder() + QStringLiteral("/t_") +
                            QUuid::createUuid().toString(QUuid::Id128).left(12) +
                            QStringLiteral(".fdb"));
    try {
        DatabaseCreator::create(settings_);
    } catch (const DbError& e) {
        std::fprintf(stderr, "cannot create the test database %s: %s\n",
                     qPrintable(settings_.database), qPrintable(e.text()));
        std::abort();
    }
}

TestDatabase::~TestDatabase() {
    if (!otherName_.isEmpty()) {
        // The second connection is closed before the drop, so this object does not hold the file
        // open itself. The `false` fetches the connection without opening it.
        QSqlDatabase::database(otherName_, false).close();
        QSqlDatabase::removeDatabase(otherName_);
    }
    try {
        DatabaseCreator::drop(settings_);
    } catch (const DbError& e) {
        // Printed and not thrown on, since an exception leaving a destructor ends the program.
        std::fprintf(stderr, "cannot drop %s: %s\n", qPrintable(settings_.database),
                     qPrintable(e.text()));
    }
}

QSqlDatabase TestDatabase::other() {
    if (otherName_.isEmpty()) {
        otherName_ = QStringLiteral("other_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = settings_.connection(otherName_);
        if (!db.open()) {
            std::fprintf(stderr, "second connection failed: %s\n",
                         qPrintable(db.lastError().text()));
            std::abort();
        }
    }
    QSqlDatabase db = QSqlDatabase::database(otherName_, false);
    // A test may have closed the connection since the last call; it is then opened again under the
    // same name.
    if (!db.isOpen() && !db.open()) {
        std::fprintf(stderr, "second connection failed: %s\n", qPrintable(db.lastError().text()));
        std::abort();
    }
    return db;
}

void TestDatabase::otherExec(const QString& sql, const QVariantList& params) {
    exec(other(), sql, params);
}

// Runs `held` in a transaction on another thread and calls `write` while that is still
// uncommitted, so `write` meets the locks it holds. Returns false, without calling `write`, if
// `held` could not be run.
bool TestDatabase::whileHeld(const QString& held, const std::function<void()>& write) {
    std::atomic<int> state{0}; // 1 holding, -1 failed
    std::thread holder([&] {
        const QString name = QStringLiteral("holder_") + otherName_;
        {
            // Opened inside the thread because Qt allows a connection to be used only from the
            // thread that created it. The block ends before removeDatabase, which wants no handle
            // left.
            QSqlDatabase o = settings_.connection(name);
            bool ok = o.open() && o.transaction();
            if (ok) {
                try {
                    exec(o, held);
                } catch (const DbError&) {
                    ok = false;
                }
            }
            // Set before the sleep, so the waiting thread can start `write` within the 300 ms that
            // the transaction stays open.
            state = ok ? 1 : -1;
            if (ok) {
                QThread::msleep(300);
                ok = o.commit();
            }
            o.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (state == 0)
        QThread::msleep(5);
    if (state == 1) write();
    holder.join();
    return state == 1;
}

// Posts the event again and again until the hub delivers it, up to 50 times with 200 ms of waiting
// each, about ten seconds in all. Returns false if it was never heard.
bool primeEvent(TestDatabase& tdb, EventHub& hub, const QString& event) {
    QObject probe;
    bool seen = false;
    hub.listen(event, &probe, [&seen] { seen = true; });
    QString name = event;
    // The name goes inside an SQL literal, where a quote is written twice: l'eau becomes l''eau.
    name.replace(QLatin1Char('\''), QStringLiteral("''"));
    for (int i = 0; i < 50 && !seen; ++i) {
        tdb.otherExec(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT '%1'; END").arg(name));
        waitUntil([&seen] { return seen; }, 200);
    }
    // Let a probe posted twice arrive now, not in the caller's listener.
    waitUntil([] { return false; }, 300);
    return seen;
}

bool waitUntil(const std::function<bool()>& cond, int ms) {
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        // One last look after the deadline, for a condition that came true during the final sleep.
        if (deadline.hasExpired()) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool TestDatabase::logsIn(const QString& user, const QString& password) {
    // Numbers the attempts login_1, login_2 and so on, so that each has a connection name of its
    // own.
    static int n = 0;
    ConnectionSettings s = settings_;
    s.user = security::quoted(user);
    s.password = password;
    const QString name = QStringLiteral("login_%1").arg(++n);
    bool ok = false;
    {
        QSqlDatabase db = s.connection(name);
        ok = db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace dalu::test
