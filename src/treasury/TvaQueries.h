#pragma once
// The monthly VAT summary: per month, the VAT of the issued statements (by
// their issue date, the figure they were issued with) against the VAT of the
// purchases (by their document date), and the difference, over a period
// (half-open, Period.h). One row per month with either, oldest first.

#include "data/Period.h"
#include "data/RowSet.h"

#include <QSqlDatabase>

namespace dalu::tva {

// Columns: ANNEE, MOIS (1-12), PERIODE ("03/2026"), N_SITUATIONS, HT_SITUATIONS,
// TVA_SITUATIONS, N_ACHATS, HT_ACHATS, TVA_ACHATS, DIFFERENCE (statements'
// VAT less purchases'). Throws DbError.
RowSet mensuelle(const QSqlDatabase& db, const Period& period);

} // namespace dalu::tva
