/*
 * Reads suppliers, products, purchases and balances into row sets over the caller's connection,
 * and deletes a supplier together with his opening balances. Balances are reached by two routes.
 * The supplier list and the per-project list go through the ledger described in projectLedger,
 * from which supplierLedger is derived, while ancienSolde and situation sum the ACHAT and opening
 * balance tables in their own SQL. Both routes count opening plus net less paid, so a change in
 * what counts as a movement has to be made in each. Opening balances carry no date; openingMoment
 * supplies the one the dated queries use.
 */
#include "purchases/PurchaseQueries.h"

#include "data/DbError.h"
#include "data/Record.h"
#include "data/Usage.h"
#include "ui/Formats.h"
#include "treasury/Allocations.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>

namespace dalu::purchases {

namespace {

// Tests the first value, not the presence of a row: the query should select a constant such as 1,
// since a null column would read as no match.
bool any(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    return !scalar(db, sql, params).isNull();
}

// Sums per supplier (pair {FOURNISSEUR}): the same sources as the
// per-project balances, every project together.
const ledger::Ledger& supplierLedger() {
    // Built at the first call and then shared. Starting from a copy of projectLedger means that a
    // source added there is counted here too.
    static const ledger::Ledger l = [] {
        ledger::Ledger l = projectLedger();
        l.pair = {QStringLiteral("FOURNISSEUR")};
        // Each source lists the project first and the supplier last, so keeping the last drops the
        // project: {A.NUM_PROJET, A.FOURNISSEUR} becomes {A.FOURNISSEUR}.
        for (ledger::Source& s : l.sources)
            s.pair = {s.pair.last()};
        return l;
    }();
    return l;
}

} // namespace

// A movement dated before this moment comes ahead of the opening row in a statement, and a balance
// asked for at or before it leaves the opening balances out.
QDateTime openingMoment() {
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
}

// ---------------------------------------------------------------- suppliers

QString fournisseursSql() {
    // Only the text of the ledger query is used, so this relies on it needing no bound parameters.
    // The left join keeps suppliers without any movement, and COALESCE turns their missing sums
    // into 0.
    const ledger::Query q = ledger::balances(supplierLedger());
    return QStringLiteral(
               "SELECT F.FOURNISSEUR, F.ADRESSE, F.MOBILE1, F.MOBILE2, F.OBSERVATION, F.CREE_PAR, "
               "F.MODIFIER_PAR, COALESCE(B.SOLDE_INITIAL, 0) AS SOLDE_INITIAL, "
               "COALESCE(B.ACHAT, 0) AS ACHAT, COALESCE(B.VERSEMENT, 0) AS VERSEMENT, "
               "COALESCE(B.SOLDE, 0) AS SOLDE FROM FOURNISSEUR F LEFT JOIN (%1) B "
               "ON B.FOURNISSEUR = F.FOURNISSEUR ORDER BY F.FOURNISSEUR")
        .arg(q.sql);
}

RowSet fournisseurs(const QSqlDatabase& db) {
    return RowSet::fetch(db, fournisseursSql());
}

RowSet soldesInitiaux(const QSqlDatabase& db, const QVariant& fournisseur) {
    return RowSet::fetch(
        db,
        QStringLiteral("SELECT S.FOURNISSEUR, S.NUM_PROJET, S.SOLDE_INITIAL, S.CREE_PAR, "
                       "S.MODIFIER_PAR, P.PROJET FROM FOURNISSEUR_SOLDE_INITIAL S"
                       " LEFT JOIN PROJET P ON P.NUM_PROJET = S.NUM_PROJET"
                       " WHERE S.FOURNISSEUR = ? ORDER BY S.FOURNISSEUR, S.NUM_PROJET"),
        {fournisseur});
}

bool fournisseurUsed(const QSqlDatabase& db, const QString& fournisseur) {
    // His opening balances go with him (removeFournisseur).
    return usage::isUsed(db, QStringLiteral("FOURNISSEUR"), {{QStringLiteral("FOURNISSEUR"), fournisseur}},
                         {QStringLiteral("FOURNISSEUR_SOLDE_INITIAL")});
}

// Wider than fournisseurUsed: an opening balance alone does not prevent deletion, but it counts as
// naming the supplier, which is the condition for locking his name in the editor.
bool fournisseurNamed(const QSqlDatabase& db, const QString& fournisseur) {
    return fournisseurUsed(db, fournisseur) ||
           any(db,
               QStringLiteral(
                   "SELECT FIRST 1 1 FROM FOURNISSEUR_SOLDE_INITIAL WHERE FOURNISSEUR = ?"),
               {fournisseur});
}

// Returns true only when the supplier's row was deleted. On failure both output pointers are
// optional: `referenced` tells a refusal by a foreign key from the other kinds, and `error`
// receives the text to show.
bool removeFournisseur(const QSqlDatabase& db, const QString& fournisseur, QString* error,
                       bool* referenced) {
    if (referenced) *referenced = false;
    int removed = -1;
    QString text;
    // The body is written so that it can run more than once: when it owns the transaction, each
    // pass opens a new one and ends it by commit or rollback before returning.
    const Record::Failure kind = Record::saveAgainWhileHeld([&](bool& held) {
        QSqlDatabase conn = db;
        // When transaction() returns false, the deletes run without any commit or rollback here;
        // ending the work is then left to the caller.
        const bool own = conn.transaction();
        QSqlError failure;
        {
            QSqlQuery balances(conn);
            // The opening balances go first because their foreign key names the supplier. If the
            // second delete is then refused because a purchase names him, the rollback brings them
            // back.
            balances.prepare(
                QStringLiteral("DELETE FROM FOURNISSEUR_SOLDE_INITIAL WHERE FOURNISSEUR = ?"));
            balances.addBindValue(fournisseur);
            if (!balances.exec()) failure = balances.lastError();
        }
        if (!failure.isValid()) {
            QSqlQuery q(conn);
            q.prepare(QStringLiteral("DELETE FROM FOURNISSEUR WHERE FOURNISSEUR = ?"));
            q.addBindValue(fournisseur);
            if (q.exec())
                removed = q.numRowsAffected();
            else
                failure = q.lastError();
        }
        // No row deleted means the supplier had already disappeared. This is reported as Deleted,
        // not as success.
        if (!failure.isValid() && removed == 0) {
            if (own) conn.rollback();
            return Record::Failure::Deleted;
        }
        // The commit can fail too, so its error takes the same path as that of a delete.
        if (!failure.isValid() && own && !conn.commit()) failure = conn.lastError();
        if (!failure.isValid()) return Record::Failure::None;
        if (own) conn.rollback();
        connection::noteFailure(failure);
        text = DbError::clientText(failure);
        // Only a transaction opened here may be tried again; a caller's transaction may hold
        // earlier work that this function cannot replay.
        held = own && Record::isHold(failure.nativeErrorCode(), text);
        return Record::classify(failure.nativeErrorCode(), text);
    });
    if (kind == Record::Failure::None) return true;
    if (referenced) *referenced = kind == Record::Failure::Referenced;
    // A plain refusal shows the server's text as it is; the other kinds get their wording from
    // failureText.
    if (error) *error = kind == Record::Failure::Refused ? text : Record::failureText(kind, text);
    return false;
}

RowSet fournisseurNames(const QSqlDatabase& db) {
    return RowSet::fetch(
        db, QStringLiteral("SELECT FOURNISSEUR FROM FOURNISSEUR ORDER BY FOURNISSEUR"));
}

RowSet produits(const QSqlDatabase& db) {
    return RowSet::fetch(db, QStringLiteral("SELECT PRODUIT FROM PRODUIT ORDER BY PRODUIT"));
}

bool produitUsed(const QSqlDatabase& db, const QString& produit) {
    return usage::isUsed(db, QStringLiteral("PRODUIT"), {{QStringLiteral("PRODUIT"), produit}});
}

// ---------------------------------------------------------------- purchases

QString achatsSql(const Period& p) {
    // RESTE is the net less the VERSEMENT held on the row itself (net 1000, paid 400: 600),
    // whereas PAYE and RESTE_DU rest on the allocations in ACHAT_AFFECTATION. Those are summed per
    // document before the join, so a document with several allocations still gives one row. The
    // literal 'Achat' must stay equal to kAchat. Both markers are filled by one arg() call, so
    // text inserted for one is not searched for the other.
    return QStringLiteral(
               "SELECT A.NUM_ACHAT, A.OPERATION, A.FOURNISSEUR, A.DATE_ACHAT, A.TOTAL, A.REMISE, "
               "A.HT, A.TAXE_TVA, A.TVA, A.NET_A_PAYER, A.VERSEMENT, "
               "COALESCE(A.NET_A_PAYER, 0) - COALESCE(A.VERSEMENT, 0) AS RESTE, A.COMPTE1, "
               "A.MODE_REGLEMENT, A.OBSERVATION, A.CREE_PAR, A.MODIFIER_PAR, A.NUM_PROJET, "
               "P.PROJET, "
               // What payments pay of a document, and what it still owes
               // (nothing for a separate payment).
               "IIF(A.OPERATION = 'Achat', COALESCE(X.PAYE, 0), NULL) AS PAYE, "
               "IIF(A.OPERATION = 'Achat', %2 - COALESCE(X.PAYE, 0), NULL) AS RESTE_DU "
               "FROM ACHAT A LEFT JOIN PROJET P ON P.NUM_PROJET = A.NUM_PROJET "
               "LEFT JOIN (SELECT M.NUM_BON, SUM(M.MONTANT) AS PAYE FROM ACHAT_AFFECTATION M "
               "GROUP BY M.NUM_BON) X ON X.NUM_BON = A.NUM_ACHAT "
               "WHERE %1 ORDER BY A.DATE_ACHAT, A.NUM_ACHAT")
        .arg(p.where(QStringLiteral("A.DATE_ACHAT")), allocation::bonOwed(QStringLiteral("A")));
}

RowSet achats(const QSqlDatabase& db, const Period& p) {
    // The period supplies both its condition and the values bound to it, so both must come from
    // the same `p`.
    return RowSet::fetch(db, achatsSql(p), p.params());
}

RowSet lignes(const QSqlDatabase& db, const QVariant& numAchat) {
    return RowSet::fetch(
        db,
        QStringLiteral("SELECT ID_LIG, NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT, MONTANT "
                       "FROM ACHAT_LIG WHERE NUM_ACHAT = ? ORDER BY PRODUIT, ID_LIG"),
        {numAchat});
}

// With product lines of 1000, REMISE 100 and TVA 171, the added rows are -100 and +171, and the
// amounts sum to 1071.
RowSet statementLines(const QSqlDatabase& db, const QVariant& numAchat) {
    RowSet rows = lignes(db, numAchat);
    const RowSet head = RowSet::fetch(
        db, QStringLiteral("SELECT REMISE, TAXE_TVA, TVA FROM ACHAT WHERE NUM_ACHAT = ?"), {numAchat});
    // Without an ACHAT row of that number there is nothing to add, and the lines are returned
    // alone.
    if (head.isEmpty()) return rows;
    const double remise = head.value(0, 0).toDouble(), taux = head.value(0, 1).toDouble(),
                 tva = head.value(0, 2).toDouble();
    const QVariant none;
    // Values follow the column order of lignes(). Quantity and price stay null and so print empty;
    // a change to that SELECT must be repeated in these rows.
    if (remise != 0)
        rows.appendRow({none, numAchat, QStringLiteral("REMISE"), none, none, -remise});
    if (tva != 0)
        rows.appendRow({none, numAchat,
                        QStringLiteral("TVA (%1 %)").arg(Formats::fixed(taux, taux == std::floor(taux) ? 0 : 2, false)),
                        none, none, tva});
    return rows;
}

RowSet projets(const QSqlDatabase& db) {
    return RowSet::fetch(
        db, QStringLiteral("SELECT NUM_PROJET, PROJET FROM PROJET ORDER BY NUM_PROJET"));
}

// ---------------------------------------------------------------- balances

double ancienSolde(const QSqlDatabase& db, const QVariant& fournisseur, const QDateTime& moment) {
    // No supplier or no valid date gives 0 without asking the server.
    if (fournisseur.isNull() || fournisseur.toString().isEmpty() || !moment.isValid()) return 0;
    // Opening 500 and an earlier purchase of 1000 with 300 paid give 500 + 700 = 1200. A separate
    // payment is an ACHAT row as well and lowers the sum through VERSEMENT. The casts give types
    // to a comparison made of two parameters, and RDB$DATABASE, Firebird's one-row table, makes
    // the query return exactly one row.
    const QVariant v = scalar(
        db,
        QStringLiteral(
            "SELECT (SELECT COALESCE(SUM(S.SOLDE_INITIAL), 0) FROM FOURNISSEUR_SOLDE_INITIAL S "
            "WHERE S.FOURNISSEUR = ? AND CAST(? AS TIMESTAMP) < CAST(? AS TIMESTAMP)) + "
            "(SELECT COALESCE(SUM(COALESCE(A.NET_A_PAYER, 0) - COALESCE(A.VERSEMENT, 0)), 0) "
            "FROM ACHAT A WHERE A.FOURNISSEUR = ? AND A.DATE_ACHAT < ?) FROM RDB$DATABASE"),
        {fournisseur, openingMoment(), moment, fournisseur, moment});
    return v.toDouble();
}

RowSet situation(const QSqlDatabase& db, const QVariant& fournisseur, const Period& shown) {
    // One movement per ACHAT row, and the opening row every supplier has
    // (his opening balances summed, 0 without any). The balances run over
    // every movement in moment order, those of one moment being peers: the
    // balance after a moment counts them all, the one before none of them.
    const QString movements = QStringLiteral(
        "SELECT CAST(? AS VARCHAR(50)) AS OPERATION, CAST(? AS TIMESTAMP) AS DATEP, 0 AS NUM, "
        "0 AS SRC, CAST(COALESCE((SELECT SUM(S.SOLDE_INITIAL) FROM FOURNISSEUR_SOLDE_INITIAL S "
        "WHERE S.FOURNISSEUR = F.FOURNISSEUR), 0) AS DOUBLE PRECISION) AS NET_A_PAYER, "
        "CAST(0 AS DOUBLE PRECISION) AS VERSEMENT, CAST(NULL AS VARCHAR(255)) AS OBSERVATION "
        "FROM FOURNISSEUR F WHERE F.FOURNISSEUR = ? "
        "UNION ALL SELECT A.OPERATION, A.DATE_ACHAT, A.NUM_ACHAT, 1, "
        "COALESCE(A.NET_A_PAYER, 0), COALESCE(A.VERSEMENT, 0), A.OBSERVATION "
        "FROM ACHAT A WHERE A.FOURNISSEUR = ?");
    // Opening 500, then purchases of 100 and 200 at one moment: the ordered sum includes peers, so
    // both rows get SOLDE_GLOBAL 800; AU_MOMENT is 300, hence ANCIEN_SOLDE 500 on both. The period
    // is applied outside the windows; inside, the balances would forget the movements it hides.
    // SRC puts the opening row before purchases of the same moment.
    const QString sql =
        QStringLiteral(
            "SELECT W.NUM AS NUM_ACHAT, W.OPERATION, W.DATEP, W.NUM, W.NET_A_PAYER, W.VERSEMENT, "
            "W.RESTE_BON, W.OBSERVATION, W.SOLDE_GLOBAL - W.AU_MOMENT AS ANCIEN_SOLDE, "
            "W.SOLDE_GLOBAL FROM (SELECT O.*, O.NET_A_PAYER - O.VERSEMENT AS RESTE_BON, "
            "SUM(O.NET_A_PAYER - O.VERSEMENT) OVER (ORDER BY O.DATEP) AS SOLDE_GLOBAL, "
            "SUM(O.NET_A_PAYER - O.VERSEMENT) OVER (PARTITION BY O.DATEP) AS AU_MOMENT "
            "FROM (%1) O) W WHERE %2 ORDER BY W.DATEP, W.SRC, W.NUM")
            .arg(movements, shown.where(QStringLiteral("W.DATEP")));
    // Order follows the question marks in the final text: label and moment of the opening row,
    // supplier of each half of the union, then the period's values.
    QVariantList params{kSoldeInitial, openingMoment(), fournisseur, fournisseur};
    params += shown.params();
    RowSet rows = RowSet::fetch(db, sql, params);
    // Added so that the printed statement can take the supplier's name from its rows.
    rows.addColumn(QStringLiteral("FOURNISSEUR"),
                   [fournisseur](const RowSet&, int) { return fournisseur; });
    return rows;
}

const ledger::Ledger& projectLedger() {
    static const ledger::Ledger l = [] {
        ledger::Ledger l;
        // Keep the supplier last, here and in each source: supplierLedger relies on that position.
        l.pair = {QStringLiteral("NUM_PROJET"), QStringLiteral("FOURNISSEUR")};
        // The second value is the sign in the balance: opening 500, ACHAT 1000 and VERSEMENT 300
        // make 500 + 1000 - 300 = 1200. ACHAT rows are not filtered by OPERATION, so separate
        // payments are counted through their VERSEMENT.
        l.columns = {{QStringLiteral("SOLDE_INITIAL"), 1},
                     {QStringLiteral("ACHAT"), 1},
                     {QStringLiteral("VERSEMENT"), -1}};
        l.sources = {
            {.from = QStringLiteral("FOURNISSEUR_SOLDE_INITIAL S"),
             .pair = {QStringLiteral("S.NUM_PROJET"), QStringLiteral("S.FOURNISSEUR")},
             .amount = QStringLiteral("S.SOLDE_INITIAL"),
             .column = QStringLiteral("SOLDE_INITIAL"),
             .date = {},
             .operation = kSoldeInitial,
             .id = {}},
            // Net and paid of each ACHAT row, in one pass over the table.
            {.from = QStringLiteral("ACHAT A"),
             .pair = {QStringLiteral("A.NUM_PROJET"), QStringLiteral("A.FOURNISSEUR")},
             .amount = QStringLiteral("A.NET_A_PAYER"),
             .column = QStringLiteral("ACHAT"),
             .date = QStringLiteral("A.DATE_ACHAT"),
             .operation = kAchat,
             .id = QStringLiteral("A.NUM_ACHAT"),
             .alsoAmounts = {{QStringLiteral("A.VERSEMENT"), QStringLiteral("VERSEMENT")}}},
        };
        // Kept by the database per project and supplier.
        l.stored = ledger::Stored{
            .table = QStringLiteral("SOLDE_FOURNISSEUR_PROJET"),
            .pair = {QStringLiteral("NUM_PROJET"), QStringLiteral("FOURNISSEUR")},
            .emptyAs = {QStringLiteral("-1"), QStringLiteral("''")},
            .columns = {{QStringLiteral("SOLDE_INITIAL"), {QStringLiteral("SOLDE_INITIAL")}},
                        {QStringLiteral("ACHAT"), {QStringLiteral("ACHAT")}},
                        {QStringLiteral("VERSEMENT"), {QStringLiteral("VERSEMENT")}}}};
        return l;
    }();
    return l;
}

RowSet fournisseurProjet(const QSqlDatabase& db) {
    // The project names are a few hundred: joined here rather than looked up
    // by the server for each of the (many) pairs.
    const ledger::Query q = ledger::balances(projectLedger());
    RowSet rows = RowSet::fetch(db, q.sql, q.params);
    const RowSet projets =
        RowSet::fetch(db, QStringLiteral("SELECT NUM_PROJET, PROJET FROM PROJET"));
    // Keyed by int, so the lookup does not depend on the variant type each query returns for the
    // number.
    QHash<int, QVariant> names;
    names.reserve(projets.rowCount());
    for (int i = 0; i < projets.rowCount(); ++i)
        names.insert(projets.value(i, 0).toInt(), projets.value(i, 1));
    const int projet = rows.column(QStringLiteral("NUM_PROJET"));
    // The lambda holds its own copy of the names. A null project gives a null name, and so does a
    // number absent from PROJET.
    rows.addColumn(QStringLiteral("PROJET"), [names, projet](const RowSet& r, int row) {
        const QVariant& n = r.value(row, projet);
        return n.isNull() ? QVariant() : names.value(n.toInt());
    });
    return rows;
}

} // namespace dalu::purchases
