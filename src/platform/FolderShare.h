#pragma once
// Shares a folder on the network under its own name so client posts reach
// its archives and updates. Here through Samba's "net usershare" when it is
// installed; otherwise nothing happens. The share refuses guests: only the
// site's authenticated users reach it, with the access list of the
// "ShareAcl" setting (read-only for everyone by default), never full control
// for everyone.

#include <QString>
#include <QStringList>

namespace dalu::FolderShare {

// The command that shares `folder` (program and arguments), or empty when
// the folder's name cannot be a share name.
QStringList command(const QString& folder, const QString& acl);

// Starts the command hidden without waiting; failures report nothing.
void share(const QString& folder);

} // namespace dalu::FolderShare
