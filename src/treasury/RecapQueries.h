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

namespace dalu::recap {

// Database figures per project (no parameter), in project order.
QString recapSql();

// The recap rows: recapSql() plus the four figures worked out on the
// workstation (TOTAL_CONSOMATION, TOTAL_VERSEMENT, PAIEMENT-VERSEMENT,
// PAIEMENT-CONSOMATION). Throws DbError.
RowSet recap(const QSqlDatabase& db);
void addWorkstationFigures(RowSet& rows);

// Every amount column of a recap row, in the grid's order of first showing.
const QStringList& amountColumns();

// The tables the recap adds up: a change to any of them changes a figure.
const QStringList& sourceEvents();

} // namespace dalu::recap
