#pragma once
// Recognising a lost connection. Every database failure passes through
// noteFailure(); the first that says the server is gone (network error,
// connection shutdown, attachment killed by the administrator) calls the
// handler the data module installed, so the loss is said once and the
// program can reconnect, whatever screen ran into it.

#include <QSqlError>
#include <QString>
#include <functional>

namespace dalu::connection {

// The client library's codes for a connection that is gone: SQLCODE -902
// (network read/write errors, "connection shutdown", "connection lost to
// database") and the texts of the same failures when no code came with them.
bool isLoss(const QString& sqlcode, const QString& text);
bool isLoss(const QSqlError& e);

// Called with the failure when it is a loss. Installed by the data module.
void setLossHandler(std::function<void(const QString& text)> handler);
// Reports `e` to the handler when it is a loss; true in that case.
bool noteFailure(const QSqlError& e);
bool noteFailure(const QString& sqlcode, const QString& text);

// The message a refused save shows while the server is unreachable.
QString unreachableMessage();

} // namespace dalu::connection
