#pragma once
// Reads that run on a thread of their own, on a connection of their own, so
// that a list re-read after another workstation's save never holds up the
// user-interface thread. The rows come back on the caller's thread.
//
// The reading connection opens on the first read and again after the
// settings change (a reconnection, an archived copy); it sees what was
// committed when each read starts.

#include "data/ConnectionSettings.h"
#include "data/RowSet.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <functional>

namespace dalu {

class BackgroundReads : public QObject {
    Q_OBJECT
public:
    using Read = std::function<RowSet(const QSqlDatabase&)>;

    // `connectionName` names the reading connection (one per instance).
    explicit BackgroundReads(const QString& connectionName, QObject* parent = nullptr);
    ~BackgroundReads() override;

    // The database the next reads go to (closes the reading connection).
    void setSettings(const ConnectionSettings& s);
    // Stops reading: nothing more is read nor delivered until setSettings().
    void clear();
    bool isActive() const;

    // Runs `read` on the reading thread, then `done(rows)` or `failed(text)`
    // on `context`'s thread; neither when `context` is gone by then.
    void run(QObject* context, Read read, std::function<void(RowSet)> done,
             std::function<void(const QString&)> failed);

private:
    class Worker;
    QThread thread_;
    Worker* worker_ = nullptr;
    mutable QMutex mutex_;
    ConnectionSettings settings_;
    int version_ = 0;
    bool active_ = false;
};

} // namespace dalu
