/*
 * Builds the recap table: a row per project read, with its contract, statement, purchase, worker
 * and expense sums and the balances worked out from them. recap() reads the projects, runs each
 * query of sources() and files its sums by project number, then adds the computed columns, the
 * last of them through addWorkstationFigures. Columns are found by name throughout, so a name must
 * be spelled alike in the sources, the sums, the formulas and amountColumns(). Computed columns
 * that read other computed ones have to be added after them.
 */
#include "treasury/RecapQueries.h"

#include <QHash>
#include <vector>

namespace dalu::recap {

// Expects the summed columns to be in `rows` already. The last two columns added here read
// TOTAL_VERSEMENT and TOTAL_CONSOMATION, so those two come first.
void addWorkstationFigures(RowSet& rows) {
    auto d = [](const RowSet& r, int row, const char* c) { return r.value(row, QLatin1String(c)).toDouble(); };
    // The retention still held: retained less given back.
    rows.addColumn(QStringLiteral("RETENUE_DETENUE"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "RETENUE_GARANTIE") - d(r, i, "RETENUE_RESTITUEE"));
    });
    // The cost whether paid or not, opening balances included: day work 100, purchases 500,
    // measured work 200, expenses 50, opening balances 30 and 20 give 900.
    rows.addColumn(QStringLiteral("TOTAL_CONSOMATION"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "OUVRIER_JOURNEE") + d(r, i, "ACHAT") + d(r, i, "OUVRIER_MITRAGE") +
                        d(r, i, "FRAIS") + d(r, i, "FOURNISSEUR_SOLDE_INITIAL") +
                        d(r, i, "OUVRIER_SOLDE_INITIAL"));
    });
    // What has been paid out. Expenses have no separate payment figure, so they count in full both
    // here and in the cost: 80 to workers, 300 to suppliers and 50 of expenses give 430.
    rows.addColumn(QStringLiteral("TOTAL_VERSEMENT"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "OUVRIER_VERSEMENT") + d(r, i, "ACHAT_VERSEMENT") + d(r, i, "FRAIS"));
    });
    // Client payments less money paid out: 1000 - 430 = 570.
    rows.addColumn(QStringLiteral("PAIEMENT-VERSEMENT"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "PAIEMENT") - d(r, i, "TOTAL_VERSEMENT"));
    });
    rows.addColumn(QStringLiteral("PAIEMENT-CONSOMATION"), [d](const RowSet& r, int i) {
        // Client payments less the whole cost, unpaid part included: 1000 - 900 = 100. A negative
        // result means the site has cost more than the client has paid.
        return QVariant(d(r, i, "PAIEMENT") - d(r, i, "TOTAL_CONSOMATION"));
    });
}

// In each query the first column is the project number and the others follow the order of the
// field list, since recap() pairs them by position. Every field must also appear in recap()'s
// `sums`, where its place becomes an index. Missing rates count as 0; a statement of 1000 before
// tax at 20 % tax and 10 % retention gives 1200 with tax and 120 retained.
const std::vector<Source>& sources() {
    static const std::vector<Source> list{
        // Stored with each contract: its block works at their prices, its
        // confirmed payments (a few thousand rows, not a few hundred thousand).
        {QStringLiteral("contrats"),
         QStringLiteral("SELECT NUM_PROJET, SUM(HT_MARCHE * (1 + COALESCE(TAXE_TVA, 0) / 100)),"
                        " SUM(PAIEMENT_VALIDE) FROM PROJET_CONTRAT GROUP BY NUM_PROJET"),
         {QStringLiteral("MONTANT_MARCHE_TTC"), QStringLiteral("PAIEMENT")}},
        // Stored with each statement: its lines at today's prices.
        {QStringLiteral("situations"),
         QStringLiteral(
             "SELECT S.NUM_PROJET, SUM(S.HT_SITUATION * (1 + COALESCE(C.TAXE_TVA, 0) / 100)),"
             " SUM(S.HT_SITUATION * (1 + COALESCE(C.TAXE_TVA, 0) / 100) * COALESCE(C.RETENUE, 0) / "
             "100),"
             " SUM(S.PENALITE), SUM(S.AUTRES_RETENUE)"
             " FROM PROJET_CONTRAT_SITUATION S JOIN PROJET_CONTRAT C"
             " ON C.NUM_PROJET = S.NUM_PROJET AND C.NUM_CONTRAT = S.NUM_CONTRAT GROUP BY "
             "S.NUM_PROJET"),
         {QStringLiteral("SITUATION_MONTANT_TTC"), QStringLiteral("RETENUE_GARANTIE"),
          QStringLiteral("PENALITE"), QStringLiteral("AUTRES_RETENUE")}},
        // Stored per supplier and project, per worker and project (each
        // source's sum apart): a row per pair, not one per purchase or work.
        // A pair without a project is kept under -1, which names no project.
        {QStringLiteral("fournisseurs"),
         QStringLiteral("SELECT NUM_PROJET, SUM(ACHAT), SUM(VERSEMENT), SUM(SOLDE_INITIAL)"
                        " FROM SOLDE_FOURNISSEUR_PROJET GROUP BY NUM_PROJET"),
         {QStringLiteral("ACHAT"), QStringLiteral("ACHAT_VERSEMENT"),
          QStringLiteral("FOURNISSEUR_SOLDE_INITIAL")}},
        {QStringLiteral("ouvriers"),
         QStringLiteral("SELECT NUM_PROJET, SUM(SOLDE_INITIAL), SUM(JOURNEE), SUM(METRAGE),"
                        " SUM(VERSEMENT) FROM SOLDE_OUVRIER_PROJET GROUP BY NUM_PROJET"),
         {QStringLiteral("OUVRIER_SOLDE_INITIAL"), QStringLiteral("OUVRIER_JOURNEE"),
          QStringLiteral("OUVRIER_MITRAGE"), QStringLiteral("OUVRIER_VERSEMENT")}},
        // The guarantee retention given back (the rest is still held).
        {QStringLiteral("restitutions"),
         QStringLiteral("SELECT NUM_PROJET, SUM(MONTANT) FROM RESTITUTION_RETENUE GROUP BY NUM_PROJET"),
         {QStringLiteral("RETENUE_RESTITUEE")}},
        // Stored with each project: its 'FRAIS' movements.
        {QStringLiteral("frais"),
         QStringLiteral(
             "SELECT NUM_PROJET, MONTANT_FRAIS FROM PROJET WHERE MONTANT_FRAIS IS NOT NULL"),
         {QStringLiteral("FRAIS")}},
    };
    return list;
}

RowSet recap(const QSqlDatabase& db) {
    // The projects, then each source added up per project by a query of its
    // own, merged here: the server reads each table once without joining
    // grouped derived tables (several times slower on the seeded site).
    // Same figures as one query over the source rows (the tests check it).
    const RowSet projets = RowSet::fetch(
        db, QStringLiteral("SELECT P.PROJET, P.NUM_PROJET, P.NUM_ENTREPRISE, E.ENTREPRISE FROM PROJET P"
                           " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE ORDER BY P.NUM_PROJET"));
    // The place of a name here is its column in the table of sums below and its order in the
    // result. A name that no source fills would show 0 for every project.
    const QStringList sums{QStringLiteral("MONTANT_MARCHE_TTC"),
                           QStringLiteral("SITUATION_MONTANT_TTC"),
                           QStringLiteral("RETENUE_GARANTIE"),
                           QStringLiteral("PENALITE"),
                           QStringLiteral("AUTRES_RETENUE"),
                           QStringLiteral("PAIEMENT"),
                           QStringLiteral("ACHAT"),
                           QStringLiteral("ACHAT_VERSEMENT"),
                           QStringLiteral("FOURNISSEUR_SOLDE_INITIAL"),
                           QStringLiteral("OUVRIER_SOLDE_INITIAL"),
                           QStringLiteral("OUVRIER_JOURNEE"),
                           QStringLiteral("OUVRIER_MITRAGE"),
                           QStringLiteral("OUVRIER_VERSEMENT"),
                           QStringLiteral("FRAIS"),
                           QStringLiteral("RETENUE_RESTITUEE")};
    // From project number (column 1 of the query above) to its row in the result.
    QHash<int, int> rowOf;
    for (int r = 0; r < projets.rowCount(); ++r)
        rowOf.insert(projets.value(r, 1).toInt(), r);
    // One flat block, a run of 15 sums per project: PAIEMENT (place 5) of row 2 sits at 2 * 15 + 5
    // = 35. It starts at zero, so a project absent from a source shows 0 there.
    std::vector<double> v(size_t(projets.rowCount()) * size_t(sums.size()), 0.0);
    for (const Source& s : sources()) {
        QList<int> targets;
        for (const QString& f : s.fields)
            targets << int(sums.indexOf(f));
        // Run once per source for all projects together, so the number of queries doesn't grow
        // with the number of projects.
        const RowSet part = RowSet::fetch(db, s.sql);
        for (int i = 0; i < part.rowCount(); ++i) {
            const auto it = rowOf.constFind(part.value(i, 0).toInt());
            // A null number converts to 0 and could match a project numbered 0, hence the separate
            // null test. Sums whose number matches no project read above, such as those kept under
            // -1, are left out.
            if (it == rowOf.constEnd() || part.value(i, 0).isNull()) continue;
            // Assigned, not added: this relies on a source giving one row per project and on no
            // two sources filling the same field. Result column 0 is the project number, so field
            // k is read from k + 1.
            for (int k = 0; k < targets.size(); ++k)
                v[size_t(*it) * size_t(sums.size()) + size_t(targets[k])] =
                    part.value(i, k + 1).toDouble();
        }
    }
    // The names must stay in the order in which the rows are filled below: the four project
    // columns, then the sums.
    QStringList columns = projets.columns();
    columns << sums;
    RowSet rows(columns);
    const auto at = [&](int r, int k) { return v[size_t(r) * size_t(sums.size()) + size_t(k)]; };
    for (int r = 0; r < projets.rowCount(); ++r) {
        QVariantList row{projets.value(r, 0), projets.value(r, 1), projets.value(r, 2), projets.value(r, 3)};
        for (int k = 0; k < sums.size(); ++k)
            row << at(r, k);
        rows.appendRow(row);
    }
    auto d = [](const RowSet& r, int row, const char* c) { return r.value(row, QLatin1String(c)).toDouble(); };
    // Net of the retention as well: 1200 - 30 penalty - 20 other deductions - 120 retained = 1030.
    rows.addColumn(QStringLiteral("SITUATION_NET_A_PAYER"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "SITUATION_MONTANT_TTC") - d(r, i, "PENALITE") - d(r, i, "AUTRES_RETENUE") -
                        d(r, i, "RETENUE_GARANTIE"));
    });
    // The same without taking off the retention, which is still due to be paid later: 1200 - 30 -
    // 20 = 1150.
    rows.addColumn(QStringLiteral("TOTAL_NET_A_PAYER"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "SITUATION_MONTANT_TTC") - d(r, i, "PENALITE") - d(r, i, "AUTRES_RETENUE"));
    });
    // Starts from the net before retention, so retained money still counts as unpaid: 1150 - 1000
    // paid = 150. It goes negative when the client has paid more than was invoiced net.
    rows.addColumn(QStringLiteral("REST_A_PAYER"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "SITUATION_MONTANT_TTC") - d(r, i, "PENALITE") - d(r, i, "AUTRES_RETENUE") -
                        d(r, i, "PAIEMENT"));
    });
    // Still owed to suppliers: opening balance 30 + purchases 500 - payments 300 = 230.
    rows.addColumn(QStringLiteral("ACHAT_CREDIT"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "FOURNISSEUR_SOLDE_INITIAL") + d(r, i, "ACHAT") - d(r, i, "ACHAT_VERSEMENT"));
    });
    // Still owed to workers, day and measured work together: 20 + 100 + 200 - 80 = 240.
    rows.addColumn(QStringLiteral("OUVRIER_CREDIT"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "OUVRIER_SOLDE_INITIAL") + d(r, i, "OUVRIER_JOURNEE") + d(r, i, "OUVRIER_MITRAGE") -
                        d(r, i, "OUVRIER_VERSEMENT"));
    });
    // Reads the two debts just added, so it must follow them: 230 + 240 = 470.
    rows.addColumn(QStringLiteral("TOTAL_CREDIT"), [d](const RowSet& r, int i) {
        return QVariant(d(r, i, "ACHAT_CREDIT") + d(r, i, "OUVRIER_CREDIT"));
    });
    addWorkstationFigures(rows);
    return rows;
}

// Every column of recap() except the four that identify the project and its company. An amount
// added to recap() or addWorkstationFigures has to be named here too to be counted among the
// amounts.
const QStringList& amountColumns() {
    static const QStringList cols{
        QStringLiteral("MONTANT_MARCHE_TTC"),   QStringLiteral("SITUATION_MONTANT_TTC"),
        QStringLiteral("SITUATION_NET_A_PAYER"), QStringLiteral("RETENUE_GARANTIE"),
        QStringLiteral("PENALITE"),              QStringLiteral("FOURNISSEUR_SOLDE_INITIAL"),
        QStringLiteral("ACHAT"),                 QStringLiteral("OUVRIER_SOLDE_INITIAL"),
        QStringLiteral("OUVRIER_JOURNEE"),       QStringLiteral("OUVRIER_MITRAGE"),
        QStringLiteral("FRAIS"),                 QStringLiteral("TOTAL_CONSOMATION"),
        QStringLiteral("ACHAT_VERSEMENT"),       QStringLiteral("OUVRIER_VERSEMENT"),
        QStringLiteral("TOTAL_VERSEMENT"),       QStringLiteral("ACHAT_CREDIT"),
        QStringLiteral("OUVRIER_CREDIT"),        QStringLiteral("TOTAL_CREDIT"),
        QStringLiteral("TOTAL_NET_A_PAYER"),     QStringLiteral("PAIEMENT"),
        QStringLiteral("REST_A_PAYER"),          QStringLiteral("PAIEMENT-VERSEMENT"),
        QStringLiteral("PAIEMENT-CONSOMATION"),  QStringLiteral("AUTRES_RETENUE"),
        QStringLiteral("RETENUE_RESTITUEE"),     QStringLiteral("RETENUE_DETENUE")};
    return cols;
}

// Besides the tables the queries read, this names the details whose totals are stored in them:
// block works, statement lines, payments, purchases and worker entries. A new source needs the
// events of its own details here as well.
const QStringList& sourceEvents() {
    static const QStringList events{
        QStringLiteral("EV_PROJET"),
        QStringLiteral("EV_ENTREPRISE"),
        QStringLiteral("EV_PROJET_CONTRAT"),
        QStringLiteral("EV_PROJET_CONTRAT_BLOC_TRAVAUX"),
        QStringLiteral("EV_PROJET_CONTRAT_SITUATION"),
        QStringLiteral("EV_PROJET_CONTRAT_SITUATION_LIG"),
        QStringLiteral("EV_PROJET_CONTRAT_PAIEMENT"),
        QStringLiteral("EV_ACHAT"),
        QStringLiteral("EV_FOURNISSEUR_SOLDE_INITIAL"),
        QStringLiteral("EV_OUVRIER_SOLDE_INITIAL"),
        QStringLiteral("EV_OUVRIER_JOURNEE"),
        QStringLiteral("EV_OUVRIER_MITRAGE"),
        QStringLiteral("EV_OUVRIER_VERSEMENT"),
        QStringLiteral("EV_ENCAISSEMENT_DECAISSEMENT"),
        QStringLiteral("EV_RESTITUTION_RETENUE")};
    return events;
}

} // namespace dalu::recap
