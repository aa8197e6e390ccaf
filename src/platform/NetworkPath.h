#pragma once
// The folders of the server post that client posts reach through its share.
// A network path names the server and the share of its program folder, which
// is shared under the folder's own name: "//192.168.1.10/DALU_TP/ARCHIVE/".
// This machine reaches it in its local program folder when the server is this
// machine, and otherwise under the mount root where the site mounts the
// server's share (setting "ShareMountRoot", default "/mnt/" and the share's
// name): "/mnt/DALU_TP/ARCHIVE/".

#include <QString>

namespace dalu::NetworkPath {

// True for "127.0.0.1", "localhost", this machine's name and its addresses.
bool isThisMachine(const QString& server);

// The network form of `sub` (a folder of the program folder) on `server`,
// for a program folder named like `programFolder`.
QString of(const QString& server, const QString& programFolder, const QString& sub);

// Where this machine reaches `networkPath`, with a trailing separator;
// `programFolder` is this post's own. Empty for a path that is not of the
// form above or that would leave the share.
QString resolve(const QString& networkPath, const QString& programFolder);

} // namespace dalu::NetworkPath
