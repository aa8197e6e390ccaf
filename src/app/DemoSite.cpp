/*
 * Builds a small demonstration database, or keeps the one already there. makeDemoSite() creates
 * the file, has the seeder fill it, then over one owner's connection writes the company's
 * identity, prepares admin where needed, issues older statements and sets the mark. The mark is
 * written last and read first: a later run keeps a file that carries it and refuses one that does
 * not. A DbError from any of these steps becomes the error text of the returned Made.
 */
#include "app/DemoSite.h"

#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "seed/Seeder.h"
#include "statements/SituationQueries.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUuid>

namespace dalu::demo {

namespace {

// A few projects, a few dozen workers and suppliers, a few thousand rows of
// work, purchases and payments: every list has something, nothing is slow.
constexpr double kScale = 0.012;
// Fixed, so that the generator starts from the same random seed for each demonstration site.
constexpr quint64 kSeed = 20240101;

// Opens an owner's connection for the length of `work`.
template <class F> void withOwner(const ConnectionSettings& s, F work) {
    // Connection names are shared by the whole process, and adding a name twice replaces the first
    // connection; the UUID keeps this one apart.
    const QString name = QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block ends the life of db before the last removeDatabase(): Qt requires that
        // no QSqlDatabase object still refers to a connection being removed.
        QSqlDatabase db = s.connection(name);
        if (!db.open()) {
            // The error is copied first, since db is emptied on the next line.
            const DbError e(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw e;
        }
        try {
            work(db);
        } catch (...) {
            // Here db is still in scope, so it is closed and emptied by hand before the connection
            // is removed. The exception then goes on unchanged.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool marked(const QSqlDatabase& db) {
    // The database's comment is a blob, read as UTF-8 bytes; a database without one gives NULL,
    // which becomes empty text.
    const QVariant mark = scalar(db, QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$DATABASE"));
    return QString::fromUtf8(mark.toByteArray()).trimmed() == Data1::demonstrationMark();
}

// The older half of each contract's statements, in order.
int issueOlderStatements(const QSqlDatabase& db) {
    // The fourth column repeats the contract's number of statements on each of its rows. The order
    // by project, contract and number makes the loop issue a contract's statements from the lowest
    // number up.
    const RowSet st = RowSet::fetch(
        db, QStringLiteral("SELECT NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                           "(SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION T WHERE T.NUM_PROJET = "
                           "S.NUM_PROJET AND T.NUM_CONTRAT = S.NUM_CONTRAT) FROM "
                           "PROJET_CONTRAT_SITUATION S ORDER BY 1, 2, 3"));
    int issued = 0;
    for (int i = 0; i < st.rowCount(); ++i) {
        const int of = st.value(i, 3).toInt();
        // The half is rounded up: of 5 statements, numbers 1 to 3 are issued and 4 and 5 stay; a
        // single statement numbered 1 is issued.
        if (st.value(i, 2).toInt() > (of + 1) / 2) continue;
        // A non-empty answer means the statement was not counted as issued; the loop goes on with
        // the next one.
        if (situation::emettre(db, st.value(i, 0), st.value(i, 1), st.value(i, 2)).isEmpty())
            ++issued;
    }
    return issued;
}

// Emptying the table first leaves exactly one identity row. The e-mail address ends in .invalid, a
// reserved name that cannot belong to a real domain.
void writeIdentity(const QSqlDatabase& db) {
    exec(db, QStringLiteral("DELETE FROM IDENTITE"));
    exec(
        db,
        QStringLiteral("INSERT INTO IDENTITE (ENTREPRISE, ENTREPRISE_AR, ACTIVITE, ADRESSE, TEL1, "
                       "MOBILE1, EMAIL, N_RC, NIF, CAPITAL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("SARL BATI-DÉMO (SITE DE DÉMONSTRATION)"), QStringLiteral("شركة باتي ديمو"),
         QStringLiteral("Travaux publics et bâtiment — données fictives"),
         QStringLiteral("12, rue des Oliviers, 16000 Alger"), QStringLiteral("023 00 00 00"),
         QStringLiteral("0550 00 00 00"), QStringLiteral("contact@bati-demo.invalid"),
         QStringLiteral("16/00-0000000 B 00"), QStringLiteral("000016000000000"), 1000000.0});
}

} // namespace

QString fileName() {
    return QStringLiteral("DEMO_DALU_TP.FDB");
}

Made makeDemoSite(const ConnectionSettings& s, const QString& adminPassword,
                  const std::function<void(const QString&)>& log) {
    Made made;
    auto say = [&log](const QString& line) {
        // An empty std::function throws when called, and `log` is empty by default.
        if (log) log(line);
    };
    // Its own file name: a site's database is never made a demonstration.
    if (QFileInfo(s.database).fileName() != fileName()) {
        made.error = QStringLiteral("La base de démonstration s'appelle %1, pas %2.")
                         .arg(fileName(), QFileInfo(s.database).fileName());
        return made;
    }
    try {
        if (QFileInfo::exists(s.database)) {
            bool demo = false;
            // If the file cannot be opened, withOwner() throws and the connection's error is
            // reported, not the refusal below.
            withOwner(s, [&](const QSqlDatabase& db) { demo = marked(db); });
            if (!demo) {
                made.error = QStringLiteral("%1 existe et n'est pas une base de démonstration : "
                                            "elle est laissée telle quelle.")
                                 .arg(s.database);
                return made;
            }
            // Returns without touching the file, so adminPassword is not applied and issued stays
            // 0.
            made.ok = made.existed = true;
            say(QStringLiteral("base de démonstration déjà là : %1").arg(s.database));
            return made;
        }
        DatabaseCreator::create(s);
        say(QStringLiteral("base créée : %1").arg(s.database));
        seed::SeedOptions o;
        o.scale = kScale;
        o.seed = kSeed;
        o.jobs = 1;
        o.commitRows = 20000;
        o.log = log;
        const seed::SeedReport r = seed::seedDatabase(s, o);
        say(QStringLiteral("site de démonstration : %1 lignes en %2 s")
                .arg(r.rows)
                .arg(r.totalSeconds, 0, 'f', 1));
        withOwner(s, [&](const QSqlDatabase& db) {
            writeIdentity(db);
            // The server's users serve every database on it: where admin is
            // a user already (the site's), he keeps his password.
            made.adminKept = security::userExists(db, QStringLiteral("admin"));
            // Three cases: admin exists, and the database is prepared with an empty password;
            // admin is new and a password was given, and it is used; neither, and this step is
            // skipped.
            if (made.adminKept || !adminPassword.isEmpty()) {
                QString error;
                // A failure is turned into a DbError so that it leaves withOwner() before the mark
                // is written.
                if (!security::prepareDatabase(db, made.adminKept ? QString() : adminPassword,
                                               &error))
                    throw DbError(error);
            }
            made.issued = issueOlderStatements(db);
            // Last: a database half made is not taken for a demonstration site.
            exec(db, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(Data1::demonstrationMark()));
        });
        say(QStringLiteral("%1 situations émises").arg(made.issued));
        if (made.adminKept)
            say(QStringLiteral("admin garde le mot de passe qu'il a déjà sur ce serveur"));
        made.ok = true;
    } catch (const DbError& e) {
        // The file made so far stays on disk. If it was created but not marked, the next run
        // refuses it until someone removes it.
        made.error = e.text();
    }
    return made;
}

} // namespace dalu::demo
