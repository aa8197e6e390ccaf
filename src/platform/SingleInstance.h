#pragma once
// One running program per user session: a lock file that the running instance
// holds until it ends, in a folder only that user can write. A lock left
// behind by a process that no longer runs is taken over.

#include <QLockFile>
#include <QString>

namespace dalu {

class SingleInstance {
public:
    explicit SingleInstance(const QString& lockPath = defaultLockPath());

    // <runtime folder>/DALU_TP.lock ($XDG_RUNTIME_DIR, which Qt accepts only
    // when it is the user's own and 0700), else <cache folder>/DALU_TP/,
    // made 0700.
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
