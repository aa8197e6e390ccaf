/*
 * Builds the SQL of the worker screens and runs it through RowSet::fetch, so each call reads the
 * database again. The log and payment lists come as a pair: one function gives the text, the other
 * runs it with the parameters of the same period. Balances and statements are not written out
 * here: balanceLedger() describes which tables count and with what sign, the ledger functions turn
 * that into queries, and names are joined on afterwards. The arithmetic at the end works out the
 * TOTAL that those balances add up.
 */
#include "workers/WorkerQueries.h"

#include "data/Record.h"
#include "data/Usage.h"

namespace dalu::workers {

namespace {

// Shared by the measured work list and the balance ledger, which both rely on the aliases M and B.
// The left join keeps work whose block works row is gone: its B columns, the project number among
// them, are then null.
const QString kMitrageFrom =
    QStringLiteral("OUVRIER_MITRAGE M LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B"
                   " ON B.NUM_P_C_B_T = M.NUM_P_C_B_T");

// A text column may arrive as raw bytes, which are read here as UTF-8. Other values pass through
// unchanged.
QVariant textOf(const QVariant& v) {
    return v.typeId() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(v.toByteArray())) : v;
}

// Names, telephone and trade of the pairs, and the workstation's columns.
RowSet withNames(const QSqlDatabase& db, const ledger::Query& q) {
    // The ledger's query becomes the subquery C. The text around it adds no placeholder, so its
    // parameters can be passed on as they are. The left joins keep a pair whose project is empty
    // or whose worker is not in the register, with null names.
    RowSet rows = RowSet::fetch(
        db,
        QStringLiteral("SELECT C.*, P.PROJET, O.MOBILE1 AS MOBILE, O.TYPE1 FROM (%1) C"
                       " LEFT JOIN PROJET P ON P.NUM_PROJET = C.NUM_PROJET"
                       " LEFT JOIN OUVRIER O ON O.OUVRIER = C.OUVRIER"
                       " ORDER BY C.OUVRIER, C.NUM_PROJET")
            .arg(q.sql),
        q.params);
    // A pair without a project still gets a text, the worker's name followed by the five
    // underscores.
    rows.addColumn(QStringLiteral("OUVRIER_PROJET"), [](const RowSet& r, int row) {
        return QVariant(r.value(row, QStringLiteral("OUVRIER")).toString() +
                        QStringLiteral("_____") +
                        r.value(row, QStringLiteral("PROJET")).toString());
    });
    // Made by pairKey so that a key built elsewhere from the same worker and project compares
    // equal to this one.
    rows.addColumn(QStringLiteral("CLE"), [](const RowSet& r, int row) {
        return QVariant(pairKey(r.value(row, QStringLiteral("OUVRIER")),
                                r.value(row, QStringLiteral("NUM_PROJET"))));
    });
    return rows;
}

} // namespace

// ---------------------------------------------------------------- register

RowSet ouvriers(const QSqlDatabase& db) {
    return RowSet::fetch(db, QStringLiteral("SELECT OUVRIER, TYPE1, ADRESSE, MOBILE1, MOBILE2, "
                                            "OBSERVATION, CREE_PAR, MODIFIER_PAR FROM OUVRIER "
                                            "ORDER BY OUVRIER"));
}

// The worker is the same on every row, so the order is in effect by project number. An opening
// balance whose project is not found stays in the list with an empty PROJET.
RowSet soldesInitiaux(const QSqlDatabase& db, const QVariant& ouvrier) {
    return RowSet::fetch(
        db,
        QStringLiteral("SELECT S.OUVRIER, S.NUM_PROJET, S.SOLDE_INITIAL, S.CREE_PAR, "
                       "S.MODIFIER_PAR, P.PROJET FROM OUVRIER_SOLDE_INITIAL S"
                       " LEFT JOIN PROJET P ON P.NUM_PROJET = S.NUM_PROJET"
                       " WHERE S.OUVRIER = ? ORDER BY S.OUVRIER, S.NUM_PROJET"),
        {ouvrier});
}

bool ouvrierUsed(const QSqlDatabase& db, const QString& ouvrier) {
    return usage::isUsed(db, QStringLiteral("OUVRIER"), {{QStringLiteral("OUVRIER"), ouvrier}});
}

// ---------------------------------------------------------------- log and payments

QString mitrageSql(const Period& p) {
    // Both texts go into one arg() call, which replaces the markers in a single pass, so a percent
    // sign inside either of them is not taken for a marker. Whoever runs this text has to bind
    // p.params() of the same period, because p.where() supplies the placeholders.
    return QStringLiteral(
               "SELECT M.NUM_OPERATION, M.DATE_OP, M.OUVRIER, P.PROJET, B.TRAVAUX, B.BLOC, "
               "B.NUM_CONTRAT, M.PRIX, M.QTE, M.EXTRA, M.TOTAL, M.OBSERVATION, M.CREE_PAR, "
               "M.MODIFIER_PAR, M.NUM_P_C_B_T, B.NUM_PROJET FROM %1"
               " LEFT JOIN PROJET P ON P.NUM_PROJET = B.NUM_PROJET WHERE %2"
               " ORDER BY M.DATE_OP")
        .arg(kMitrageFrom, p.where(QStringLiteral("M.DATE_OP")));
}

RowSet mitrage(const QSqlDatabase& db, const Period& p) {
    return RowSet::fetch(db, mitrageSql(p), p.params());
}

QString journeeSql(const Period& p) {
    // Day work holds its project number and works name in its own row, so no block works row is
    // involved, unlike measured work.
    return QStringLiteral(
               "SELECT J.NUM_OPERATION, J.DATE_OP, J.OUVRIER, P.PROJET, J.TRAVAUX, J.PRIX, J.QTE, "
               "J.EXTRA, J.TOTAL, J.OBSERVATION, J.CREE_PAR, J.MODIFIER_PAR, J.NUM_PROJET "
               "FROM OUVRIER_JOURNEE J LEFT JOIN PROJET P ON P.NUM_PROJET = J.NUM_PROJET "
               "WHERE %1 ORDER BY J.DATE_OP")
        .arg(p.where(QStringLiteral("J.DATE_OP")));
}

RowSet journee(const QSqlDatabase& db, const Period& p) {
    return RowSet::fetch(db, journeeSql(p), p.params());
}

QString versementsSql(const Period& p) {
    return QStringLiteral(
               "SELECT V.NUM_VERSEMENT, V.DATE_VERSEMENT, V.OUVRIER, P.PROJET, V.OBSERVATION, "
               "V.VERSEMENT, V.CREE_PAR, V.MODIFIER_PAR, V.NUM_PROJET FROM OUVRIER_VERSEMENT V "
               "LEFT JOIN PROJET P ON P.NUM_PROJET = V.NUM_PROJET "
               "WHERE %1 ORDER BY V.DATE_VERSEMENT")
        .arg(p.where(QStringLiteral("V.DATE_VERSEMENT")));
}

RowSet versements(const QSqlDatabase& db, const Period& p) {
    return RowSet::fetch(db, versementsSql(p), p.params());
}

// ---------------------------------------------------------------- balances

const ledger::Ledger& balanceLedger() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    // The initialisation of a local static is safe between threads.
    static const ledger::Ledger l = [] {
        ledger::Ledger l;
        // The order worker, then project holds throughout: each source's pair, the stored table's
        // pair, its emptyAs values and the values situation() passes all follow it. Swapping one
        // of them would compare workers with project numbers.
        l.pair = {QStringLiteral("OUVRIER"), QStringLiteral("NUM_PROJET")};
        // The second value is the sign in the balance. An opening balance of 1000, work of 5000
        // and payments of 4200 give 1000 + 5000 - 4200 = 1800, owed to the worker.
        l.columns = {{QStringLiteral("SOLDE_INITIAL"), 1},
                     {QStringLiteral("TRAVAIL"), 1},
                     {QStringLiteral("VERSEMENT"), -1}};
        // Measured and day work both feed TRAVAIL and differ by their operation text. Opening
        // balances have neither date nor id, as they belong to no day. The designators must stay
        // in the order in which the struct declares its members, or this does not compile. A new
        // kind of work needs its source here and its column in the stored table below, otherwise
        // the two ways of reaching a balance part.
        l.sources = {
            {.from = QStringLiteral("OUVRIER_SOLDE_INITIAL S"),
             .pair = {QStringLiteral("S.OUVRIER"), QStringLiteral("S.NUM_PROJET")},
             .amount = QStringLiteral("S.SOLDE_INITIAL"),
             .column = QStringLiteral("SOLDE_INITIAL"),
             .operation = QStringLiteral("SOLDE INITIAL")},
            {.from = kMitrageFrom,
             .pair = {QStringLiteral("M.OUVRIER"), QStringLiteral("B.NUM_PROJET")},
             .amount = QStringLiteral("M.TOTAL"),
             .column = QStringLiteral("TRAVAIL"),
             .date = QStringLiteral("M.DATE_OP"),
             .operation = QStringLiteral("OUVRIER METRAGE"),
             .id = QStringLiteral("M.NUM_OPERATION")},
            {.from = QStringLiteral("OUVRIER_JOURNEE J"),
             .pair = {QStringLiteral("J.OUVRIER"), QStringLiteral("J.NUM_PROJET")},
             .amount = QStringLiteral("J.TOTAL"),
             .column = QStringLiteral("TRAVAIL"),
             .date = QStringLiteral("J.DATE_OP"),
             .operation = QStringLiteral("OUVRIER JOURNEE"),
             .id = QStringLiteral("J.NUM_OPERATION")},
            {.from = QStringLiteral("OUVRIER_VERSEMENT V"),
             .pair = {QStringLiteral("V.OUVRIER"), QStringLiteral("V.NUM_PROJET")},
             .amount = QStringLiteral("V.VERSEMENT"),
             .column = QStringLiteral("VERSEMENT"),
             .date = QStringLiteral("V.DATE_VERSEMENT"),
             .operation = QStringLiteral("Versement"),
             .id = QStringLiteral("V.NUM_VERSEMENT")},
        };
        // Kept by the database per worker and project (measured and day work
        // apart).
        l.stored = ledger::Stored{
            .table = QStringLiteral("SOLDE_OUVRIER_PROJET"),
            .pair = {QStringLiteral("OUVRIER"), QStringLiteral("NUM_PROJET")},
            .emptyAs = {QStringLiteral("''"), QStringLiteral("-1")},
            .columns = {
                {QStringLiteral("SOLDE_INITIAL"), {QStringLiteral("SOLDE_INITIAL")}},
                {QStringLiteral("TRAVAIL"), {QStringLiteral("METRAGE"), QStringLiteral("JOURNEE")}},
                {QStringLiteral("VERSEMENT"), {QStringLiteral("VERSEMENT")}}}};
        return l;
    }();
    return l;
}

RowSet creances(const QSqlDatabase& db) {
    return withNames(db, ledger::balances(balanceLedger()));
}

RowSet creancesDate(const QSqlDatabase& db, const Period& p) {
    return withNames(db, ledger::balances(balanceLedger(), p));
}

RowSet situation(const QSqlDatabase& db, const QVariant& ouvrier, const QVariant& numProjet,
                 const Period& shown) {
    // The pair values are given in the order of the ledger's pair, worker first.
    const ledger::Query q = ledger::statement(balanceLedger(), {ouvrier, numProjet}, shown);
    RowSet rows = RowSet::fetch(db, q.sql, q.params);
    // The pair is the same on every line, so it is added from the arguments instead of being
    // selected. The lambdas capture by value and so do not depend on the arguments of this call
    // staying alive.
    rows.addColumn(QStringLiteral("OUVRIER"), [ouvrier](const RowSet&, int) { return ouvrier; });
    rows.addColumn(QStringLiteral("NUM_PROJET"),
                   [numProjet](const RowSet&, int) { return numProjet; });
    return rows;
}

// The line break keeps different pairs apart: worker "A1" with project 2 and worker "A" with
// project 12 would both read "A12" without it. A null project leaves the part after the break
// empty.
QString pairKey(const QVariant& ouvrier, const QVariant& numProjet) {
    return textOf(ouvrier).toString() + QLatin1Char('\n') +
           (numProjet.isNull() ? QString() : numProjet.toString());
}

// ---------------------------------------------------------------- choices

RowSet workerNames(const QSqlDatabase& db) {
    return RowSet::fetch(db, QStringLiteral("SELECT OUVRIER FROM OUVRIER ORDER BY OUVRIER"));
}

RowSet worksNames(const QSqlDatabase& db) {
    return RowSet::fetch(db, QStringLiteral("SELECT TRAVAUX FROM TRAVAUX ORDER BY TRAVAUX"));
}

// DISTINCT because a block has one row for each of its works. A null project matches no row, since
// a comparison with null is not true in SQL, so the list is then empty.
RowSet blocs(const QSqlDatabase& db, const QVariant& numProjet) {
    return RowSet::fetch(db,
                         QStringLiteral("SELECT DISTINCT BLOC FROM PROJET_CONTRAT_BLOC_TRAVAUX "
                                        "WHERE NUM_PROJET = ? ORDER BY BLOC"),
                         {numProjet});
}

RowSet blockWorks(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& bloc) {
    RowSet rows = RowSet::fetch(
        db,
        QStringLiteral("SELECT NUM_P_C_B_T, TRAVAUX, NUM_CONTRAT, PRIX_MAIN_D_OEUVRE FROM "
                       "PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_PROJET = ? AND BLOC = ? "
                       "ORDER BY TRAVAUX, NUM_CONTRAT"),
        {numProjet, bloc});
    // The same works may stand under several contracts of a block, so the contract number tells
    // the choices apart, as in "ENDUIT  (Contrat N° 12)". The row itself is identified by
    // NUM_P_C_B_T, not by this text.
    rows.addColumn(QStringLiteral("TEXTE"), [](const RowSet& r, int row) {
        return QVariant(r.value(row, QStringLiteral("TRAVAUX")).toString() +
                        QStringLiteral("  (Contrat N° ") +
                        r.value(row, QStringLiteral("NUM_CONTRAT")).toString() + QLatin1Char(')'));
    });
    return rows;
}

// A null number, as for a log row not yet tied to block works, is answered without a query. A
// number that finds no row gives the same empty result.
std::optional<BlockWorksPlace> placeOf(const QSqlDatabase& db, const QVariant& numPCBT) {
    if (numPCBT.isNull()) return std::nullopt;
    const RowSet r =
        RowSet::fetch(db,
                      QStringLiteral("SELECT NUM_PROJET, BLOC FROM "
                                     "PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_P_C_B_T = ?"),
                      {numPCBT});
    if (r.isEmpty()) return std::nullopt;
    // Read by position: 0 is NUM_PROJET and 1 is BLOC, in the order of the SELECT above, so the
    // two must change together.
    return BlockWorksPlace{r.value(0, 0), r.value(0, 1)};
}

// ---------------------------------------------------------------- arithmetic

double total(const QVariant& prix, const QVariant& qte, const QVariant& extra) {
    // An empty value counts as 0: QTE 12.5, PRIX 800 and no EXTRA give 12.5 x 800 + 0 = 10000.
    const auto n = [](const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); };
    return n(qte) * n(prix) + n(extra);
}

// Overwrites whatever TOTAL held. The ledger adds up the stored TOTAL without working it out
// again, so a row posted without this step could put the balance out.
void applyTotal(Record& r) {
    // total() would count empty values as 0 anyway; this loop is there so that the record itself
    // holds 0 and not null in these columns.
    for (const QString& c :
         {QStringLiteral("PRIX"), QStringLiteral("QTE"), QStringLiteral("EXTRA")})
        if (r.value(c).isNull()) r.setValue(c, 0.0);
    r.setValue(QStringLiteral("TOTAL"),
               total(r.value(QStringLiteral("PRIX")), r.value(QStringLiteral("QTE")),
                     r.value(QStringLiteral("EXTRA"))));
}

} // namespace dalu::workers
