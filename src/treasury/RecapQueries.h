#pragma once
// The general recap: one row per project adding up what was contracted,
// billed, retained, paid by the client, spent on suppliers, workers and
// expenses, and what is still owed. Everything is read from the stored
// figures the triggers keep (a statement's HT_SITUATION, a purchase's
// NET_A_PAYER), so a price changed after a statement revalues it.
//
// Transfers between accounts are never income nor expense here: only the
// movements of category "FRAIS" count, as expenses.

#include "data/RowSet.h"

#include <QStringList>
#include <vector>

namespace dalu::recap {

// One read per source of figures: NUM_PROJET then one sum per field, at most
// one row per project. Where the database keeps a figure (a contract's
// amount and confirmed payments, a statement's amount, a project's expenses)
// the read adds up the stored figures, not the rows behind them. The sources
// of a group (the workers' four, the suppliers' two) can give way to one
// read of a stored per-project form by changing their entries here alone.
struct Source {
    QString group;      // contrats, situations, fournisseurs, ouvriers, frais
    QString sql;        // no parameter
    QStringList fields; // the recap fields filled, in the select's order
};
const std::vector<Source>& sources();

// The recap rows: the database's figures per project plus the four figures worked out on the
// workstation (TOTAL_CONSOMATION, TOTAL_VERSEMENT, PAIEMENT-VERSEMENT,
// PAIEMENT-CONSOMATION). Throws DbError.
RowSet recap(const QSqlDatabase& db);
void addWorkstationFigures(RowSet& rows);

// Every amount column of a recap row, in the grid's order of first showing.
const QStringList& amountColumns();

// The tables the recap adds up: a change to any of them changes a figure.
const QStringList& sourceEvents();

} // namespace dalu::recap
