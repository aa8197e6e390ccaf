#pragma once
// One running program per machine: a lock file that the running instance holds
// until it ends. A lock left behind by a process that no longer runs is taken
// over.

#include <QLockFile>
#include <QString>

namespace dalu {

class SingleInstance {
public:
    explicit SingleInstance(const QString& lockPath = defaultLockPath());

    // <temporary folder>/DALU_TP.lock
    static QString defaultLockPath();

    // True when this object now holds the lock; false when another instance does
    // (or the lock file cannot be created).
    bool acquire();
    bool isHeld() const { return lock_.isLocked(); }
    // Lets a replacing program start (an installed update).
    void release() { lock_.unlock(); }

private:
    QLockFile lock_;
};

} // namespace dalu
