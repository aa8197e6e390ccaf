/*
 * Fills the test database with known rows through plain SQL, bypassing the editors under test.
 * site() empties the tables and rebuilds the base data, so a suite can call it before each test;
 * opening(), measured(), day() and payment() then add one row each on top. Those helpers name
 * workers, projects and block works by the keys site() inserted, so they come after it.
 * clearWork() removes just what they added and leaves the site standing.
 */
#pragma once
// A small site for the worker suites, parents first: one client, two projects
// ("1 - ECOLE", "2 - HOPITAL"), a contract each, blocks A and B on the school
// and C on the hospital, block works rows numbered 10, 11, 12 and 20 (row 11
// without a labour price), three catalog works, three workers.

#include "data/RowSet.h"

#include <QDateTime>
#include <QSqlDatabase>

namespace fixture {

inline void exec(const QSqlDatabase& db, const QString& sql, const QVariantList& p = {}) {
    dalu::exec(db, sql, p);
}

inline void clearWork(const QSqlDatabase& db) {
    // The table name is pasted into the text because SQL placeholders bind values, not
    // identifiers.
    for (const char* t :
         {"OUVRIER_MITRAGE", "OUVRIER_JOURNEE", "OUVRIER_VERSEMENT", "OUVRIER_SOLDE_INITIAL"})
        exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
}

inline void clearAll(const QSqlDatabase& db) {
    // Rows go in the reverse order of site(): work before the workers and projects it names, then
    // block works, blocks, contracts, projects and the client. TRAVAUX can go last because the
    // block works that name its entries are already gone.
    clearWork(db);
    for (const char* t : {"OUVRIER", "PROJET_CONTRAT_BLOC_TRAVAUX", "PROJET_CONTRAT_BLOC",
                          "PROJET_CONTRAT", "PROJET", "ENTREPRISE", "TRAVAUX"})
        exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
}

inline void site(const QSqlDatabase& db) {
    clearAll(db);
    exec(db, "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRACH')");
    exec(db, "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')");
    exec(db, "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 1, 'HOPITAL')");
    exec(db, "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (1, 1)");
    // Contract 3 on project 2, so a query that mixes up the two numbers finds nothing here.
    exec(db, "INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (2, 3)");
    for (const char* b : {"(1, 1, 'A')", "(1, 1, 'B')", "(2, 3, 'C')"})
        exec(db, QStringLiteral("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) "
                                "VALUES %1")
                     .arg(QLatin1String(b)));
    for (const char* w : {"BETON", "COFFRAGE", "FERRAILLAGE"})
        exec(db, "INSERT INTO TRAVAUX (TRAVAUX) VALUES (?)", {QString::fromLatin1(w)});
    // The last value is NUM_P_C_B_T, the number measured() takes as pcbt: 10 means project 1,
    // contract 1, block A, BETON.
    const char* rows[] = {"(1, 1, 'A', 'BETON', 800, 10)", "(1, 1, 'A', 'COFFRAGE', NULL, 11)",
                          "(1, 1, 'B', 'BETON', 900, 12)", "(2, 3, 'C', 'FERRAILLAGE', 500, 20)"};
    for (const char* r : rows)
        exec(db, QStringLiteral("INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, "
                                "BLOC, TRAVAUX, PRIX_MAIN_D_OEUVRE, NUM_P_C_B_T) VALUES %1")
                     .arg(QLatin1String(r)));
    exec(db, "INSERT INTO OUVRIER (OUVRIER, TYPE1, MOBILE1) VALUES ('ALI', 'MACON', '0550')");
    exec(db,
         "INSERT INTO OUVRIER (OUVRIER, TYPE1, MOBILE1) VALUES ('OMAR', 'FERRAILLEUR', '0661')");
    exec(db, "INSERT INTO OUVRIER (OUVRIER) VALUES ('SAID')");
}

inline QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// An amount of 0 still stores a row, which is enough to count as naming the worker.
inline void opening(const QSqlDatabase& db, const QString& w, int projet, double amount) {
    exec(db,
         "INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET, SOLDE_INITIAL) VALUES (?, ?, ?)",
         {w, projet, amount});
}

// Takes no project: it follows from pcbt, so 20 lands on project 2. With QTE 1 and EXTRA 0, the
// price equals the total.
inline void measured(const QSqlDatabase& db, int num, const QDateTime& when, const QString& w,
                     int pcbt, double total) {
    exec(db,
         "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, OUVRIER, NUM_P_C_B_T, PRIX, QTE, "
         "EXTRA, TOTAL) VALUES (?, ?, ?, ?, ?, 1, 0, ?)",
         {num, when, w, pcbt, total, total});
}

// The trade is fixed to BETON, which site() puts in the catalog.
inline void day(const QSqlDatabase& db, int num, const QDateTime& when, const QString& w,
                int projet, double total) {
    exec(db,
         "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, DATE_OP, OUVRIER, NUM_PROJET, TRAVAUX, "
         "PRIX, QTE, EXTRA, TOTAL) VALUES (?, ?, ?, ?, 'BETON', ?, 1, 0, ?)",
         {num, when, w, projet, total, total});
}

inline void payment(const QSqlDatabase& db, int num, const QDateTime& when, const QString& w,
                    int projet, double amount, const QString& note = {}) {
    // An empty note is bound as NULL, not as an empty string.
    exec(db,
         "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, DATE_VERSEMENT, OUVRIER, NUM_PROJET, "
         "VERSEMENT, OBSERVATION) VALUES (?, ?, ?, ?, ?, ?)",
         {num, when, w, projet, amount, note.isEmpty() ? QVariant() : QVariant(note)});
}

} // namespace fixture
