/*
 * Puts test rows straight into the database with SQL, so a suite gets its data without going
 * through a screen. Everything passes through exec(), which hands the statement and its bound
 * values to dalu::exec. site() comes first: it empties the tables and writes the clients,
 * projects, suppliers, products and account that the other helpers name in their rows.
 * clearPurchases() then brings the purchases back to nothing between tests while leaving that base
 * in place. A document has to be written with purchase() before line() is called with its number.
 */
#pragma once
// A small site for the purchase suites, parents first: one client, two
// projects ("1 - ECOLE", "2 - HOPITAL"), three suppliers, three products, the
// cash box and a bank account.

#include "data/RowSet.h"

#include <QDateTime>
#include <QSqlDatabase>

namespace pfixture {

inline void exec(const QSqlDatabase& db, const QString& sql, const QVariantList& p = {}) {
    dalu::exec(db, sql, p);
}

inline void clearPurchases(const QSqlDatabase& db) {
    // Rows that point at others go first: ACHAT_LIG carries a NUM_ACHAT. Table names cannot be
    // bound as parameters, so they are put into the text, from this fixed list only.
    for (const char* t : {"ACHAT_LIG", "ACHAT", "FOURNISSEUR_SOLDE_INITIAL"})
        exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
}

inline void site(const QSqlDatabase& db) {
    clearPurchases(db);
    // PROJET goes before ENTREPRISE because its rows carry a NUM_ENTREPRISE.
    for (const char* t : {"PRODUIT", "FOURNISSEUR", "PROJET", "ENTREPRISE"})
        exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    // CAISSE is kept and never inserted here, so it must already be in the database. Removing the
    // rest lets the BNA insert below run again without a duplicate.
    exec(db, "DELETE FROM COMPTES WHERE COMPTE1 <> 'CAISSE'");
    exec(db, "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
    exec(db, "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
    exec(db, "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 1, 'HOPITAL')");
    for (const char* f : {"COSIDER", "ENACT", "SARL BATIMAT"})
        exec(db, "INSERT INTO FOURNISSEUR (FOURNISSEUR, MOBILE1) VALUES (?, '0550')",
             {QString::fromLatin1(f)});
    for (const char* p : {"CIMENT", "FER 12", "SABLE"})
        exec(db, "INSERT INTO PRODUIT (PRODUIT) VALUES (?)", {QString::fromLatin1(p)});
    exec(db, "INSERT INTO COMPTES (COMPTE1, TYPE1, SOLDE_INITIAL) VALUES ('BNA', 'Cheque', 0)");
}

// With no time given the result is noon, local time: at(2024, 1, 2) is 2 January 2024 at 12:00:00.
inline QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

inline void opening(const QSqlDatabase& db, const QString& f, int projet, double amount) {
    exec(db,
         "INSERT INTO FOURNISSEUR_SOLDE_INITIAL (FOURNISSEUR, NUM_PROJET, SOLDE_INITIAL) "
         "VALUES (?, ?, ?)",
         {f, projet, amount});
}

// A purchase document (no lines yet) or a separate payment.
inline void purchase(const QSqlDatabase& db, int num, const QDateTime& when, const QString& f,
                     int projet, double remise = 0, double taux = 0, double versement = 0,
                     const QString& compte = {}) {
    // HT and TVA start at 0 because there are no lines yet. An empty compte is bound as a null
    // string, so COMPTE1 is stored null and not as an empty text.
    exec(db,
         "INSERT INTO ACHAT (NUM_ACHAT, OPERATION, FOURNISSEUR, NUM_PROJET, DATE_ACHAT, REMISE, "
         "TAXE_TVA, HT, TVA, VERSEMENT, MODE_REGLEMENT, COMPTE1) VALUES (?, 'Achat', ?, ?, ?, ?, "
         "?, 0, 0, ?, 'Espèces', ?)",
         {num, f, projet, when, remise, taux, versement,
          compte.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(compte)});
}

inline void payment(const QSqlDatabase& db, int num, const QDateTime& when, const QString& f,
                    int projet, double amount, const QString& compte = QStringLiteral("CAISSE")) {
    // A payment lives in ACHAT beside the documents and is told apart by OPERATION, so num must
    // not be the number of a document.
    exec(db,
         "INSERT INTO ACHAT (NUM_ACHAT, OPERATION, FOURNISSEUR, NUM_PROJET, DATE_ACHAT, REMISE, "
         "TAXE_TVA, HT, TVA, VERSEMENT, MODE_REGLEMENT, COMPTE1) VALUES (?, 'Règlement', ?, ?, ?, "
         "0, 0, 0, 0, ?, 'Espèces', ?)",
         {num, f, projet, when, amount, compte});
}

inline void line(const QSqlDatabase& db, int num, const QString& produit, double qte, double prix) {
    // ID_LIG is not given; tests that need it look the row up by product.
    exec(db, "INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES (?, ?, ?, ?)",
         {num, produit, qte, prix});
}

} // namespace pfixture
