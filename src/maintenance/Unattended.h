#pragma once
// The backup that runs by itself (the set-up tool's "backup", started daily by
// a timer of the server post): the same backup as the main window's, then
// verified by restoring the new archive into a scratch database and comparing
// the rows of every table, then the oldest archives of the same label beyond
// the number kept are removed. Every run is written to the archive folder's
// log; a failed or unverified one is also left for the next user who may back
// up, who sees it at his login.

#include "maintenance/FbService.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace dalu::unattended {

struct Options {
    fbsvc::Login login;
    QString database;       // as the server sees it
    QString archiveFolder;  // as this machine reaches it
    QString scratchFolder;  // where the server may write the verification copy
    QString label = QStringLiteral("AUTO");
    QString password;       // the archive password
    int keep = 0;           // archives of this label kept; 0: all
    QDateTime when = QDateTime::currentDateTime();
};

struct Outcome {
    bool ok = false;
    QString text; // one line: what was made and verified, or why not
    QString archive;
    QStringList removed; // the older archives let go
};

Outcome backupAndVerify(const Options& o);

// The archive folder's log of every run and the notice of the failed ones.
QString logFile(const QString& archiveFolder);
QString noticeFile(const QString& archiveFolder);
// Appends `o`'s line to the log, and to the notice when it failed. False
// when either could not be written (an archive folder that refuses writing).
bool record(const QString& archiveFolder, const QDateTime& when, const Outcome& o);
// The folder the daily backup's service leaves its log and notice in when
// the archive folder refuses them (setting "AlertFolder", /var/lib/dalu-tp).
QString alertFolder();

// The archives of `label` in `folder` beyond the `keep` newest (by the
// dates in their names), oldest last.
QStringList beyond(const QString& folder, const QString& label, int keep);

} // namespace dalu::unattended
