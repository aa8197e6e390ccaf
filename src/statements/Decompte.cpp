/*
 * Computes a contract's guarantee retention and final-account figures from its stored statements,
 * releases and payments, and inserts or deletes the stored final account. The figures are summed
 * in SQL, rounded one by one and combined into the balance; drawing the account recomputes them
 * inside its own transaction and stores that result with the balance in words. The two writing
 * functions return an empty string on success and otherwise a message for the user, into which
 * they turn a caught DbError.
 */
#include "statements/Decompte.h"

#include "projects/Avenants.h"

#include "data/DbError.h"
#include "data/Security.h"
#include "statements/CurrToWords.h"
#include "statements/SituationQueries.h"

#include <QSqlQuery>

namespace dalu::decompte {

namespace {

// A release with no amount counts as zero in the running sum.
double num(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}

// The database's own text is kept when no French wording is found, so a refusal is not lost.
QString refusalText(const QString& databaseText) {
    const QString french = security::frenchText(databaseText);
    return french.isEmpty() ? databaseText : french;
}

// These names serve both as the columns of figures() and as the column list of the INSERT in
// etablir(). Each must therefore be a real column of DECOMPTE_DEFINITIF, and their order must stay
// that of the row appended in figures(), otherwise amounts land under the wrong name.
const QStringList kFigures{"MARCHE_TTC",     "TRAVAUX_HT",      "TRAVAUX_TVA",
                           "TRAVAUX_TTC",    "PENALITE",        "AUTRES_RETENUE",
                           "AVANCE",         "REMB_AVANCE",     "RETENUE_DETENUE",
                           "RETENUE_RESTITUEE", "PAIEMENTS",    "SOLDE"};

} // namespace

// Two separate subselects keep the sums independent; joining statements to releases would count
// each amount several times. RDB$DATABASE is Firebird's one-row system table, so one row comes
// back even when the contract has neither. The key pair is bound twice because the placeholders
// are positional.
Retenue retenue(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    const RowSet r = RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT (SELECT SUM(E.RETENUE_GARANTIE) FROM SITUATION_EMISE E"
            "  WHERE E.NUM_PROJET = ? AND E.NUM_CONTRAT = ?),"
            " (SELECT SUM(R.MONTANT) FROM RESTITUTION_RETENUE R"
            "  WHERE R.NUM_PROJET = ? AND R.NUM_CONTRAT = ?) FROM RDB$DATABASE"),
        {numProjet, numContrat, numProjet, numContrat});
    Retenue out;
    if (!r.isEmpty()) {
        out.detenue = situation::asShown(r.value(0, 0));
        out.restituee = situation::asShown(r.value(0, 1));
    }
    return out;
}

// The retention held is the present total, the same on each row, while the amount given back
// before accumulates. With 1000 held and releases of 300 then 200, ANTERIEUR is 0 then 300 and
// RESTE is 700 then 500. The running sum relies on the query's ORDER BY.
RowSet restitutions(const QSqlDatabase& db, const QVariant& numProjet,
                    const QVariant& numContrat) {
    RowSet rows = RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT R.NUM_PROJET, R.NUM_CONTRAT, R.NUM_RESTITUTION, R.DATE_RESTITUTION,"
            " R.RECEPTION, R.MONTANT, R.OBSERVATION, R.CREE_PAR, R.MODIFIER_PAR"
            " FROM RESTITUTION_RETENUE R WHERE R.NUM_PROJET = ? AND R.NUM_CONTRAT = ?"
            " ORDER BY R.NUM_RESTITUTION"),
        {numProjet, numContrat});
    const double held = retenue(db, numProjet, numContrat).detenue;
    // What was given back before each one, in number order.
    std::vector<double> before(size_t(rows.rowCount()), 0.0);
    double running = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Stored before adding this row's amount, so a release does not count itself as an earlier
        // one.
        before[size_t(r)] = running;
        running += num(rows.value(r, QStringLiteral("MONTANT")));
    }
    // The added columns capture their data by value, so they hold no reference to this function's
    // locals.
    rows.addColumn(QStringLiteral("DETENUE"), [held](const RowSet&, int) { return QVariant(held); });
    rows.addColumn(QStringLiteral("ANTERIEUR"),
                   [before](const RowSet&, int r) { return QVariant(before[size_t(r)]); });
    // Rounded after the subtraction, so that binary residue in the running sum does not reach the
    // column.
    rows.addColumn(QStringLiteral("RESTE"), [held, before](const RowSet& rs, int r) {
        return QVariant(situation::asShown(
            held - before[size_t(r)] - num(rs.value(r, QStringLiteral("MONTANT")))));
    });
    return rows;
}

RowSet situationsEmises(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat) {
    // COALESCE on each part keeps DEDUCTIONS from turning null when only one is filled: a penalty
    // of 100 with no other deduction gives 100. The inner join brings in the statement's own date,
    // which SITUATION_EMISE is not asked for.
    return RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT E.N_SITUATION, S.DATE_SUTUATION, E.DATE_EMISSION, E.MONTANT_HT, E.MONTANT_TVA,"
            " E.MONTANT_TTC, E.RETENUE_GARANTIE, E.REMB_AVANCE,"
            " COALESCE(E.PENALITE, 0) + COALESCE(E.AUTRES_RETENUE, 0) AS DEDUCTIONS,"
            " E.PENALITE, E.AUTRES_RETENUE, E.NET_A_PAYER"
            " FROM SITUATION_EMISE E"
            " JOIN PROJET_CONTRAT_SITUATION S ON S.NUM_PROJET = E.NUM_PROJET"
            "  AND S.NUM_CONTRAT = E.NUM_CONTRAT AND S.N_SITUATION = E.N_SITUATION"
            " WHERE E.NUM_PROJET = ? AND E.NUM_CONTRAT = ? ORDER BY E.N_SITUATION"),
        {numProjet, numContrat});
}

RowSet avenantLines(const QSqlDatabase& db, const QVariant& numProjet,
                    const QVariant& numContrat) {
    // A contract closed by its final account keeps its amendments (the
    // database refuses any change to them): read as they stand.
    RowSet lines(QStringList{QStringLiteral("NUM_AVENANT"), QStringLiteral("DATE_AVENANT"),
                             QStringLiteral("OBSERVATION"), QStringLiteral("MONTANT_TTC")});
    // The values follow the order of the headings above.
    for (const avenant::LigneMarche& a : avenant::marche(db, numProjet, numContrat).avenants)
        lines.appendRow({a.numero, a.date, a.objet, a.ttc});
    return lines;
}

// Computes the figures even when `why` reports an obstacle, so a preview remains possible; a
// caller about to store them must test `why` itself. An unknown contract gives a set with columns
// but no row.
RowSet figures(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
               QString* why) {
    // The left join leaves E null for a statement not yet issued, so MIN returns the lowest such
    // number. With statements 1, 2 and 3 of which only 1 is issued, the row holds 3 and 2. Without
    // a GROUP BY the aggregates return a row even when there is no statement, both values then
    // being null.
    const RowSet state = RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT MAX(S.N_SITUATION),"
            " MIN(IIF(E.N_SITUATION IS NULL, S.N_SITUATION, NULL))"
            " FROM PROJET_CONTRAT_SITUATION S LEFT JOIN SITUATION_EMISE E"
            "  ON E.NUM_PROJET = S.NUM_PROJET AND E.NUM_CONTRAT = S.NUM_CONTRAT"
            "  AND E.N_SITUATION = S.N_SITUATION"
            " WHERE S.NUM_PROJET = ? AND S.NUM_CONTRAT = ?"),
        {numProjet, numContrat});
    const QVariant last = state.isEmpty() ? QVariant() : state.value(0, 0);
    const QVariant draft = state.isEmpty() ? QVariant() : state.value(0, 1);
    // The absence of statements is tested first, since the draft number is null in that case too.
    // Clearing matters because the caller takes an empty text as permission.
    if (why) {
        if (last.isNull())
            *why = QStringLiteral("Le contrat n'a aucune situation : pas de décompte définitif.");
        else if (!draft.isNull())
            *why = QStringLiteral("La situation N° %1 n'est pas émise : le décompte définitif "
                                  "suit la dernière situation émise.")
                       .arg(draft.toString());
        else
            why->clear();
    }
    // One subselect per sum, because joining statements, releases and payments together would
    // multiply their rows. The positions of the selected values are read by index below, so a new
    // sum must be added at the end or the indexes moved.
    const RowSet sums = RowSet::fetch(
        db,
        QStringLiteral(
            "SELECT C.HT_MARCHE * (1 + COALESCE(C.TAXE_TVA, 0) / 100), COALESCE(C.AVANCE, 0),"
            " (SELECT SUM(E.MONTANT_HT) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(E.MONTANT_TVA) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(E.MONTANT_TTC) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(E.PENALITE) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(E.AUTRES_RETENUE) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(E.REMB_AVANCE) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(E.RETENUE_GARANTIE) FROM SITUATION_EMISE E"
            "   WHERE E.NUM_PROJET = C.NUM_PROJET AND E.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(R.MONTANT) FROM RESTITUTION_RETENUE R"
            "   WHERE R.NUM_PROJET = C.NUM_PROJET AND R.NUM_CONTRAT = C.NUM_CONTRAT),"
            " (SELECT SUM(Y.MONTANT) FROM PROJET_CONTRAT_PAIEMENT Y"
            "   WHERE Y.NUM_PROJET = C.NUM_PROJET AND Y.NUM_CONTRAT = C.NUM_CONTRAT)"
            " FROM PROJET_CONTRAT C WHERE C.NUM_PROJET = ? AND C.NUM_CONTRAT = ?"),
        {numProjet, numContrat});
    QStringList columns{QStringLiteral("N_DERNIERE_SITUATION")};
    columns << kFigures;
    RowSet out(columns);
    if (sums.isEmpty()) return out;
    // Each figure is rounded before the balance is taken, so the balance agrees with the amounts
    // printed beside it.
    const auto s = [&](int i) { return situation::asShown(sums.value(0, i)); };
    const double marche = s(0), avance = s(1), ht = s(2), tva = s(3), ttc = s(4), pen = s(5),
                 autres = s(6), remb = s(7), detenue = s(8), restituee = s(9), paye = s(10);
    // The advance is deducted whole, so REMB_AVANCE takes no part. With works of 1000, a penalty
    // of 10, 50 retained of which 20 given back, an advance of 100 and payments of 600, the
    // balance is 1000 - 10 - 30 - 100 - 600 = 260. It goes negative when the client has paid too
    // much.
    const double solde =
        situation::asShown(ttc - pen - autres - (detenue - restituee) - avance - paye);
    // Same order as kFigures, not that of the SELECT, where the advance comes second. A contract
    // without an amount keeps a null there instead of showing zero.
    out.appendRow({last, sums.value(0, 0).isNull() ? QVariant() : QVariant(marche), ht, tva, ttc,
                   pen, autres, avance, remb, detenue, restituee, paye, solde});
    return out;
}

RowSet decompte(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return RowSet::fetch(db,
                         QStringLiteral("SELECT * FROM DECOMPTE_DEFINITIF"
                                        " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                         {numProjet, numContrat});
}

// The mere presence of a row closes the contract; its contents are not looked at.
bool isClosed(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    return scalar(db,
                  QStringLiteral("SELECT COUNT(*) FROM DECOMPTE_DEFINITIF"
                                 " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                  {numProjet, numContrat})
               .toInt() > 0;
}

// Check, figures and insert share one transaction, and each way out after it has begun commits or
// rolls back, except when the connection itself is lost. The date is tested before the transaction
// opens, so that refusal has nothing to undo.
QString etablir(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                const QDate& date, const QString& observation, const QString& user) {
    if (!date.isValid()) return QStringLiteral("La date du décompte définitif est obligatoire.");
    // A QSqlDatabase copy shares the same connection; it is needed because transaction() is not
    // const.
    QSqlDatabase conn = db;
    if (!conn.transaction()) return refusalText(DbError::clientText(conn.lastError()));
    QString failure;
    bool duplicate = false;
    try {
        // Used for refusals found by the checks; without the rollback the transaction would stay
        // open on the shared connection.
        const auto refuse = [&](const QString& why) {
            conn.rollback();
            return why;
        };
        // Gives a clear message in the usual case. Another post can still insert between this
        // check and the INSERT, which the key violation below catches.
        if (isClosed(conn, numProjet, numContrat))
            return refuse(QStringLiteral("Le décompte définitif de ce contrat est déjà établi."));
        QString why;
        const RowSet f = figures(conn, numProjet, numContrat, &why);
        if (!why.isEmpty()) return refuse(why);
        if (f.isEmpty()) return refuse(QStringLiteral("Ce contrat n'existe plus."));
        const double solde = f.value(0, QStringLiteral("SOLDE")).toDouble();
        // The order must match the INSERT: five leading values, then the figures, then the words
        // and the user. An empty observation is stored as a typed null.
        QVariantList values{numProjet, numContrat, date,
                            observation.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                                  : QVariant(observation),
                            f.value(0, QStringLiteral("N_DERNIERE_SITUATION"))};
        QStringList marks;
        // Values and placeholders grow together, so their counts cannot drift apart.
        for (const QString& c : kFigures) {
            values << f.value(0, c);
            marks << QStringLiteral("?");
        }
        // CurrToWords refuses negative amounts, so the words are those of the absolute balance;
        // the sign survives only in SOLDE.
        values << CurrToWords(QStringLiteral(" Dinars"), std::abs(solde)) << user;
        exec(conn,
             QStringLiteral("INSERT INTO DECOMPTE_DEFINITIF (NUM_PROJET, NUM_CONTRAT, DATE_DECOMPTE,"
                            " OBSERVATION, N_DERNIERE_SITUATION, %1, SOMME_LETTRES, CREE_PAR)"
                            " VALUES (?, ?, ?, ?, ?, %2, ?, ?)")
                 .arg(kFigures.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             values);
        // A failed commit is thrown so that it gets the same rollback and messages as a failed
        // INSERT.
        if (!conn.commit()) throw DbError(conn.lastError());
        return {};
    } catch (const DbError& e) {
        failure = refusalText(e.text());
        duplicate = e.isKeyViolation();
        // With the connection gone there is nothing left to roll back on.
        if (e.isConnectionLoss()) return failure;
    }
    conn.rollback();
    if (duplicate)
        return QStringLiteral("Le décompte définitif de ce contrat vient d'être établi par un "
                              "autre poste.");
    // The search runs on the text after refusalText(), so it matches when these English words were
    // left in it.
    if (failure.contains(QLatin1String("lock conflict")) ||
        failure.contains(QLatin1String("concurrent")))
        return QStringLiteral("Un autre poste enregistre en ce moment sur ce contrat : rien n'a "
                              "été établi ; réessayez dans un instant.");
    return failure;
}

// A single DELETE with no transaction opened here; whoever calls it inside one keeps control of
// the commit.
QString annuler(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat) {
    QSqlDatabase conn = db;
    try {
        QSqlQuery q(conn);
        if (!q.prepare(QStringLiteral("DELETE FROM DECOMPTE_DEFINITIF"
                                      " WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?")))
            throw DbError(q.lastError());
        q.addBindValue(numProjet);
        q.addBindValue(numContrat);
        if (!q.exec()) throw DbError(q.lastError());
        // Deleting nothing is not an SQL error, so the row count is what reveals that no account
        // was there.
        if (q.numRowsAffected() != 1)
            return QStringLiteral("Ce contrat n'a pas de décompte définitif (il a peut-être été "
                                  "annulé par un autre poste).");
        return {};
    } catch (const DbError& e) {
        return refusalText(e.text());
    }
}

QStringList receptions() {
    return {QStringLiteral("Réception provisoire"), QStringLiteral("Réception définitive")};
}

} // namespace dalu::decompte
