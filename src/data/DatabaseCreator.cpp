/*
 * Makes an empty database on the server, or drops one. The schema text is cut into statements that
 * run in order on a temporary connection, then the journal and the grants are installed on the
 * tables they made, and forced writes are switched on once that connection is gone. The first
 * failure text skips the steps left, has the new file dropped and is thrown as a DbError.
 */
#include "data/DatabaseCreator.h"

#include "data/DbError.h"
#include "data/Security.h"
#include "data/FbClient.h"
#include "data/schema_sql.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace dalu::DatabaseCreator {

QString schemaScript() { return QString::fromUtf8(kSchemaSql); }

QStringList splitStatements(const QString& script) {
    QStringList out;
    QString term = QStringLiteral(";");
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Blank and comment lines are skipped only between statements; inside a trigger or
        // procedure body they stay in the text.
        if (current.isEmpty() && (line.isEmpty() || line.startsWith(QLatin1String("--"))))
            continue;
        if (line.startsWith(QLatin1String("SET TERM "), Qt::CaseInsensitive)) {
            // "SET TERM ^ ;" switches to "^"; the line itself ends with the old terminator.
            QString rest = line.mid(9).trimmed();
            // With ";" in force, "SET TERM ^ ;" leaves "^"; later "SET TERM ; ^" leaves ";".
            if (rest.endsWith(term)) rest.chop(term.size());
            term = rest.trimmed();
            continue;
        }
        current += raw + QLatin1Char('\n');
        // A terminator counts only at the end of a line, so two statements on one line would go
        // out as one.
        if (line.endsWith(term)) {
            QString stmt = current.trimmed();
            stmt.chop(term.size());
            out << stmt.trimmed();
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) out << current.trimmed();
    return out;
}

void create(const ConnectionSettings& s) {
    // A throw here leaves before the drop below, which therefore never runs on a file this call
    // did not make.
    fb::createDatabase(s);
    const QString name = QStringLiteral("dalu_create_") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        // The block ends the life of the connection and its queries before removeDatabase, which
        // Qt requires.
        QSqlDatabase db = s.connection(name);
        if (!db.open()) {
            failure = DbError::clientText(db.lastError());
        } else {
            for (const QString& stmt : splitStatements(schemaScript())) {
                QSqlQuery q(db);
                if (!q.exec(stmt)) {
                    failure = DbError::clientText(q.lastError()) + QStringLiteral("\n") + stmt.left(200);
                    break;
                }
            }
            // The journal's triggers and the grants of every trigger and
            // procedure follow the tables as made above.
            if (failure.isEmpty()) {
                try {
                    security::installJournal(db);
                    security::grantObjects(db);
                } catch (const DbError& e) {
                    failure = e.text();
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (failure.isEmpty()) {
        try {
            fb::setForcedWrites(s, true);
        } catch (const DbError& e) {
            failure = e.text();
        }
    }
    if (!failure.isEmpty()) {
        // Leave no half-made database behind.
        try {
            // A failed drop is swallowed so that the caller gets the failure that came first.
            fb::dropDatabase(s);
        } catch (const DbError&) {
        }
        throw DbError(failure);
    }
}

void drop(const ConnectionSettings& s) { fb::dropDatabase(s); }

} // namespace dalu::DatabaseCreator
