#pragma once
// The desktop shortcut of the program: on this system a freedesktop entry
// "<name>.desktop" in the user's desktop folder, recreated at every start.

#include <QString>

namespace dalu::DesktopShortcut {

// "DALU_TP" -> "DALU TP": the file name without extension, "_" as spaces.
QString displayName(const QString& executablePath);

// Creates or overwrites the entry in `desktopFolder` (the user's desktop when
// empty). Returns false on failure, which callers ignore.
bool create(const QString& executablePath, const QString& desktopFolder = {});

} // namespace dalu::DesktopShortcut
