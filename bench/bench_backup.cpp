// dalu_bench_backup: a backup into an archive, and the opening of an archive,
// on a seeded database.
//
// Measured, each run in turn (best and median):
//   floor    the bare backup through the service manager, streamed to a file
//            (what the server's work costs by itself)
//   archive  the program's backup: streamed into a new AES-256 ZIP archive,
//            then read back whole and compared (backup::make)
//   readback the read-back alone (decrypt, inflate, hash of the member)
//   restore  the bare restore of the backup file through the service manager
//            (the server's part of an opening)
//   open     opening an archive as the archive mode does: the member streamed
//            into a restore by the server, then a connection to the copy and
//            one query (backup::restore + connect)
// Also: the backup's and the archive's sizes, and this process's peak memory
// (VmHWM), which stays bounded whatever the size of the database: nothing
// holds the backup in memory.
// Target: archive within 1.3 x floor.
//
//   dalu_bench_backup [--database PATH] [--server HOST] [--port N] [--runs N]
//                     [--folder DIR] [--level 1..9]
// The database must already be seeded (dalu_seed); it is only read.

#include "common/BenchTarget.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "maintenance/ArchiveZip.h"
#include "maintenance/Backup.h"
#include "maintenance/FbService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace dalu;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// kB from /proc/self/status.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

double mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// CPU time of this process (every thread), ms.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"database", "Seeded database.", "path", bench::defaultFolder() + "/dalu_seed.fdb"});
    p.addOption({"server", "Server.", "host", "127.0.0.1"});
    p.addOption({"port", "Port.", "n", "3050"});
    p.addOption({"runs", "Runs.", "n", "3"});
    p.addOption({"folder", "Where the archives go.", "dir", QDir::tempPath() + "/dalu-bench-archives"});
    p.addOption({"level", "Deflate level.", "n", "1"});
    p.process(app);

    const ConnectionSettings s =
        bench::settingsFor(p.value("server"), p.value("port").toInt(), p.value("database"));
    const fbsvc::Login login = fbsvc::Login::of(s);
    const QString folder = p.value("folder");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const int runs = qMax(1, p.value("runs").toInt());
    const QString password = QStringLiteral("mot-de-passe-du-banc");

    long long rows = 0;
    try {
        for (const auto& [table, n] : fbsvc::rowCounts(s)) rows += n;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    std::printf("database %s: %lld rows\n", qPrintable(s.database), rows);
    const long rssStart = statusKb("VmRSS:");

    std::vector<double> floor, archive, readback, restoreFloor, open, floorCpu, archiveCpu;
    qint64 backupBytes = 0, archiveBytes = 0;
    long hwmAfterFloor = 0;
    for (int run = 0; run < runs; ++run) {
        // floor
        {
            const QString nbk = folder + "/floor.nbk";
            QFile out(nbk);
            if (!out.open(QIODevice::WriteOnly)) return 1;
            QElapsedTimer t;
            t.start();
            const double cpu = cpuMs();
            fbsvc::backup(login, s.database, [&](const char* d, qsizetype n) { out.write(d, n); });
            out.close();
            floor.push_back(double(t.elapsed()));
            floorCpu.push_back(cpuMs() - cpu);
            backupBytes = QFileInfo(nbk).size();
            // The bare restore of that file, for the opening's part.
            ConnectionSettings c = s;
            c.database = QFileInfo(s.database).path() + "/bench_nu_" +
                         QUuid::createUuid().toString(QUuid::Id128).left(8) + ".FDB";
            QFile in(nbk);
            if (!in.open(QIODevice::ReadOnly)) return 1;
            t.restart();
            fbsvc::restore(login, c.database,
                           [&](char* b, qsizetype cap) { return qsizetype(in.read(b, cap)); });
            restoreFloor.push_back(double(t.elapsed()));
            fb::dropDatabase(c);
            QFile::remove(nbk);
            hwmAfterFloor = qMax(hwmAfterFloor, statusKb("VmHWM:"));
        }
        // archive
        backup::Request r;
        r.login = login;
        r.database = s.database;
        r.folder = folder;
        r.label = QStringLiteral("BANC%1").arg(run);
        r.password = password;
        r.level = p.value("level").toInt();
        backup::Made made;
        {
            QElapsedTimer t;
            t.start();
            const double cpu = cpuMs();
            try {
                made = backup::make(r);
            } catch (const backup::BackupError& e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.text()));
                return 1;
            }
            archive.push_back(double(t.elapsed()));
            archiveCpu.push_back(cpuMs() - cpu);
            archiveBytes = made.archiveSize;
        }
        {
            QElapsedTimer t;
            t.start();
            archive::read(made.path, password, [](const char*, qsizetype) {});
            readback.push_back(double(t.elapsed()));
        }
        // open: restore + connect + a query
        {
            const QString copy = QFileInfo(s.database).path() + "/bench_copie_" +
                                 QUuid::createUuid().toString(QUuid::Id128).left(8) + ".FDB";
            ConnectionSettings c = s;
            c.database = copy;
            QElapsedTimer t;
            t.start();
            backup::restore(made.path, password, login, copy);
            {
                QSqlDatabase db = c.connection("bench_copy");
                if (!db.open()) return 1;
                scalar(db, "SELECT COUNT(*) FROM UTILISATEUR");
                db.close();
            }
            QSqlDatabase::removeDatabase("bench_copy");
            open.push_back(double(t.elapsed()));
            fb::dropDatabase(c);
        }
        QFile::remove(made.path);
        std::printf("run %d: floor %.0f ms (cpu here %.0f), archive %.0f ms (cpu here %.0f, read-back "
                    "%.0f ms), restore %.0f ms, open %.0f ms\n",
                    run + 1, floor.back(), floorCpu.back(), archive.back(), archiveCpu.back(),
                    readback.back(), restoreFloor.back(), open.back());
        std::fflush(stdout);
    }
    const long hwm = statusKb("VmHWM:");
    std::printf("\nbackup %.1f MB, archive %.1f MB (%.0f %% of the backup, deflate level %d)\n",
                mb(backupBytes), mb(archiveBytes), 100.0 * double(archiveBytes) / double(backupBytes),
                p.value("level").toInt());
    std::printf("%-9s %9s %9s\n", "", "best ms", "median ms");
    const struct {
        const char* name;
        const std::vector<double>* v;
    } figures[] = {{"floor", &floor}, {"archive", &archive}, {"readback", &readback},
                   {"restore", &restoreFloor}, {"open", &open}};
    for (const auto& f : figures) std::printf("%-9s %9.0f %9.0f\n", f.name, best(*f.v), median(*f.v));
    const double ratio = median(archive) / median(floor);
    std::printf("archive / floor (medians): %.2f  (target <= 1.30: %s)\n", ratio,
                ratio <= 1.3 ? "met" : "NOT met");
    std::printf("open / restore (medians): %.2f\n", median(open) / median(restoreFloor));
    std::printf("this process's cpu (medians): floor %.0f ms, archive %.0f ms\n", median(floorCpu),
                median(archiveCpu));
    std::printf("memory: RSS %ld kB at start, peak %ld kB after the floor runs, peak %ld kB at the "
                "end (backup %.0f MB)\n",
                rssStart, hwmAfterFloor, hwm, mb(backupBytes));
    QDir(folder).removeRecursively();
    return 0;
}
