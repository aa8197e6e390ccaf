#include "data/Data1.h"

#include "data/ConnectProbe.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/Leftovers.h"
#include "data/LiveRead.h"
#include "data/Schema.h"
#include "data/Security.h"
#include "data/Upgrades.h"
#include "platform/AppSettings.h"

#include <QSqlQuery>
#include <functional>
#include <vector>

namespace dalu {

namespace {
Data1* g_instance = nullptr;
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

bool Data1::mustChangePassword() const {
    if (owner_ || !C1().isOpen()) return false;
    try {
        return security::hasTemporaryPassword(C1());
    } catch (const DbError&) {
        return false;
    }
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

QString Data1::demonstrationMark() {
    return QStringLiteral("DALU TP : SITE DE DEMONSTRATION");
}

void Data1::C1AfterConnect() {
    QSqlDatabase db = C1();
    {
        const QVariant mark =
            scalar(db, QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$DATABASE"));
        demonstration_ = QString::fromUtf8(mark.toByteArray()).trimmed() == demonstrationMark();
    }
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
        // The steps of the upgrade not there yet (none, once the server
        // post's upgrade or an earlier start made them).
        upgrades::run(db, upgradeReport_);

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
        "C.MODIFIER_PAR, COALESCE(C.SOLDE_INITIAL, 0) + COALESCE(B.M, 0) AS SOLDE, "
        // Counted in the balance, yet not money received: client payments
        // not validated (cheques not cashed), shown beside it.
        "COALESCE((SELECT SUM(P.MONTANT) FROM PROJET_CONTRAT_PAIEMENT P "
        " WHERE P.COMPTE1 = C.COMPTE1 AND COALESCE(P.VALIDE, 0) <> 1), 0) AS NON_VALIDE "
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
    comptesLive_->readOnSpot(C1()); // small, and used at once by the caller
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
