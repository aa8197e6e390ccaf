/*
 * Inserts the least a parent row needs, and only when a count on its key finds none. Nested rows
 * climb to their parents before their own insert: blockWorks goes through block, contract and
 * project to client, so one call on an empty database builds the whole chain. The last two
 * functions make a database user under a random name, inside a transaction on the owner's
 * connection.
 */
#include "testlib/Fixtures.h"

#include "data/RowSet.h"
#include "data/Security.h"

#include <QUuid>

namespace dalu::test::fixture {

namespace {

bool exists(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    return scalar(db, sql, params).toInt() > 0;
}

} // namespace

void client(const QSqlDatabase& db, int n) {
    if (!exists(db, "SELECT COUNT(*) FROM ENTREPRISE WHERE NUM_ENTREPRISE = ?", {n}))
        exec(db, "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (?, ?)",
             {n, QString("CLIENT %1").arg(n)});
}

// The client `e` counts only when the project is new: a project already there keeps its own
// client, and `e` is not even inserted.
void project(const QSqlDatabase& db, int p, int e) {
    if (exists(db, "SELECT COUNT(*) FROM PROJET WHERE NUM_PROJET = ?", {p}))
        return;
    client(db, e);
    exec(db, "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (?, ?, ?)",
         {p, e, QString("PROJET %1").arg(p)});
}

void contract(const QSqlDatabase& db, int p, int c) {
    if (exists(db, "SELECT COUNT(*) FROM PROJET_CONTRAT WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?", {p, c}))
        return;
    // A project made here falls under client 1, the default argument. For another client, call
    // project first; this call then finds it and changes nothing.
    project(db, p);
    exec(db, "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (?, ?)", {p, c});
}

void block(const QSqlDatabase& db, int p, int c, const QString& b) {
    if (exists(db, "SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC WHERE NUM_PROJET = ? AND "
                   "NUM_CONTRAT = ? AND BLOC = ?", {p, c, b}))
        return;
    contract(db, p, c);
    exec(db, "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (?, ?, ?)", {p, c, b});
}

void works(const QSqlDatabase& db, const QString& t) {
    if (!exists(db, "SELECT COUNT(*) FROM TRAVAUX WHERE TRAVAUX = ?", {t}))
        exec(db, "INSERT INTO TRAVAUX (TRAVAUX) VALUES (?)", {t});
}

void blockWorks(const QSqlDatabase& db, int p, int c, const QString& b, const QString& t, int n) {
    if (exists(db, "SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_PROJET = ? AND "
                   "NUM_CONTRAT = ? AND BLOC = ? AND TRAVAUX = ?", {p, c, b, t}))
        return;
    block(db, p, c, b);
    works(db, t);
    // The number is one above the highest in the whole table, not within the project: with 7 as
    // the highest the line gets 8, and in an empty table COALESCE turns the null into 0, which
    // gives 1.
    if (n == 0)
        n = scalar(db, "SELECT COALESCE(MAX(NUM_P_C_B_T), 0) + 1 FROM PROJET_CONTRAT_BLOC_TRAVAUX").toInt();
    exec(db, "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, "
             "NUM_P_C_B_T) VALUES (?, ?, ?, ?, ?)", {p, c, b, t, n});
}

void worker(const QSqlDatabase& db, const QString& o) {
    if (!exists(db, "SELECT COUNT(*) FROM OUVRIER WHERE OUVRIER = ?", {o}))
        exec(db, "INSERT INTO OUVRIER (OUVRIER) VALUES (?)", {o});
}

void supplier(const QSqlDatabase& db, const QString& f) {
    if (!exists(db, "SELECT COUNT(*) FROM FOURNISSEUR WHERE FOURNISSEUR = ?", {f}))
        exec(db, "INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES (?)", {f});
}

void product(const QSqlDatabase& db, const QString& p) {
    if (!exists(db, "SELECT COUNT(*) FROM PRODUIT WHERE PRODUIT = ?", {p}))
        exec(db, "INSERT INTO PRODUIT (PRODUIT) VALUES (?)", {p});
}

void account(const QSqlDatabase& db, const QString& c) {
    if (!exists(db, "SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = ?", {c}))
        exec(db, "INSERT INTO COMPTES (COMPTE1) VALUES (?)", {c});
}

// `encaissement` is written only with a new row, so a second call with the other value leaves the
// first one standing.
void category(const QSqlDatabase& db, const QString& c, bool encaissement) {
    if (!exists(db, "SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = ?", {c}))
        exec(db, "INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES (?, ?)", {c, encaissement ? 1 : 0});
}

QString uniqueName(const QString& stem) {
    // Id128 gives hex digits with no braces or dashes, so the tail is six characters that fit in
    // an identifier: "U_" may become "U_3fa9c1".
    return stem + QUuid::createUuid().toString(QUuid::Id128).left(6);
}

QString databaseUser(const QSqlDatabase& owner, const QString& stem, const QStringList& tasks,
                     const QString& password) {
    const QString name = uniqueName(stem);
    // transaction() is not const, hence the copy. It is a second handle on the same connection, so
    // commit and rollback act on the owner's own.
    QSqlDatabase db = owner;
    db.transaction();
    try {
        security::addUser(db, name, password, tasks, false);
    } catch (...) {
        // Ends the transaction before the error goes on, so that the caller gets the connection
        // back with nothing pending.
        db.rollback();
        throw;
    }
    db.commit();
    return name;
}

} // namespace dalu::test::fixture
