#pragma once
#include "data/ConnectionLoss.h"

#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace dalu {

// A database failure carrying the client library's own text, which is what
// the user is shown.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text, const QString& code = {})
        : std::runtime_error(text.toStdString()), text_(text), code_(code) {}
    // A failure reported by the driver; a lost connection is noted here, the
    // one place every such failure passes.
    explicit DbError(const QSqlError& e) : DbError(clientText(e), e.nativeErrorCode()) {
        connectionLost_ = connection::noteFailure(e);
    }

    const QString& text() const { return text_; }
    // The SQLCODE as the driver reports it ("-803" for a duplicate key).
    const QString& code() const { return code_; }
    bool isKeyViolation() const { return code_ == QLatin1String("-803"); }
    // A foreign key refused the change (a row still names this one, or the
    // row named is gone).
    bool isForeignKeyViolation() const { return code_ == QLatin1String("-530"); }
    bool isConnectionLoss() const { return connectionLost_ || connection::isLoss(code_, text_); }

    // The client library's message when there is one, else the driver's.
    static QString clientText(const QSqlError& e) {
        const QString db = e.databaseText().trimmed();
        return db.isEmpty() ? e.text() : db;
    }

private:
    QString text_;
    QString code_;
    bool connectionLost_ = false;
};

} // namespace dalu
