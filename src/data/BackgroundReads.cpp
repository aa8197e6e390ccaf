#include "data/BackgroundReads.h"

#include "data/DbError.h"

#include <QMetaObject>
#include <QPointer>
#include <QSqlError>

namespace dalu {

// Lives on the reading thread and owns the reading connection there (a Qt
// connection is used only by the thread that made it).
class BackgroundReads::Worker : public QObject {
public:
    explicit Worker(const QString& name) : name_(name) {}
    ~Worker() override { close(); }

    // The open connection for `s` (version `v`), or an invalid one with `error`.
    QSqlDatabase database(const ConnectionSettings& s, int v, QString* error) {
        if (v != version_ || !QSqlDatabase::contains(name_) ||
            !QSqlDatabase::database(name_, false).isOpen()) {
            close();
            version_ = v;
            QSqlDatabase db = s.connection(name_);
            if (!db.open()) {
                *error = DbError::clientText(db.lastError());
                close();
                return {};
            }
        }
        return QSqlDatabase::database(name_, false);
    }

    void close() {
        if (!QSqlDatabase::contains(name_)) return;
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

private:
    QString name_;
    int version_ = -1;
};

BackgroundReads::BackgroundReads(const QString& connectionName, QObject* parent)
    : QObject(parent) {
    worker_ = new Worker(connectionName);
    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("reads:") + connectionName);
    thread_.start();
}

BackgroundReads::~BackgroundReads() {
    clear();
    // The connection is closed on the thread that opened it.
    Worker* w = worker_;
    QMetaObject::invokeMethod(w, [w] { delete w; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void BackgroundReads::setSettings(const ConnectionSettings& s) {
    QMutexLocker lock(&mutex_);
    settings_ = s;
    ++version_;
    active_ = true;
}

void BackgroundReads::clear() {
    QMutexLocker lock(&mutex_);
    ++version_;
    active_ = false;
}

bool BackgroundReads::isActive() const {
    QMutexLocker lock(&mutex_);
    return active_;
}

void BackgroundReads::run(QObject* context, Read read, std::function<void(RowSet)> done,
                          std::function<void(const QString&)> failed) {
    QPointer<QObject> guard(context);
    Worker* w = worker_;
    QMetaObject::invokeMethod(
        w,
        [this, w, guard, read = std::move(read), done = std::move(done),
         failed = std::move(failed)]() mutable {
            ConnectionSettings s;
            int v = 0;
            bool active = false;
            {
                QMutexLocker lock(&mutex_);
                s = settings_;
                v = version_;
                active = active_;
            }
            RowSet rows;
            QString error;
            bool ok = false;
            if (!active) {
                error = QStringLiteral("Lecture impossible : pas de connexion.");
            } else {
                const QSqlDatabase db = w->database(s, v, &error);
                if (db.isValid() && db.isOpen()) {
                    try {
                        rows = read(db);
                        ok = true;
                    } catch (const DbError& e) {
                        error = e.text();
                        // A broken reading connection is opened again next time.
                        w->close();
                    }
                }
            }
            // Delivered through this object (it outlives every screen); the
            // screen is looked for on its own thread, where it may go away.
            if (ok)
                QMetaObject::invokeMethod(
                    this,
                    [guard, done = std::move(done), rows = std::move(rows)]() mutable {
                        if (guard) done(std::move(rows));
                    },
                    Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(
                    this,
                    [guard, failed = std::move(failed), error] {
                        if (guard) failed(error);
                    },
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace dalu
