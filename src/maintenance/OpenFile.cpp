/*
 * Hands a path to the desktop, or only records it in the script that g_script points to while one
 * exists.
 */
#include "maintenance/OpenFile.h"

#include <QDesktopServices>
#include <QUrl>

namespace dalu {

namespace {
OpenFileScript* g_script = nullptr;
}

bool openWithDesktop(const QString& path) {
    if (g_script) {
        g_script->opened_.append(path);
        return g_script->succeed_;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Scripts nest: each remembers the one before it, so they must be destroyed in reverse order.
OpenFileScript::OpenFileScript(bool succeed) : succeed_(succeed), previous_(g_script) {
    g_script = this;
}

OpenFileScript::~OpenFileScript() { g_script = previous_; }

} // namespace dalu
