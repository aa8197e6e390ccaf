#pragma once
// The data module: the program's one connection C1 and the data every screen
// shares (current user and rights, company identity, accounts with balances,
// server clock, payment modes). One instance lives for the whole run.

#include "data/BackgroundReads.h"
#include "data/ConnectionSettings.h"
#include "data/EventHub.h"
#include "data/RowSet.h"
#include "data/Upgrades.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>

namespace dalu {

class LiveRead;

class Data1 : public QObject {
    Q_OBJECT
public:
    // `connectionName` names the QSqlDatabase ("C1" in the program).
    explicit Data1(QObject* parent = nullptr, const QString& connectionName = QStringLiteral("C1"));
    ~Data1() override;

    static Data1* instance(); // the program's data module, or nullptr

    // Configuration, filled by start-up.
    QString SERVEUR_DALU_FB;
    QString BASE_DALU_FB;
    QString DIR_DALU_FB;
    QString ext = QStringLiteral("*.zip");

    // Server, port 3050 and the credentials: those typed at login (kept in
    // memory only), else SYSDBA with this post's setting (maintenance).
    ConnectionSettings settings() const;
    // The settings of C1 as it was last opened (credentials included).
    const ConnectionSettings& currentSettings() const { return lastSettings_; }
    // Connects C1 as `user` with `password`, which the server checks; the
    // former connection stays when the server refuses. On failure the text
    // to show (in French where the server's is a known one).
    bool login(const QString& user, const QString& password, QString* error);
    // Connected as the database's owner (SYSDBA or RDB$ADMIN): maintenance and
    // tests, where upgrades run and any user may be made the current one.
    bool isOwnerConnection() const { return owner_; }
    // Told how far the upgrade of the schema is, when an owner's connection
    // finds steps of it to run (`dalu_admin upgrade` prints it).
    void setUpgradeReport(upgrades::Report report) { upgradeReport_ = std::move(report); }
    // C1 is open on a demonstration site (its database carries the mark
    // below as its description): the main window says so.
    bool isDemonstration() const { return demonstration_; }
    static QString demonstrationMark(); // "DALU TP : SITE DE DEMONSTRATION"
    // The database user of C1 (CURRENT_USER).
    QString connectedUser() const { return connectedUser_; }
    // True when the user connected as himself holds a password an
    // administrator gave him, which he must replace before working.
    bool mustChangePassword() const;
    // A connection of the logged-in user carrying the role RDB$ADMIN, for
    // administering users and for backups (C1 itself when it is the owner's).
    // Throws DbError when the server does not give him the role.
    QSqlDatabase adminConnection();
    void closeAdminConnection();
    // True when the server takes `password` for `user` (a login attempt that
    // leaves C1 as it is); else the French text in `error`.
    bool checkPassword(const QString& user, const QString& password, QString* error);
    // `user`'s password becomes `password` once `old` is checked by the
    // server; C1 and its reconnections use the new one when it is his own.
    // False with the French text.
    bool changePassword(const QString& user, const QString& old, const QString& password,
                        QString* error);
    QSqlDatabase C1() const;
    // Open, and not lost.
    bool isConnected() const;
    // The server went away (a failure said so); reconnection is under way.
    bool isLost() const { return lost_; }
    // Waits between reconnection attempts: the first, doubled up to `max`.
    void setReconnectDelays(int firstMs, int maxMs);
    // One reconnection attempt now (the timer makes them by itself).
    bool reconnect();

    // Opens C1 on SERVEUR_DALU_FB / BASE_DALU_FB (closing it first if open)
    // and runs C1AfterConnect. Returns false with the client library's text.
    bool connectC1(QString* error);
    bool connectC1(const ConnectionSettings& s, QString* error);
    void disconnectC1();

    EventHub& events() { return hub_; }
    // Reads run beside C1, on their own thread and connection (LiveRead).
    BackgroundReads& reads() { return reads_; }

    // Shared queries, re-read on their events.
    const RowSet& UTILISATEUR() const { return utilisateur_; }
    const RowSet& UTILISATEUR_TACHE() const { return utilisateurTache_; }
    const RowSet& IDENTITE() const { return identite_; }
    const RowSet& COMPTES() const { return comptes_; }

    QString currentUserName() const;
    // Makes `name` the current user (the login list moves it). False if unknown.
    bool setCurrentUser(const QString& name);
    // VALIDE = 1 in the current user's row for `task` (names compare exactly);
    // always true for the user named "admin".
    bool taskAllowed(const QString& task) const;

    void reloadUTILISATEUR();
    void reloadUTILISATEUR_TACHE();
    void reloadIDENTITE();

    // COMPTES with SOLDE computed by the server; listens to EV_COMPTES while open.
    void openCOMPTES();
    void closeCOMPTES();
    void reloadCOMPTES();
    static QString comptesSql();
    // The category of the two halves of a transfer between accounts.
    static QString transferCategory();
    // The change events of every table a balance adds up.
    static QStringList balanceSources();

    // date_now_FB: the server's timestamp and date.
    QDateTime DATE_NOW();
    QDate DATE_C();

    static const QStringList& mode_reglement();

    // Makes sure `task` exists and every user has a permission row for it
    // (refused, VALIDE 0). Throws DbError.
    void RegisterTask(const QString& task);

    // Run after every successful connection.
    void C1AfterConnect();

signals:
    void connected(const QString& server, const QString& database); // C1AfterConnect step 1
    void currentUserChanged(const QString& name);                   // UTILISATEURAfterScroll
    void rightsChanged();
    void usersChanged();
    void identiteChanged();
    void comptesChanged();
    // The connection is lost (said once per loss), a reconnection attempt
    // failed and the next comes in `nextMs`, the connection is back (the
    // after-connect step has run, the user and rights are kept, events flow
    // again and every listener has re-read).
    void connectionLost(const QString& text);
    void reconnectFailed(int attempt, int nextMs, const QString& text);
    void reconnected();

private:
    void onConnectionLost(const QString& text);
    ConnectionSettings serverSettings() const;
    void scheduleReconnect();

    QString connectionName_;
    ConnectionSettings lastSettings_;
    QString loginUser_;
    QString loginPassword_;
    QString connectedUser_;
    bool owner_ = false;
    bool demonstration_ = false;
    upgrades::Report upgradeReport_;
    EventHub hub_;
    BackgroundReads reads_;
    RowSet utilisateur_;
    RowSet utilisateurTache_;
    RowSet identite_;
    RowSet comptes_;
    QString currentUser_;
    bool comptesOpen_ = false;
    bool listening_ = false;
    QObject* comptesListener_ = nullptr;
    LiveRead* comptesLive_ = nullptr;
    bool lost_ = false;
    bool reconnecting_ = false;
    int attempt_ = 0;
    int firstDelay_ = 500;
    int maxDelay_ = 15000;
    QTimer reconnectTimer_;
};

} // namespace dalu
