#pragma once
// Where a file the user saves (an export, a printout) is proposed: the folder
// he saved in last, remembered across runs, else his documents folder; and a
// name that says what the file holds, made acceptable as a file name.

#include <QString>

namespace dalu::SaveFolder {

// The last folder saved in, when it still exists; else the documents folder
// (the home folder when there is none).
QString folder();
// Remembers the folder of `savedFile`.
void remember(const QString& savedFile);

// `name` as a file name: the characters no file system takes (/ \ : * ? " < > |
// and control characters) become "-", spaces are trimmed, and a name that
// would be empty, "." or ".." becomes `fallback`.
QString safeFileName(const QString& name, const QString& fallback = QStringLiteral("Document"));

// The proposed path: folder() + safeFileName(name) + extension (".pdf").
QString proposedPath(const QString& name, const QString& extension);

} // namespace dalu::SaveFolder
