#include "data/Data1.h"

#include "data/ConnectProbe.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/Leftovers.h"
#include "data/LiveRead.h"
#include "data/Schema.h"
#include "data/Security.h"
#include "platform/AppSettings.h"
#include "treasury/Allocations.h"

#include <QSqlQuery>
#include <functional>
#include <vector>

namespace dalu {

namespace {
Data1* g_instance = nullptr;
const char* kUpgradeUnite1 =
    "Alter TABLE TRAVAUX  ADD UNITE1 VARCHAR(50) CHARACTER SET UTF8 COLLATE UTF8";

bool exists(const QSqlDatabase& db, const QString& sql, const QString& name) {
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(name);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

// Runs each statement of the schema script that starts with `prefix` and
// whose object (the word at `nameAt`) the query `present` does not count yet.
// False when one is refused (tried again at the next connection); `added`
// becomes true when one ran.
bool addMissing(const QSqlDatabase& db, const QStringList& script, QLatin1String prefix,
                const QString& present, int nameAt, bool* added) {
    for (const QString& statement : script) {
        if (!statement.startsWith(prefix)) continue;
        if (exists(db, present, statement.section(QLatin1Char(' '), nameAt, nameAt))) continue;
        QSqlQuery q(db);
        if (!q.exec(statement)) return false;
        *added = true;
    }
    return true;
}

// A database made before a stored figure was kept (a statement's amount
// before tax, a works row's quantities, a contract's amount and confirmed
// payments) gets its column, the triggers that keep it (their text is the
// one of a new database) and the figures of the rows it holds; likewise the
// stored tables (balances per pair, per account), their indexes and
// procedures. Each part is added only when missing; a part another
// workstation's use refuses now is added at a later connection.
void upgradeStoredStatementAmounts(const QSqlDatabase& db) {
    using Figure = StoredFigure;
    const std::vector<Figure>& figures = schema::storedFigures();
    std::vector<const Figure*> added;
    for (const Figure& f : figures) {
        if (exists(db,
                   QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE"
                                  " RDB$RELATION_NAME = '%1' AND RDB$FIELD_NAME = ?")
                       .arg(f.table),
                   f.column))
            continue;
        QSqlQuery q(db);
        if (!q.exec(
                QStringLiteral("ALTER TABLE %1 ADD %2 DOUBLE PRECISION").arg(f.table, f.column)))
            return; // tried again at the next connection
        added.push_back(&f);
    }
    const QStringList script = DatabaseCreator::splitStatements(DatabaseCreator::schemaScript());
    // The stored tables, then the indexes their upkeep reads (IX_TS_...), the
    // procedures, the triggers: each in the order of the script.
    std::vector<const StoredTable*> addedTables;
    for (const StoredTable& t : schema::storedTables()) {
        if (exists(db,
                   QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
                   t.name))
            continue;
        const QString create = QStringLiteral("CREATE TABLE %1 (").arg(t.name);
        for (const QString& statement : script) {
            if (!statement.startsWith(create)) continue;
            QSqlQuery q(db);
            if (!q.exec(statement)) return;
            addedTables.push_back(&t);
        }
    }
    const struct {
        const char* prefix;
        const char* present;
    } parts[] = {
        {"CREATE INDEX IX_TS_", "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"},
        {"CREATE PROCEDURE TS_",
         "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"},
        {"CREATE TRIGGER TS_", "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"},
    };
    bool triggers = false;
    for (const auto& part : parts)
        if (!addMissing(db, script, QLatin1String(part.prefix), QString::fromLatin1(part.present),
                        2, &triggers))
            return;
    // A trigger added without its column or table (a database stripped of
    // the trigger only): every figure is computed again, to be sure.
    if (triggers && added.empty() && addedTables.empty()) {
        for (const Figure& f : figures)
            added.push_back(&f);
        for (const StoredTable& t : schema::storedTables())
            addedTables.push_back(&t);
    }
    for (const Figure* f : added) {
        QSqlQuery fill(db);
        fill.exec(f->fill);
    }
    for (const StoredTable* t : addedTables) {
        QSqlDatabase conn = db;
        const bool own = conn.transaction();
        bool filled = true;
        for (const QString& sql : t->fill) {
            QSqlQuery fill(conn);
            filled = filled && fill.exec(sql);
        }
        if (own) filled ? conn.commit() : conn.rollback();
    }
}
// A database made before transfers between accounts: the column pairing
// the two halves, its rule and index, the transfers' own category, and the
// cash account's type as a payment mode.
void upgradeTransfers(const QSqlDatabase& db) {
    struct Step {
        const char* present; // counts the part when it is there already
        const char* name;
        QString sql;
    };
    const Step steps[] = {
        {"SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
         "'ENCAISSEMENT_DECAISSEMENT' AND RDB$FIELD_NAME = ?",
         "NUM_TRANSFERT",
         QStringLiteral("ALTER TABLE ENCAISSEMENT_DECAISSEMENT ADD NUM_TRANSFERT INTEGER")},
        {"SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?",
         "CK_ED_TRANSFERT",
         QStringLiteral(
             "ALTER TABLE ENCAISSEMENT_DECAISSEMENT ADD CONSTRAINT CK_ED_TRANSFERT CHECK ("
             " (CATEGORIE IS DISTINCT FROM 'Transfert entre comptes' AND NUM_TRANSFERT IS NULL)"
             " OR (CATEGORIE = 'Transfert entre comptes' AND NUM_TRANSFERT IS NOT NULL"
             " AND ENCAISSEMENT_DECAISSEMENT IN ('Encaissement', 'Decaissement')))")},
        {"SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", "IX_ED_TRANSFERT",
         QStringLiteral(
             "CREATE INDEX IX_ED_TRANSFERT ON ENCAISSEMENT_DECAISSEMENT (NUM_TRANSFERT)")},
        {"SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = ?", "Transfert entre comptes",
         QStringLiteral("INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Transfert entre "
                        "comptes', 0)")},
        {"SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = 'CAISSE' AND TYPE1 IS DISTINCT FROM ?",
         "CAISSE",
         QStringLiteral(
             "UPDATE COMPTES SET TYPE1 = 'Espèces' WHERE COMPTE1 = 'CAISSE' AND TYPE1 = 'CAISSE'")},
    };
    for (const Step& step : steps) {
        if (exists(db, QString::fromLatin1(step.present), QString::fromUtf8(step.name))) continue;
        QSqlQuery q(db);
        if (!q.exec(step.sql)) return; // tried again at the next connection
    }
}
// A database made before purchases kept their totals with their lines: the
// suppliers named by opening balances without a supplier row get one (so
// that nothing already typed disappears), then the reference from opening
// balances to suppliers, the triggers that keep the totals (their text is
// the one of a new database), and the totals of the purchases it holds,
// recomputed from their lines. Each part only when missing; a part refused
// now (the table in use by another workstation) comes at a later connection.
void upgradePurchaseTotals(const QSqlDatabase& db) {
    if (!exists(db,
                QStringLiteral(
                    "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"),
                QStringLiteral("FK_FSI_FOURNISSEUR"))) {
        QSqlQuery orphans(db);
        if (!orphans.exec(QStringLiteral(
                "INSERT INTO FOURNISSEUR (FOURNISSEUR) SELECT DISTINCT S.FOURNISSEUR FROM "
                "FOURNISSEUR_SOLDE_INITIAL S WHERE NOT EXISTS (SELECT 1 FROM FOURNISSEUR F "
                "WHERE F.FOURNISSEUR = S.FOURNISSEUR)")))
            return;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral(
                "ALTER TABLE FOURNISSEUR_SOLDE_INITIAL ADD CONSTRAINT FK_FSI_FOURNISSEUR "
                "FOREIGN KEY (FOURNISSEUR) REFERENCES FOURNISSEUR (FOURNISSEUR)")))
            return;
    }
    bool added = false;
    if (!addMissing(db, DatabaseCreator::splitStatements(DatabaseCreator::schemaScript()),
                    QLatin1String("CREATE TRIGGER TA_ACHAT"),
                    QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"),
                    2, &added) ||
        !added)
        return;
    // The header's trigger computes every total from the stored lines.
    QSqlQuery lines(db);
    lines.exec(QStringLiteral(
        "UPDATE ACHAT_LIG SET MONTANT = COALESCE(QTE, 0) * COALESCE(PRIX_ACHAT, 0) "
        "WHERE MONTANT IS DISTINCT FROM COALESCE(QTE, 0) * COALESCE(PRIX_ACHAT, 0)"));
    QSqlQuery fill(db);
    fill.exec(QStringLiteral("UPDATE ACHAT SET TOTAL = TOTAL"));
}
// A database made before the descending indexes of the numbered columns
// (IX_NUM_...): each missing one is added (a second or so on a large table).
void upgradeNumberIndexes(const QSqlDatabase& db) {
    bool added = false;
    addMissing(db, DatabaseCreator::splitStatements(DatabaseCreator::schemaScript()),
               QLatin1String("CREATE DESCENDING INDEX IX_NUM_"),
               QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"), 3,
               &added);
}
// A database made before the works details followed their works item: the
// details of items deleted meanwhile go (they would come back with a new
// item of the same name), then the reference that carries them along.
void upgradeWorksDetails(const QSqlDatabase& db) {
    if (exists(db,
               QStringLiteral(
                   "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"),
               QStringLiteral("FK_TRAVAUX_DETAIL_TRAVAUX")))
        return;
    QSqlQuery orphans(db);
    if (!orphans.exec(QStringLiteral("DELETE FROM TRAVAUX_DETAIL D WHERE NOT EXISTS "
                                     "(SELECT 1 FROM TRAVAUX T WHERE T.TRAVAUX = D.TRAVAUX)")))
        return; // tried again at the next connection
    QSqlQuery q(db);
    q.exec(QStringLiteral(
        "ALTER TABLE TRAVAUX_DETAIL ADD CONSTRAINT FK_TRAVAUX_DETAIL_TRAVAUX FOREIGN KEY "
        "(TRAVAUX) REFERENCES TRAVAUX (TRAVAUX) ON DELETE CASCADE ON UPDATE CASCADE"));
}

// Runs the statements of the schema script that start with one of `prefixes`
// (a table, its index, its event), then `fill`, in one transaction of the
// owner; then the users' rights are given again, so they reach the new table.
bool addTable(const QSqlDatabase& db, std::initializer_list<const char*> prefixes,
              const std::function<void(const QSqlDatabase&)>& fill) {
    const QStringList script = DatabaseCreator::splitStatements(DatabaseCreator::schemaScript());
    QSqlDatabase conn = db;
    const bool own = conn.transaction();
    try {
        for (const char* prefix : prefixes)
            for (const QString& statement : script) {
                if (!statement.startsWith(QLatin1String(prefix))) continue;
                exec(conn, statement);
            }
        // The table must be committed before rows go in.
        if (own && !conn.commit()) throw DbError(conn.lastError());
        const bool again = conn.transaction();
        fill(conn);
        if (again && !conn.commit()) throw DbError(conn.lastError());
    } catch (const DbError&) {
        conn.rollback();
        return false;
    }
    const RowSet users =
        RowSet::fetch(db, QStringLiteral("SELECT UTILISATEUR FROM UTILISATEUR WHERE ACTIF = 1"));
    for (int r = 0; r < users.rowCount(); ++r) {
        try {
            security::applyRights(db, users.value(r, 0).toString());
        } catch (const DbError&) {
            // A user the server does not know: his rights come at his creation.
        }
    }
    return true;
}
// A database made before client payments were tied to statements: the table
// of the parts, and every payment allocated by the default rule (oldest
// statement first).
void upgradeClientAllocations(const QSqlDatabase& db) {
    if (exists(db,
               QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
               QStringLiteral("PAIEMENT_SITUATION")))
        return;
    addTable(db, {"CREATE TABLE PAIEMENT_SITUATION ", "CREATE TRIGGER EV_PAIEMENT_SITUATION "},
             [](const QSqlDatabase& c) { allocation::allocateExistingClient(c); });
}
// The same for the payments to suppliers and their purchase documents.
void upgradeSupplierAllocations(const QSqlDatabase& db) {
    if (exists(db,
               QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
               QStringLiteral("ACHAT_AFFECTATION")))
        return;
    addTable(db,
             {"CREATE TABLE ACHAT_AFFECTATION ", "CREATE INDEX IX_AA_",
              "CREATE TRIGGER EV_ACHAT_AFFECTATION "},
             [](const QSqlDatabase& c) { allocation::allocateExistingSupplier(c); });
}
} // namespace

Data1::Data1(QObject* parent, const QString& connectionName)
    : QObject(parent), connectionName_(connectionName), hub_(this),
      reads_(connectionName + QStringLiteral("_reads"), this) {
    if (!g_instance) {
        g_instance = this;
        // Any failure anywhere that says the server is gone comes here.
        connection::setLossHandler([this](const QString& text) { onConnectionLost(text); });
    }
    // Bursts of changes (a purchase with its lines, a transfer) re-read the
    // balances once, beside the screens: the sums run over every source.
    comptesLive_ =
        new LiveRead([](const QSqlDatabase& db) { return RowSet::fetch(db, comptesSql()); },
                     [this](RowSet rows) {
                         if (!comptesOpen_) return;
                         comptes_ = std::move(rows);
                         emit comptesChanged();
                     },
                     this, &reads_);
    comptesLive_->setDelay(40);
    comptesLive_->setFallback([this] {
        if (!comptesOpen_ || lost_) return;
        try {
            reloadCOMPTES();
        } catch (const DbError& e) {
            reportError(e.text());
        }
    });
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { reconnect(); });
}

Data1::~Data1() {
    if (g_instance == this) connection::setLossHandler({});
    closeAdminConnection();
    disconnectC1();
    QSqlDatabase::removeDatabase(connectionName_);
    if (g_instance == this) g_instance = nullptr;
}

Data1* Data1::instance() {
    return g_instance;
}

ConnectionSettings Data1::settings() const {
    ConnectionSettings s;
    s.server = SERVEUR_DALU_FB;
    s.database = BASE_DALU_FB;
    if (loginUser_.isEmpty()) {
        s.password = AppSettings::dbaPassword();
    } else {
        // Quoted: the server keeps the name's case and accents.
        s.user = security::quoted(loginUser_);
        s.password = loginPassword_;
    }
    return s;
}

bool Data1::login(const QString& user, const QString& password, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) {
            const QString french = security::frenchText(text);
            *error = french.isEmpty() ? text : french;
        }
        return false;
    };
    if (user.trimmed().isEmpty() || password.isEmpty())
        return fail(QStringLiteral("Choisissez l'utilisateur et tapez son mot de passe."));
    ConnectionSettings s = serverSettings();
    s.user = security::quoted(user);
    s.password = password;
    // The server checks the password before anything is left: a refused
    // login keeps the connection there is.
    const ConnectProbe::Result probe = ConnectProbe::run(s, AppSettings::connectTimeout());
    if (!probe.ok) return fail(probe.error);
    const QString formerUser = loginUser_;
    const QString formerPassword = loginPassword_;
    const ConnectionSettings former = lastSettings_;
    const bool wasOpen = C1().isOpen();
    loginUser_ = user;
    loginPassword_ = password;
    closeAdminConnection();
    QString why;
    if (connectC1(s, &why)) return true;
    loginUser_ = formerUser;
    loginPassword_ = formerPassword;
    if (wasOpen) {
        QString back;
        connectC1(former, &back);
    }
    return fail(why);
}

ConnectionSettings Data1::serverSettings() const {
    // The server and database of the connection there is, else those of
    // this post's configuration.
    if (!lastSettings_.database.isEmpty()) return lastSettings_;
    return settings();
}

bool Data1::checkPassword(const QString& user, const QString& password, QString* error) {
    ConnectionSettings s = serverSettings();
    s.user = security::quoted(user);
    s.password = password;
    const ConnectProbe::Result probe = ConnectProbe::run(s, AppSettings::connectTimeout());
    if (!probe.ok && error) {
        const QString french = security::frenchText(probe.error);
        *error = french.isEmpty() ? probe.error : french;
    }
    return probe.ok;
}

bool Data1::changePassword(const QString& user, const QString& old, const QString& password,
                           QString* error) {
    if (const QString why = security::passwordProblem(password); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    if (!checkPassword(user, old, error)) return false;
    try {
        if (!owner_ && user == connectedUser_) {
            security::changeOwnPassword(C1(), password);
            loginPassword_ = password;
            lastSettings_.password = password;
            reads_.setSettings(lastSettings_);
            closeAdminConnection();
        } else {
            security::setPassword(owner_ ? C1() : adminConnection(), user, password);
        }
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
    return true;
}

QSqlDatabase Data1::adminConnection() {
    if (owner_) return C1();
    const QString name = connectionName_ + QStringLiteral("_admin");
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) return db;
    }
    QSqlDatabase db = lastSettings_.connection(name);
    db.setConnectOptions(QStringLiteral("ISC_DPB_SQL_ROLE_NAME=RDB$ADMIN"));
    if (!db.open()) throw DbError(db.lastError());
    if (scalar(db, QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE")).toString().trimmed() !=
        QLatin1String("RDB$ADMIN")) {
        db.close();
        throw DbError(QStringLiteral("Vous n'êtes pas autorisé"));
    }
    security::declarePost(db);
    return db;
}

void Data1::closeAdminConnection() {
    const QString name = connectionName_ + QStringLiteral("_admin");
    if (!QSqlDatabase::contains(name)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase Data1::C1() const {
    return QSqlDatabase::database(connectionName_, false);
}

bool Data1::isConnected() const {
    return !lost_ && C1().isOpen();
}

void Data1::setReconnectDelays(int firstMs, int maxMs) {
    firstDelay_ = firstMs;
    maxDelay_ = maxMs;
}

void Data1::onConnectionLost(const QString& text) {
    if (lost_ || reconnecting_) return;
    lost_ = true;
    attempt_ = 0;
    reads_.clear();
    setErrorsQuiet(true); // said once, by the loss itself
    // Said after the failing call has unwound, never in the middle of it.
    QMetaObject::invokeMethod(
        this, [this, text] { emit connectionLost(text); }, Qt::QueuedConnection);
    scheduleReconnect();
}

void Data1::scheduleReconnect() {
    int delay = firstDelay_;
    for (int i = 0; i < attempt_ && delay < maxDelay_; ++i)
        delay *= 2;
    reconnectTimer_.start(qMin(delay, maxDelay_));
}

bool Data1::reconnect() {
    if (!lost_) return true;
    reconnectTimer_.stop();
    ++attempt_;
    hub_.detach();
    QSqlDatabase db = C1();
    db.close();
    QString failure;
    // A server that does not answer must not hold the screens: it is asked
    // first within the timeout, while the windows keep their events.
    const ConnectProbe::Result probe =
        ConnectProbe::run(lastSettings_, AppSettings::connectTimeout());
    reconnecting_ = true;
    if (!probe.ok) {
        failure = probe.error;
    } else if (!db.open()) {
        failure = DbError::clientText(db.lastError());
    } else {
        try {
            C1AfterConnect();
        } catch (const DbError& e) {
            failure = e.text();
            db.close();
        }
    }
    reconnecting_ = false;
    if (!failure.isEmpty()) {
        const int next = qMin(firstDelay_ << qMin(attempt_, 16), maxDelay_);
        emit reconnectFailed(attempt_, next, failure);
        scheduleReconnect();
        return false;
    }
    lost_ = false;
    setErrorsQuiet(false);
    reads_.setSettings(lastSettings_);
    emit reconnected();
    // Every open screen re-reads what it shows: changes made meanwhile on
    // other workstations posted events nobody heard.
    hub_.replayAll();
    return true;
}

bool Data1::connectC1(QString* error) {
    return connectC1(settings(), error);
}

bool Data1::connectC1(const ConnectionSettings& s, QString* error) {
    disconnectC1();
    lastSettings_ = s;
    QSqlDatabase db = s.connection(connectionName_);
    if (!db.open()) {
        if (error) *error = DbError::clientText(db.lastError());
        return false;
    }
    try {
        C1AfterConnect();
    } catch (const DbError& e) {
        if (error) *error = e.text();
        disconnectC1();
        return false;
    }
    reads_.setSettings(s);
    return true;
}

void Data1::disconnectC1() {
    hub_.detach();
    reads_.clear();
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen()) db.close();
    }
}

void Data1::C1AfterConnect() {
    QSqlDatabase db = C1();
    emit connected(db.hostName(), db.databaseName());

    {
        connectedUser_ = scalar(db, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"))
                             .toString()
                             .trimmed();
        owner_ = security::isOwnerConnection(db);
        security::declarePost(db);
    }
    // Changes of the schema are the owner's: an ordinary user's connection
    // finds them made (by the server post's upgrade, or an earlier start).
    if (owner_) {
        {
            // From the second connection on the column exists and this fails harmlessly.
            QSqlQuery create1(db);
            create1.exec(QString::fromLatin1(kUpgradeUnite1));
        }
        upgradeStoredStatementAmounts(db);
        upgradeTransfers(db);
        upgradePurchaseTotals(db);
        upgradeNumberIndexes(db);
        upgradeWorksDetails(db);
        upgradeClientAllocations(db);
        upgradeSupplierAllocations(db);
        security::upgradeSchema(db);

        for (const QString& task : schema::standardTasks())
            RegisterTask(task);
    }

    hub_.attach(db);
    reloadIDENTITE();
    // A reconnection keeps the logged-in user and re-reads his rights.
    if (!reconnecting_) currentUser_.clear();
    // A user's own connection: he is the current user, nobody else.
    if (!owner_) currentUser_ = connectedUser_;
    reloadUTILISATEUR();
    if ((reconnecting_ || !owner_) && !currentUser_.isEmpty()) reloadUTILISATEUR_TACHE();
    if (!listening_) {
        // Registered once; the hub subscribes them again on each connection.
        listening_ = true;
        hub_.listen(QStringLiteral("EV_IDENTITE"), this, [this] { reloadIDENTITE(); });
        hub_.listen(QStringLiteral("EV_UTILISATEUR"), this, [this] { reloadUTILISATEUR(); });
        hub_.listen(QStringLiteral("EV_UTILISATEUR_TACHE"), this, [this] {
            try {
                reloadUTILISATEUR_TACHE();
            } catch (const DbError&) {
            }
        });
    }
    if (comptesOpen_) reloadCOMPTES();
    // What a cut kept from being removed (a cancelled document).
    leftovers::settle(db);
}

void Data1::RegisterTask(const QString& task) {
    QSqlDatabase db = C1();
    if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM TACHE WHERE TACHE = ?"), {task}).toInt() >
        0)
        return;
    const RowSet users = RowSet::fetch(
        db, QStringLiteral("SELECT UTILISATEUR FROM UTILISATEUR ORDER BY UTILISATEUR"));
    // One transaction: a task never exists without the rows of every user.
    const bool tx = db.transaction();
    QString failure;
    {
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("INSERT INTO TACHE (TACHE) VALUES (?)")))
            failure = q.lastError().text();
        q.addBindValue(task);
        if (failure.isEmpty() && !q.exec()) failure = DbError::clientText(q.lastError());
        QSqlQuery r(db);
        if (failure.isEmpty() &&
            !r.prepare(QStringLiteral(
                "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) VALUES (?, ?, ?)")))
            failure = DbError::clientText(r.lastError());
        // A task a new database grants "admin" is his on an older one too.
        const bool adminHolds = schema::initialTasks().contains(task);
        for (int i = 0; failure.isEmpty() && i < users.rowCount(); ++i) {
            r.addBindValue(users.value(i, 0));
            r.addBindValue(task);
            r.addBindValue(adminHolds && users.value(i, 0).toString() == QLatin1String("admin") ? 1 : 0);
            if (!r.exec()) failure = DbError::clientText(r.lastError());
        }
    }
    if (failure.isEmpty() && tx && !db.commit()) failure = DbError::clientText(db.lastError());
    if (!failure.isEmpty()) {
        if (tx) db.rollback();
        // Another workstation registering the same task at the same moment wins.
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM TACHE WHERE TACHE = ?"), {task})
                .toInt() == 0)
            throw DbError(failure);
    }
    reloadUTILISATEUR_TACHE();
}

QString Data1::currentUserName() const {
    return currentUser_;
}

bool Data1::setCurrentUser(const QString& name) {
    if (!owner_ && name != connectedUser_) return false;
    if (utilisateur_.findRow({QStringLiteral("UTILISATEUR")}, {name}) < 0) return false;
    if (name != currentUser_) {
        currentUser_ = name;
        reloadUTILISATEUR_TACHE();
        emit currentUserChanged(name);
    }
    return true;
}

bool Data1::taskAllowed(const QString& task) const {
    // "admin" keeps every right, whatever its rows say: someone can always
    // administer users, and new tasks need no grant for it.
    if (currentUser_ == QLatin1String("admin")) return true;
    const int r = utilisateurTache_.findRow({QStringLiteral("TACHE")}, {task});
    return r >= 0 && utilisateurTache_.value(r, QStringLiteral("VALIDE")).toInt() == 1 &&
           !utilisateurTache_.value(r, QStringLiteral("VALIDE")).isNull();
}

void Data1::reloadUTILISATEUR() {
    utilisateur_ = RowSet::fetch(
        C1(), QStringLiteral("SELECT UTILISATEUR, ACTIF FROM UTILISATEUR ORDER BY UTILISATEUR"));
    emit usersChanged();
    // Keep the current user when still there, else the first one.
    if (utilisateur_.findRow({QStringLiteral("UTILISATEUR")}, {currentUser_}) < 0) {
        const QString first =
            utilisateur_.isEmpty() ? QString() : utilisateur_.value(0, 0).toString();
        currentUser_.clear();
        if (first.isEmpty()) {
            utilisateurTache_ = RowSet();
            emit currentUserChanged(QString());
            emit rightsChanged();
        } else {
            setCurrentUser(first);
        }
    }
}

void Data1::reloadUTILISATEUR_TACHE() {
    utilisateurTache_ =
        RowSet::fetch(C1(),
                      QStringLiteral("SELECT UTILISATEUR, TACHE, VALIDE FROM UTILISATEUR_TACHE "
                                     "WHERE UTILISATEUR = ? ORDER BY UTILISATEUR, TACHE"),
                      {currentUser_});
    emit rightsChanged();
}

void Data1::reloadIDENTITE() {
    identite_ = RowSet::fetch(C1(), QStringLiteral("SELECT * FROM IDENTITE"));
    emit identiteChanged();
}

QString Data1::comptesSql() {
    // One row per account: its opening balance and what the database keeps
    // per day of it (client payments in; cash movements in or out by their
    // category, a transfer's receipt half in and its disbursement half out;
    // worker payments, all from 'CAISSE', and purchase payments out).
    return QStringLiteral(
        "SELECT C.COMPTE1, C.TYPE1, C.DATE_CREATION, C.SOLDE_INITIAL, C.CREE_PAR, "
        "C.MODIFIER_PAR, COALESCE(C.SOLDE_INITIAL, 0) + COALESCE(B.M, 0) AS SOLDE "
        "FROM COMPTES C LEFT JOIN ("
        " SELECT COMPTE1, SUM(PAIEMENT + MOUVEMENT - VERSEMENT_OUVRIER - VERSEMENT_ACHAT) AS M"
        " FROM SOLDE_COMPTE_JOUR GROUP BY COMPTE1"
        ") B ON B.COMPTE1 = C.COMPTE1 ORDER BY C.COMPTE1");
}

QString Data1::transferCategory() {
    return QStringLiteral("Transfert entre comptes");
}

QStringList Data1::balanceSources() {
    return {QStringLiteral("EV_COMPTES"), QStringLiteral("EV_PROJET_CONTRAT_PAIEMENT"),
            QStringLiteral("EV_ENCAISSEMENT_DECAISSEMENT"), QStringLiteral("EV_OUVRIER_VERSEMENT"),
            QStringLiteral("EV_ACHAT")};
}

void Data1::openCOMPTES() {
    comptesOpen_ = true;
    reloadCOMPTES();
    if (!comptesListener_) {
        comptesListener_ = new QObject(this);
        // Every table that feeds a balance, not only the accounts themselves.
        for (const QString& ev : balanceSources())
            hub_.listen(ev, comptesListener_, [this] {
                if (comptesOpen_ && !lost_) comptesLive_->changed();
            });
    }
}

void Data1::closeCOMPTES() {
    comptesOpen_ = false;
    comptes_ = RowSet();
    delete comptesListener_;
    comptesListener_ = nullptr;
}

void Data1::reloadCOMPTES() {
    comptesLive_->readNow(C1());
}

QDateTime Data1::DATE_NOW() {
    return scalar(C1(), QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE")).toDateTime();
}

QDate Data1::DATE_C() {
    return scalar(C1(), QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
}

const QStringList& Data1::mode_reglement() {
    static const QStringList modes{QStringLiteral("Espèces"), QStringLiteral("Cheque"),
                                   QStringLiteral("Virement"), QStringLiteral("Versement"),
                                   QStringLiteral("A Terme")};
    return modes;
}

} // namespace dalu
