#pragma once
// The product state: every line bought on a purchase document, with its
// purchase's supplier, date and project, and three texts worked out from the
// date so that the grid's filters can pick a year, a month or a day.

#include "data/RowSet.h"

#include <QDateTime>

namespace dalu::purchases {

// NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT, MONTANT, FOURNISSEUR, DATE_ACHAT,
// NUM_PROJET, PROJET of the lines of "Achat" documents (no parameter).
QString etatProduitSql();
// The rows of etatProduitSql() with ANNEE, MOIS and DATE. Throws DbError.
RowSet etatProduit(const QSqlDatabase& db);
void addDateTexts(RowSet& rows);

// " 2025", " 2025_03", "05/03/2025" for a purchase of 5 March 2025; empty
// texts for no date.
QString anneeText(const QDateTime& at);
QString moisText(const QDateTime& at);
QString dateText(const QDateTime& at);

} // namespace dalu::purchases
