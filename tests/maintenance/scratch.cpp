/*
 * Runs one backup and restore round by hand on a test database and prints the outcome to stderr. A
 * single request feeds it: the archive is restored under a second name, its non-empty tables are
 * counted there and that database is dropped. Then come a restore with another password and a
 * second backup from the same request, each in its own try, so a BackupError is printed and the
 * run goes on.
 */
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "maintenance/Backup.h"
#include "testlib/TestDatabase.h"
#include "data/DbError.h"
#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
using namespace dalu;
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::TestDatabase tdb;
    exec(tdb.other(), "INSERT INTO UTILISATEUR (UTILISATEUR, PASS) VALUES ('zz', '')");
    // The archive stays on disk after the run; its folder is the last thing printed.
    QTemporaryDir dir; dir.setAutoRemove(false);
    backup::Request r; r.login = fbsvc::Login::of(tdb.settings()); r.database = tdb.settings().database; r.folder = dir.path(); r.label = "ESSAI"; r.password = "secret pw";
    try {
        auto m = backup::make(r);
        fprintf(stderr, "made %s %lld %lld\n", qPrintable(m.path), (long long)m.archiveSize, (long long)m.backupSize);
        QString target = test::TestDatabase::folder() + "/restored_scratch2.fdb";
        backup::restore(m.path, "secret pw", r.login, target);
        for (auto& [k, v] : fbsvc::rowCounts(test::TestDatabase::settingsFor(target))) if (v) fprintf(stderr, "%s %lld\n", qPrintable(k), (long long)v);
        fb::dropDatabase(test::TestDatabase::settingsFor(target));
        try { backup::restore(m.path, "wrong", r.login, target); } catch (const backup::BackupError& e) { fprintf(stderr, "wrong: %s\n", qPrintable(e.text())); }
        try { backup::make(r); } catch (const backup::BackupError& e) { fprintf(stderr, "twice: %s\n", qPrintable(e.text())); }
    } catch (const backup::BackupError& e) { fprintf(stderr, "failed: %s\n", qPrintable(e.text())); }
    fprintf(stderr, "%s\n", qPrintable(dir.path()));
    return 0;
}
