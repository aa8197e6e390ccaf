#pragma once
// Opens a file with the application the desktop associates with it (the
// shell's "open"). Tests install an OpenFileScript so nothing is launched.

#include <QString>
#include <QStringList>

namespace dalu {

// True when the desktop accepted to open it.
bool openWithDesktop(const QString& path);

// While one exists, openWithDesktop records the path and returns `succeed`
// instead of opening anything.
class OpenFileScript {
public:
    explicit OpenFileScript(bool succeed = true);
    ~OpenFileScript();
    OpenFileScript(const OpenFileScript&) = delete;
    OpenFileScript& operator=(const OpenFileScript&) = delete;

    const QStringList& opened() const { return opened_; }

private:
    friend bool openWithDesktop(const QString& path);
    bool succeed_;
    QStringList opened_;
    OpenFileScript* previous_;
};

} // namespace dalu
