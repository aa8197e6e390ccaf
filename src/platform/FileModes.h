#pragma once
// The permissions a program's new file gets from the system: read and write
// for everyone, less what the process's file-creation mask (umask) takes
// away. For files first written under a private temporary name and then
// renamed, so that they end as if created directly.

#include <QFileDevice>

namespace dalu::FileModes {

QFileDevice::Permissions newFile();

// Folders and files only the program's own user may read or change: personal
// papers kept under the program folder, which is shared on the network.
QFileDevice::Permissions privateFolder(); // rwx------
QFileDevice::Permissions privateFile();   // rw-------

} // namespace dalu::FileModes
