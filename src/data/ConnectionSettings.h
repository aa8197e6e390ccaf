#pragma once
#include <QSqlDatabase>
#include <QString>

namespace dalu {

// What a connection to the site's Firebird server needs.
struct ConnectionSettings {
    QString server = QStringLiteral("127.0.0.1");
    int port = 3050;
    QString database;
    QString user = QStringLiteral("SYSDBA");
    QString password; // the database-administrator password setting

    // "host/port:path", the form the client library takes.
    QString target() const {
        return server + QLatin1Char('/') + QString::number(port) + QLatin1Char(':') + database;
    }

    // The named Qt connection (QIBASE) set to these values, added when it does
    // not exist yet; not opened.
    QSqlDatabase connection(const QString& name) const {
        QSqlDatabase db = QSqlDatabase::contains(name)
                              ? QSqlDatabase::database(name, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
        db.setHostName(server);
        db.setPort(port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        return db;
    }
};

} // namespace dalu
