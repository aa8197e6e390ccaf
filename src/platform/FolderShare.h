#pragma once
// Shares the folders of the program folder that client posts use: the
// archives (they write their backups there) and the updates (they read
// them). Here through Samba's "net usershare" when it is installed;
// otherwise nothing happens. Each share refuses guests and is open to the
// site's group only: "DALU_TP_ARCHIVE" with the access list of the
// "ShareAclArchive" setting (read and write for dalu_tp by default) and
// "DALU_TP_Updates" with that of "ShareAcl" (read-only for dalu_tp) and
// "DALU_TP_DOC_OUVRIER", the workers' documents, with that of
// "ShareAclDocuments" (read and write for dalu_tp). The rest
// of the program folder (the database among it) is not shared.

#include <QString>
#include <QStringList>

namespace dalu::FolderShare {

// The command that shares `folder` (program and arguments) under `name`
// (the folder's own name when empty), or empty when that cannot be a share
// name.
QStringList command(const QString& folder, const QString& acl, const QString& name = {});

// The commands for the program folder `folder`: one per shared subfolder
// that exists.
QList<QStringList> commands(const QString& folder);

// Starts them hidden without waiting; failures report nothing.
void share(const QString& folder);

} // namespace dalu::FolderShare
