#pragma once
// Backups of the working database into the archive folder, and restores of
// an archive into a new database. The backup streams from the database server
// into a new encrypted archive, which is then read back whole before the
// backup counts as made; a failure at any step is said with its step and
// leaves every earlier archive as it was. A restore never writes over an
// existing database file.

#include "maintenance/ArchiveZip.h"
#include "maintenance/FbService.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <stdexcept>

namespace dalu::backup {

class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A label or a user name that becomes part of a file name: refused when
// empty, too long, or when it holds a separator, "..", a control character
// or a character that Windows posts reading the share cannot take. `why`
// says which.
bool validNamePart(const QString& text, QString* why = nullptr);

// "LABEL__2025-08-30__14-05": the label, the date and the minute of `when`.
QString archiveName(const QString& label, const QDateTime& when);

// One archive of the folder. `when` is read from the name; invalid for a
// file named otherwise (such as the installation's "VIDE.zip").
struct Entry {
    QString fileName; // with ".zip"
    QString name;     // without ".zip"
    QString label;    // the label part, or the name when undated
    QDateTime when;
};
// The ".zip" files of `folder` (folders and other files left out), newest
// first by the date in their names, undated ones last by name.
QList<Entry> list(const QString& folder);

// The private copy an archive is opened into: the working database path
// without its extension, "_", the user and ".FDB". Empty, with the reason,
// for a user name that cannot be part of a file name.
QString copyPath(const QString& workingDatabase, const QString& user, QString* why = nullptr);

// "12,4 Mo", "830 Ko".
QString sizeText(qint64 bytes);

struct Made {
    QString path;           // the archive
    qint64 archiveSize = 0; // its size on disk
    qint64 backupSize = 0;  // the backup inside it
};

struct Request {
    fbsvc::Login login;
    QString database; // as the server sees it
    QString folder;   // the archive folder, as this machine reaches it
    QString label;
    QString password; // the archive password
    QDateTime when = QDateTime::currentDateTime();
    int level = 1; // deflate level: the fastest, a quarter of the backup's size
    QString name;  // the archive's name without ".zip"; empty: from the label and the date
};

// Makes one archive. Throws BackupError naming the failed step.
Made make(const Request& r);

// Restores the archive `zip` into the new database `target` on the server of
// `login`. Throws BackupError; a half-made target is dropped.
void restore(const QString& zip, const QString& password, const fbsvc::Login& login,
             const QString& target);

// Puts the content of the archive `zip` in place of the database `target`,
// a file of this machine served by the server of `login`. The archive is
// restored into a new file first and opened; only then, and only when no
// connection is attached to `target` (another post at work), the two files
// trade places: `target` is kept under a new name, never deleted. Returns
// that name. Throws BackupError with nothing changed.
QString replaceDatabase(const QString& zip, const QString& password, const fbsvc::Login& login,
                        const QString& target, const QDateTime& when = QDateTime::currentDateTime());

// Compares the rows of each table of a restored database with the counts
// taken just before and just after its backup: a table must hold a number of
// rows between the two (the same number when nothing changed meanwhile).
// Returns one line per table that does not.
using Counts = QList<QPair<QString, qint64>>;
QStringList compareCounts(const Counts& before, const Counts& after, const Counts& restored);

} // namespace dalu::backup
