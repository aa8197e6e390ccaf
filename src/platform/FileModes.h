#pragma once
// The permissions a program's new file gets from the system: read and write
// for everyone, less what the process's file-creation mask (umask) takes
// away. For files first written under a private temporary name and then
// renamed, so that they end as if created directly.

#include <QFileDevice>

namespace dalu::FileModes {

QFileDevice::Permissions newFile();

// Folders and files of the site's group only (the workers' papers, kept in
// the server post's DOC_OUVRIER): every member reads and writes them, nobody
// else. Folders also get setgid (groupFolderMode) so new entries keep the
// site's group.
QFileDevice::Permissions groupFolder(); // rwxrwx---
QFileDevice::Permissions groupFile();   // rw-rw----
constexpr unsigned groupFolderMode = 02770;

} // namespace dalu::FileModes
