#pragma once
// The printouts of the statement workspace:
// - R_PROJET_SITUATION: a statement's lines (Letter, landscape), then its
//   summary (A4, portrait);
// - R_PROJET_SITUATION_BLOC: the same lines, one page group per block, then
//   the summary;
// - R_PROJET_CONTRAT_PAIEMENT: a contract's payments;
// - R_JOURNAL_PAIEMENT: every payment;
// - R_PROJET_CONTRAT_SITUATION_ALL: every statement.
// The *Report functions build the definitions from what the workspace holds
// (they read nothing); the print* functions gather the rest (the identity,
// the contract, the client company), then prepare and show the preview.

#include "data/RowSet.h"
#include "projects/Avenants.h"
#include "reports/ListReport.h"
#include "reports/Report.h"

#include <QSqlDatabase>
#include <QVariant>

class QWidget;

namespace dalu {
class Data1;
}

namespace dalu::report {

// The contractor as the statements print it.
struct StatementIdentity {
    Identity list; // name, address, activity, telephones, logo
    QString rc, nif, ai, compte, nCompte;
};
// The first row of IDENTITE (every text empty when there is none).
StatementIdentity statementIdentity(const RowSet& identite);

// The contract and its project as the statement prints them.
struct StatementContract {
    QString client; // the project's company ("L'ENTREPRISE")
    QString projet;
    QVariant observation, numContrat, lot, taxeTva, retenue, montantTtc;
    // "Marché initial + avenants = Marché actualisé": in force (drafts), and
    // as each issued statement stored it.
    avenant::Marche marche;
    QMap<int, avenant::Marche> marchesEmis;
};
// Reads them for the contract (NUM_PROJET, NUM_CONTRAT). Throws DbError.
StatementContract statementContract(const QSqlDatabase& db, const QVariant& numProjet,
                                    const QVariant& numContrat);

// The texts put into the summary page: "  MONTANT TOTAL (TVA) (t%)",
// "RETENUE DE GARANTIE (r%)" and the net amount to pay in words.
QString M_T_TVA(const QVariant& taxeTva);
QString RETENUE_GARANTIE(const QVariant& retenue);
QString Somme(const QVariant& netAPayer);

// The statement `row` of `situations` (the statement list) with its `lines`
// (ordered by block and works), which must outlive the report.
Report situationReport(const StatementIdentity& identity, const StatementContract& contract,
                       const RowSet& situations, int row, const DataSource& lines, bool byBlock);

// The list printouts over `rows` (kept by the caller while the report lives).
// The payment list needs PROJET on each row: the contract's payments carry
// none, so printPaiements adds the project's name (ConstantColumnSource).
Report paiementsReport(const Identity& identity, const DataSource& rows);
Report journalPaiementReport(const Identity& identity, const DataSource& rows);
Report journalSituationReport(const Identity& identity, const DataSource& rows);

// A source with one more column holding the same value on every row.
class ConstantColumnSource : public DataSource {
public:
    ConstantColumnSource(const DataSource& base, QString name, QVariant value)
        : base_(base), name_(std::move(name)), value_(std::move(value)) {}
    QStringList columns() const override { return base_.columns() << name_; }
    int rowCount() const override { return base_.rowCount(); }
    QVariant value(int row, int column) const override {
        return column < base_.columns().size() ? base_.value(row, column) : value_;
    }

private:
    const DataSource& base_;
    QString name_;
    QVariant value_;
};

// ---- the workspace's buttons: prepare, then the modal preview. False when
// nothing could be prepared (no statement, a failed read); a failed read is
// reported with the client library's text.

// "Imprimer" / "Imprimer Bloc" of the statement detail tab: the statement at
// `row` of `situations` with its `lines`.
bool printSituation(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                    const RowSet& situations, int row, const RowSet& lines,
                    QWidget* parent = nullptr);
bool printSituationBloc(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                        const RowSet& situations, int row, const RowSet& lines,
                        QWidget* parent = nullptr);
// "Imprimer" of the payment tab and the two journals: every row of the list,
// in the list's order (a grid's find filter does not narrow a printout).
bool printPaiements(Data1& data, const QVariant& numProjet, const RowSet& rows,
                    QWidget* parent = nullptr);
// The journals print the rows their grid shows (`shown`: its visibleRows()),
// after its search and filters, in its order.
bool printJournalPaiement(Data1& data, const RowSet& rows, const QList<int>& shown,
                          QWidget* parent = nullptr);
bool printJournalSituation(Data1& data, const RowSet& rows, const QList<int>& shown,
                           QWidget* parent = nullptr);

} // namespace dalu::report
