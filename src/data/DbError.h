#pragma once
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
    explicit DbError(const QSqlError& e)
        : DbError(clientText(e), e.nativeErrorCode()) {}

    const QString& text() const { return text_; }
    // The SQLCODE as the driver reports it ("-803" for a duplicate key).
    const QString& code() const { return code_; }
    bool isKeyViolation() const { return code_ == QLatin1String("-803"); }

    // The client library's message when there is one, else the driver's.
    static QString clientText(const QSqlError& e) {
        const QString db = e.databaseText().trimmed();
        return db.isEmpty() ? e.text() : db;
    }

private:
    QString text_;
    QString code_;
};

} // namespace dalu
