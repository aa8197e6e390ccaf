/*
 * Runs a fixed list of counting queries, and one generated query per stored table, against a site
 * and returns a label and a number for each, 0 where the rule holds. The queries are put together
 * first; then one named connection is opened, runs them in order and is removed again. A DbError
 * from a query, or a failure to open, is kept as text until the connection is gone and then
 * thrown, so the caller gets either the full list or a DbError.
 */
#include "seed/SeedChecks.h"

#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Schema.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace dalu::seed {

// Each entry pairs a label with a query that gives one number. Numbering is tested by comparing
// the highest number with the count: 1, 2, 4 has maximum 4 but three rows. The check over five
// tables adds up COUNT minus MAX, so that gap gives -1 there; read a result as zero or not zero.
// Sums are compared within 0.001 to leave room for rounding, and where COALESCE is used an empty
// total matches a parent without rows. The period check joins each statement to the one numbered
// just before it and wants it to start the day after.
std::vector<CheckResult> checkSite(const ConnectionSettings& s) {
    // Each query counts the rows that break one rule of the site.
    static const std::pair<const char*, const char*> checks[] = {
        {"statement lines name a block works row of their own contract",
         "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION_LIG L WHERE NOT EXISTS (SELECT 1 FROM "
         "PROJET_CONTRAT_BLOC_TRAVAUX B WHERE B.NUM_PROJET = L.NUM_PROJET AND B.NUM_CONTRAT = "
         "L.NUM_CONTRAT "
         "AND B.BLOC = L.BLOC AND B.TRAVAUX = L.TRAVAUX)"},
        {"block works belong to a block and name a catalog item",
         "SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX B WHERE NOT EXISTS (SELECT 1 FROM "
         "PROJET_CONTRAT_BLOC K "
         "WHERE K.NUM_PROJET = B.NUM_PROJET AND K.NUM_CONTRAT = B.NUM_CONTRAT AND K.BLOC = B.BLOC) "
         "OR NOT EXISTS (SELECT 1 FROM TRAVAUX T WHERE T.TRAVAUX = B.TRAVAUX)"},
        {"measured work names an existing NUM_P_C_B_T",
         "SELECT COUNT(*) FROM OUVRIER_MITRAGE M WHERE NOT EXISTS (SELECT 1 FROM "
         "PROJET_CONTRAT_BLOC_TRAVAUX B "
         "WHERE B.NUM_P_C_B_T = M.NUM_P_C_B_T)"},
        {"statements numbered 1.. per contract",
         "SELECT COUNT(*) FROM (SELECT NUM_PROJET, NUM_CONTRAT FROM PROJET_CONTRAT_SITUATION GROUP "
         "BY 1, 2 "
         "HAVING MIN(N_SITUATION) <> 1 OR MAX(N_SITUATION) <> COUNT(*))"},
        {"statement periods follow each other",
         "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION S JOIN PROJET_CONTRAT_SITUATION P ON "
         "P.NUM_PROJET = "
         "S.NUM_PROJET AND P.NUM_CONTRAT = S.NUM_CONTRAT AND P.N_SITUATION = S.N_SITUATION - 1 "
         "WHERE S.DU <> P.AU + 1 OR S.AU < S.DU"},
        {"client payments numbered 1.. per contract",
         "SELECT COUNT(*) FROM (SELECT NUM_PROJET, NUM_CONTRAT FROM PROJET_CONTRAT_PAIEMENT GROUP "
         "BY 1, 2 "
         "HAVING MIN(NUM_PAIEMENT) <> 1 OR MAX(NUM_PAIEMENT) <> COUNT(*))"},
        {"work log, payments, purchases, movements numbered 1..n",
         "SELECT (SELECT COUNT(*) - MAX(NUM_OPERATION) FROM OUVRIER_JOURNEE) + (SELECT COUNT(*) - "
         "MAX(NUM_OPERATION) FROM OUVRIER_MITRAGE) + (SELECT COUNT(*) - MAX(NUM_VERSEMENT) FROM "
         "OUVRIER_VERSEMENT) "
         "+ (SELECT COUNT(*) - MAX(NUM_ACHAT) FROM ACHAT) + (SELECT COUNT(*) - MAX(NUM) FROM "
         "ENCAISSEMENT_DECAISSEMENT) FROM RDB$DATABASE"},
        {"statement amounts are the sums of their lines",
         "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION S WHERE ABS(COALESCE(S.HT_SITUATION, 0) - "
         "COALESCE((SELECT SUM(L.QTE * B.PRIX_SOUS_TRAITANT) FROM PROJET_CONTRAT_SITUATION_LIG L "
         "LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON B.NUM_PROJET = L.NUM_PROJET AND B.NUM_CONTRAT "
         "= "
         "L.NUM_CONTRAT AND B.BLOC = L.BLOC AND B.TRAVAUX = L.TRAVAUX WHERE L.NUM_PROJET = "
         "S.NUM_PROJET AND L.NUM_CONTRAT = S.NUM_CONTRAT AND L.N_SITUATION = S.N_SITUATION), 0)) > "
         "0.001"},
        {"block works' measured and billed quantities are the sums of their rows",
         "SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX T WHERE ABS(COALESCE(T.REALISER, 0) - "
         "COALESCE((SELECT SUM(M.QTE) FROM OUVRIER_MITRAGE M WHERE M.NUM_P_C_B_T = T.NUM_P_C_B_T), "
         "0)) "
         "> 0.001 OR ABS(COALESCE(T.QTE_SITUATION, 0) - COALESCE((SELECT SUM(L.QTE) FROM "
         "PROJET_CONTRAT_SITUATION_LIG L WHERE L.NUM_PROJET = T.NUM_PROJET AND L.NUM_CONTRAT = "
         "T.NUM_CONTRAT AND L.BLOC = T.BLOC AND L.TRAVAUX = T.TRAVAUX), 0)) > 0.001"},
        {"contract amounts and confirmed payments are the sums of their rows",
         "SELECT COUNT(*) FROM PROJET_CONTRAT C WHERE ABS(COALESCE(C.HT_MARCHE, 0) - "
         "COALESCE((SELECT "
         "SUM(B.QTE * B.PRIX_SOUS_TRAITANT) FROM PROJET_CONTRAT_BLOC_TRAVAUX B WHERE B.NUM_PROJET "
         "= "
         "C.NUM_PROJET AND B.NUM_CONTRAT = C.NUM_CONTRAT), 0)) > 0.001 OR "
         "ABS(COALESCE(C.PAIEMENT_VALIDE, 0) "
         "- COALESCE((SELECT SUM(P.MONTANT) FROM PROJET_CONTRAT_PAIEMENT P WHERE P.NUM_PROJET = "
         "C.NUM_PROJET "
         "AND P.NUM_CONTRAT = C.NUM_CONTRAT AND P.VALIDE = 1), 0)) > 0.001"},
        {"project expenses are the sums of their FRAIS movements",
         "SELECT COUNT(*) FROM PROJET P WHERE ABS(COALESCE(P.MONTANT_FRAIS, 0) - COALESCE((SELECT "
         "SUM(M.MONTANT) FROM ENCAISSEMENT_DECAISSEMENT M WHERE M.NUM_PROJET = P.NUM_PROJET AND "
         "M.CATEGORIE = 'FRAIS'), 0)) > 0.001"},
        {"purchase totals are the sums of their lines",
         "SELECT COUNT(*) FROM ACHAT A WHERE A.OPERATION = 'Achat' AND ABS(A.TOTAL - (SELECT "
         "SUM(L.MONTANT) "
         "FROM ACHAT_LIG L WHERE L.NUM_ACHAT = A.NUM_ACHAT)) > 0.001"},
        {"purchase arithmetic (HT, TVA, NET_A_PAYER)",
         "SELECT COUNT(*) FROM ACHAT WHERE ABS(HT - (TOTAL - REMISE)) > 0.001 OR ABS(TVA - "
         "TAXE_TVA * HT / 100) "
         "> 0.001 OR ABS(NET_A_PAYER - (HT + TVA)) > 0.001"},
        {"accounts named by payments exist",
         "SELECT COUNT(*) FROM (SELECT COMPTE1 FROM PROJET_CONTRAT_PAIEMENT UNION SELECT COMPTE1 "
         "FROM ACHAT "
         "WHERE COMPTE1 IS NOT NULL UNION SELECT COMPTE1 FROM ENCAISSEMENT_DECAISSEMENT) U "
         "WHERE NOT EXISTS (SELECT 1 FROM COMPTES C WHERE C.COMPTE1 = U.COMPTE1)"},
        {"projects named by the work log, payments and purchases exist",
         "SELECT COUNT(*) FROM (SELECT NUM_PROJET FROM OUVRIER_JOURNEE UNION SELECT NUM_PROJET "
         "FROM "
         "OUVRIER_VERSEMENT UNION SELECT NUM_PROJET FROM ACHAT UNION SELECT NUM_PROJET FROM "
         "ENCAISSEMENT_DECAISSEMENT) U WHERE U.NUM_PROJET IS NOT NULL AND NOT EXISTS (SELECT 1 "
         "FROM PROJET P WHERE P.NUM_PROJET = U.NUM_PROJET)"},
    };
    std::vector<CheckResult> out;
    // Every stored table beside what its sources give.
    std::vector<std::pair<QString, QString>> stored;
    // The tables come from the schema descriptors, so a stored table added there is checked here
    // with no change to this function. Label and query are kept as QString because they are made
    // at run time, unlike the literals above.
    for (const StoredTable& t : schema::storedTables())
        stored.emplace_back(QStringLiteral("%1 holds what its sources give").arg(t.name),
                            schema::storedDifferences(t));
    // Qt keeps connections by name for the whole process, so this name must not be in other use
    // while the checks run.
    const QString name = QStringLiteral("dalu_seed_checks");
    {
        QSqlDatabase db = s.connection(name);
        // Holds the error text; a throw from inside this block would skip the close and the
        // removal below.
        QString failure;
        if (!db.open()) {
            failure = DbError::clientText(db.lastError());
        } else {
            try {
                // The literals are UTF-8 and are converted here. One value is read from each
                // query, so a new check must boil its rule down to a single number.
                for (const auto& [label, sql] : checks)
                    out.push_back({QString::fromUtf8(label),
                                   scalar(db, QString::fromUtf8(sql)).toLongLong()});
                for (const auto& [label, sql] : stored)
                    out.push_back({label, scalar(db, sql).toLongLong()});
            } catch (const DbError& e) {
                // The first failing query ends the run; the checks after it are not tried.
                failure = e.text();
            }
            db.close();
        }
        // removeDatabase() wants no handle left on the connection, and db is still in scope, so it
        // is set to an empty one first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        // Thrown only now, with the connection closed and removed; the results gathered so far are
        // dropped with it.
        if (!failure.isEmpty()) throw DbError(failure);
    }
    return out;
}

} // namespace dalu::seed
