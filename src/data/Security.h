#pragma once
// Database users and the rights the server enforces. Each person who logs in
// is a Firebird user (SRP) named exactly as in UTILISATEUR; what a user may
// write is granted to him by the server from his task rights (the same rows
// that enable his buttons); the stored figures and the journal of changes are
// written by their triggers only.
//
// Firebird 3 takes one role per connection and cannot grant a role to a role,
// so the rights of an area are granted to the user himself, from the one
// table below. The role RDB$ADMIN (in this database, and the "admin role" of
// the server's user list for the users task) is given to the holders of the
// users, backup and restore tasks: the server lets only it manage users, back
// up and restore. Their everyday connection carries no role; the users
// screen, backups and restores open a connection of their own with it.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace dalu::security {

// What holding a task lets the server do for a user.
struct TaskGrant {
    QString task;
    QStringList writes;       // tables the user may insert into, change and delete from
    QStringList reads;        // tables readable only with this task
    bool adminRole = false;   // RDB$ADMIN in this database
    bool manageUsers = false; // and the admin role of the server's user list
    QStringList inserts;      // tables the user may only insert into (a record that stays)
    QStringList deletes;      // tables the user may only delete from (its cancellation)
};
const std::vector<TaskGrant>& taskGrants();
// The task that lets a user write (or read, for the reserved tables) `table`;
// empty when none does. `operation` ("INSERT", "DELETE") prefers the task
// that grants that one alone.
QString taskFor(const QString& table, bool write = true, const QString& operation = {});
// The tasks of issuing a statement and of cancelling an issue.
QString issueTask();
QString cancelIssueTask();
// Tables every logged-in user reads.
QStringList commonReads();
// The task of the journal screen.
QString journalTask();
// The tables whose every change the journal keeps.
QStringList journaledTables();

// The connection is the database owner's (SYSDBA, the owner, or RDB$ADMIN).
bool isOwnerConnection(const QSqlDatabase& db);
// Tells the journal's triggers which post this connection's saves come from.
void declarePost(const QSqlDatabase& db);

// `name` as a quoted identifier ("Samira", case and accents kept).
QString quoted(const QString& name);
// Why `name` cannot be a database user (empty when it can): at most 31 bytes
// once written in UTF-8, no control character, not only spaces.
QString nameProblem(const QString& name);
// Why `password` cannot be a user's password (empty when it can).
QString passwordProblem(const QString& password);

// The French text of a refusal by the server (a right missing, a login
// refused, the server unreachable, the database missing), or empty when
// `serverText` is none of them.
QString frenchText(const QString& serverText);

// Made by the database's owner (SYSDBA on the server post) after the schema
// and after every upgrade: the grants of triggers and procedures, the journal
// triggers, the tasks, the database user "admin" with `adminPassword` (needed
// when admin has no database user yet; an empty one keeps his password), and
// the grants of every user from his task rights. A second run only adds what
// is missing.
bool prepareDatabase(const QSqlDatabase& owner, const QString& adminPassword, QString* error);

// A user of today's database that had no database user: made one with a
// password drawn at random, to hand to him (he changes it at his first
// login).
struct Converted {
    QString user;
    QString password;
};
// Every UTILISATEUR without a database user gets one (admin with
// `adminPassword`, the others a drawn password listed in `drawn`); names that
// cannot be database users are listed in `refused`. The former password
// column is emptied once every user has his database user.
bool convertUsers(const QSqlDatabase& owner, const QString& adminPassword,
                  std::vector<Converted>* drawn, QStringList* refused, QString* error);

// True when the server's user list has `name`.
bool userExists(const QSqlDatabase& db, const QString& name);

// Administering users: `admin` is a connection holding RDB$ADMIN (or the
// owner's). Each runs in `admin`'s transaction when one is open, so that the
// rows of UTILISATEUR and UTILISATEUR_TACHE and the server's user list change
// together. Throw DbError.
// A password an administrator gives someone else is `temporary`: its holder
// must choose his own at his next login (a tag on his server user, which
// only he can drop, by changing his password).
void createUser(const QSqlDatabase& admin, const QString& name, const QString& password,
                bool temporary = false);
void setPassword(const QSqlDatabase& admin, const QString& name, const QString& password,
                 bool temporary = false);
void setActive(const QSqlDatabase& admin, const QString& name, bool active);
void dropUser(const QSqlDatabase& admin, const QString& name);
// Grants `name` exactly what his task rights (UTILISATEUR_TACHE, VALIDE = 1;
// every task for "admin") let him do, and nothing else.
void applyRights(const QSqlDatabase& admin, const QString& name);
// A new user of the program and of the server, holding `tasks` (every other
// task listed unticked), his grants made: what the users screen does for a
// new row, for the administrator's command line. Unknown tasks are refused
// before anything is written.
void addUser(const QSqlDatabase& admin, const QString& name, const QString& password,
             const QStringList& tasks, bool temporary = true);
// Sets the connected user's own password (no longer temporary).
void changeOwnPassword(const QSqlDatabase& db, const QString& password);
// True when the connected user's password was given by an administrator and
// he has not chosen his own since.
bool hasTemporaryPassword(const QSqlDatabase& db);

// A database made before its users were the server's: the journal, the
// users' ACTIF column, rights that go with their user (rows left by deleted
// users removed), the grants of the objects; each part only when missing.
void upgradeSchema(const QSqlDatabase& owner);

// The grants of every trigger and procedure on what it reads and writes;
// run after any trigger or procedure is added.
void grantObjects(const QSqlDatabase& owner);
// The journal's triggers on every journaled table, written from the table's
// columns as the database has them now (made again when they differ).
void installJournal(const QSqlDatabase& owner);

} // namespace dalu::security
