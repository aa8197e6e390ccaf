/*
 * Keeps each worker's papers as plain files in a folder bearing the worker's name, under one
 * shared documents folder. root() and folderOf() build the paths, and the folder that folderOf()
 * returns is what list(), add() and remove() take. An unusable name yields an empty folder, which
 * those three treat as "no folder" instead of touching the disk. importInto() runs a whole local
 * tree through folderOf() and add(), so it follows the same rules. No state is held between calls;
 * the file system is the only record.
 */
#include "workers/WorkerDocuments.h"

#include "platform/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace dalu::workerDocs {

namespace {

// Most file systems take 255 bytes per name.
constexpr int kMaxNameBytes = 255;

QString withSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Compares real paths with links resolved. The separator added to the root keeps "/d/AB" from
// passing as inside "/d/A", and the root does not count as inside itself. canonicalFilePath() is
// empty for a path that does not exist, so both folders must be there before the call.
bool isInside(const QString& folder, const QString& root) {
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString r = QFileInfo(root).canonicalFilePath();
    return !f.isEmpty() && !r.isEmpty() && f.startsWith(withSeparator(r));
}

// The folder, the site's group's only; false when it cannot be made.
bool makeGroupFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    // An older folder may have been made private or with the mask's
    // permissions; one that is another member's stays as it is.
    ::chmod(QFile::encodeName(path).constData(), FileModes::groupFolderMode);
    return true;
}

} // namespace

QString root(const QString& programFolder) {
    return withSeparator(programFolder) + QStringLiteral("DOC_OUVRIER/");
}

// Returns the first reason found, in French for the user, or an empty string when the name can
// serve as a folder name. The name is quoted up to 60 characters to keep the message short.
QString nameProblem(const QString& worker) {
    const QString why = QStringLiteral("Le nom « %1 » ne peut pas servir de nom de dossier : ")
                            .arg(worker.left(60));
    if (worker.trimmed().isEmpty()) return why + QStringLiteral("il est vide.");
    bool dotsOnly = true;
    for (const QChar c : worker) {
        // A separator would turn one name into several path levels.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return why + QStringLiteral("il contient « %1 ».").arg(c);
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return why + QStringLiteral("il contient un caractère de contrôle.");
        if (c != QLatin1Char('.')) dotsOnly = false;
    }
    // "." and ".." mean the folder itself and its parent, so they cannot name a worker's folder;
    // longer runs of dots are refused too.
    if (dotsOnly) return why + QStringLiteral("il n'est fait que de points.");
    // The limit is in bytes, not characters: 200 letters "é" take 400 bytes in UTF-8 and are
    // refused.
    if (worker.toUtf8().size() > kMaxNameBytes) return why + QStringLiteral("il est trop long.");
    return {};
}

// *why is written on every call and cleared when the name is good. For "W1" under "/srv/docs" the
// result is "/srv/docs/W1/"; nothing is created yet.
QString folderOf(const QString& docsRoot, const QString& worker, QString* why) {
    const QString problem = nameProblem(worker);
    if (why) *why = problem;
    if (!problem.isEmpty()) return {};
    return withSeparator(docsRoot) + worker + QLatin1Char('/');
}

RowSet list(const QString& folder) {
    RowSet rows({QStringLiteral("DIR1"), QStringLiteral("Fichier"), QStringLiteral("All_Dir"),
                 QStringLiteral("Datep"), QStringLiteral("Date1")});
    // An empty path would make QDir read the current directory. The caller gets the columns
    // without rows, as for a worker who has no folder yet.
    if (folder.isEmpty()) return rows;
    const QDir dir(folder);
    if (!dir.exists()) return rows;
    const QString base = withSeparator(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : entries) {
        if (f.isDir()) continue;
        const QDateTime written = f.lastModified();
        // The values must stay in the order of the column names above; Date1 is the day part of
        // Datep.
        rows.appendRow({base, f.fileName(), base + f.fileName(), written, written.date()});
    }
    return rows;
}

// Copies source under its own file name and never overwrites: a name already taken gives Exists,
// which is not an error and leaves *error untouched.
AddResult add(const QString& folder, const QString& source, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return AddResult::Failed;
    };
    if (folder.isEmpty()) return fail(QStringLiteral("Aucun dossier de documents."));
    const QFileInfo from(source);
    if (!from.isFile()) return fail(QStringLiteral("Le fichier %1 n'existe pas.").arg(source));

    // DOC_OUVRIER, then the worker's folder, which must lie inside it.
    const QString docs = QFileInfo(QDir::cleanPath(folder)).path();
    // cleanPath() drops the final slash, without which path() would return the worker's folder and
    // not its parent. The parent is made first so that it gets the group's mode as well.
    if (!makeGroupFolder(docs) || !makeGroupFolder(folder))
        return fail(QStringLiteral("Le dossier %1 ne peut pas être créé.").arg(folder));
    if (!isInside(folder, docs))
        return fail(QStringLiteral("Le dossier %1 n'est pas dans %2.").arg(folder, docs));

    const QString target = withSeparator(folder) + from.fileName();
    // exists() follows links and is false for a dangling one, hence the second test.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return AddResult::Exists;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("Le fichier %1 ne peut pas être lu : %2").arg(source, in.errorString()));
    QFile out(target);
    // NewOnly: a file that appeared meanwhile is never replaced.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, FileModes::groupFile())) {
        if (QFileInfo::exists(target)) return AddResult::Exists;
        return fail(QStringLiteral("Le document %1 ne peut pas être écrit : %2")
                        .arg(target, out.errorString()));
    }
    // The creation mask takes the group's writing away; the papers are the group's.
    out.setPermissions(FileModes::groupFile());
    QByteArray buffer;
    // Copies in blocks of 1 MiB, so a large scan never sits in memory whole; 2.5 MiB takes three
    // reads. A read error or a short write ends the loop early, and the check below notices it.
    while (!in.atEnd()) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) break;
        if (out.write(buffer) != buffer.size()) break;
    }
    // flush() belongs to the test: written bytes may still be buffered, and a full disk can show
    // up first here.
    const bool complete = in.atEnd() && in.error() == QFileDevice::NoError && out.flush() &&
                          out.error() == QFileDevice::NoError;
    // Taken before close(), which can reset the error.
    const QString why = out.error() != QFileDevice::NoError ? out.errorString() : in.errorString();
    out.close();
    if (!complete || out.error() != QFileDevice::NoError) {
        QFile::remove(target); // ours, half-written
        return fail(QStringLiteral("La copie de %1 a échoué : %2").arg(from.fileName(), why));
    }
    return AddResult::Added;
}

// Accepts a bare file name, so the deletion stays within the given folder. The empty-folder test
// matters because withSeparator() would turn it into "/".
bool remove(const QString& folder, const QString& fileName, QString* error) {
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        if (error) *error = QStringLiteral("Document inconnu : %1").arg(fileName);
        return false;
    }
    QFile f(withSeparator(folder) + fileName);
    if (f.remove()) return true;
    if (error)
        *error = QStringLiteral("Le document %1 ne peut pas être supprimé : %2")
                     .arg(fileName, f.errorString());
    return false;
}

// Returns the number of files copied; *error gets one line per failure and is empty when there was
// none. One failure does not stop the rest. With five files, two already present and one
// unreadable midway, it returns 2 and one line. Running it again copies what is still missing.
int importInto(const QString& localRoot, const QString& sharedRoot, QString* error) {
    int copied = 0;
    QStringList failed;
    const QFileInfoList workers =
        QDir(localRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
    for (const QFileInfo& worker : workers) {
        const QString target = folderOf(sharedRoot, worker.fileName());
        // Folders whose name cannot serve for a worker are passed over, as are links, so the
        // import takes just what really lies under localRoot.
        if (target.isEmpty() || worker.isSymLink()) continue;
        for (const QFileInfo& file :
             QDir(worker.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable)) {
            if (file.isSymLink()) continue;
            QString why;
            switch (add(target, file.filePath(), &why)) {
            case AddResult::Added:
                ++copied;
                break;
            case AddResult::Exists:
                break;
            case AddResult::Failed:
                failed << why;
                break;
            }
        }
    }
    if (error) *error = failed.join(QLatin1Char('\n'));
    return copied;
}

} // namespace dalu::workerDocs
