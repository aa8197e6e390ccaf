#pragma once
// The documents of a worker: the files directly inside
// DOC_OUVRIER/<worker name>/ of the server post's program folder (reached
// through its share "DALU_TP_DOC_OUVRIER" from the client posts), so that
// every post and every user with the right sees the same documents.
//
// - A worker name becomes a folder name only when it cannot leave the
//   documents folder: no separator ("/" or "\"), no drive colon, no control
//   character, not dots alone ("." or ".."), and short enough for the file
//   system. Any other worker has no folder: his list is empty and adding a
//   document says why.
// - The folders and the files copied into them are the site's group's only
//   (rwxrws--- and rw-rw----): any member reads and writes them, nobody
//   else; these are personal papers.
// - A document is never replaced: a file of the same name already there is
//   left as it is and the copy is refused with a message.

#include "data/RowSet.h"

#include <QString>

namespace dalu::workerDocs {

// "DOC_OUVRIER" under `programFolder`.
QString root(const QString& programFolder);
// Empty when the name may be a folder name, otherwise why not (French).
QString nameProblem(const QString& worker);
// The worker's folder in the documents folder `docsRoot` (root(), or the
// server's share), with a trailing separator; empty when the name cannot be
// one (`why` says why).
QString folderOf(const QString& docsRoot, const QString& worker, QString* why = nullptr);

// The files of `folder` (none when it does not exist), in the order the file
// system lists them: DIR1 (the folder, with its separator), Fichier (the
// name), All_Dir (the path), Datep (last written, local time) and Date1 (its
// date).
RowSet list(const QString& folder);

enum class AddResult { Added, Exists, Failed };
// Copies `source` into `folder` under its own name, making the folder (and the
// documents folder) when missing. Exists: a file of that name is there, left
// untouched. Failed: `error` says why; nothing half-written stays.
AddResult add(const QString& folder, const QString& source, QString* error = nullptr);
// Deletes the document `fileName` of `folder`; false with the reason.
bool remove(const QString& folder, const QString& fileName, QString* error = nullptr);

// The documents an earlier version kept in this post's own DOC_OUVRIER
// (`localRoot`), copied into the server post's (`sharedRoot`): every file
// this user may read, under a worker name that may be a folder, that the
// server has not already. The local files stay as they were. The number
// copied; `error` lists the files that failed.
int importInto(const QString& localRoot, const QString& sharedRoot, QString* error = nullptr);

} // namespace dalu::workerDocs
