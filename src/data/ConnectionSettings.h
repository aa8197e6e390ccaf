#pragma once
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
};

} // namespace dalu
