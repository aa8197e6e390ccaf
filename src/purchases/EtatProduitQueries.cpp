#include "purchases/EtatProduitQueries.h"

namespace dalu::purchases {

QString etatProduitSql() {
    return QStringLiteral(
        "SELECT L.NUM_ACHAT, L.PRODUIT, L.QTE, L.PRIX_ACHAT, L.MONTANT, A.FOURNISSEUR, A.DATE_ACHAT,"
        " A.NUM_PROJET, P.PROJET"
        " FROM ACHAT_LIG L JOIN ACHAT A ON A.NUM_ACHAT = L.NUM_ACHAT"
        " LEFT JOIN PROJET P ON P.NUM_PROJET = A.NUM_PROJET"
        " WHERE A.OPERATION = 'Achat'");
}

QString anneeText(const QDateTime& at) {
    return at.isValid() ? QStringLiteral(" %1").arg(at.date().year()) : QString();
}

QString moisText(const QDateTime& at) {
    return at.isValid() ? QStringLiteral(" %1_%2").arg(at.date().year()).arg(at.date().month(), 2, 10, QLatin1Char('0'))
                        : QString();
}

QString dateText(const QDateTime& at) {
    return at.isValid() ? at.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

void addDateTexts(RowSet& rows) {
    const int col = rows.column(QStringLiteral("DATE_ACHAT"));
    rows.addColumn(QStringLiteral("ANNEE"),
                   [col](const RowSet& r, int i) { return QVariant(anneeText(r.value(i, col).toDateTime())); });
    rows.addColumn(QStringLiteral("MOIS"),
                   [col](const RowSet& r, int i) { return QVariant(moisText(r.value(i, col).toDateTime())); });
    rows.addColumn(QStringLiteral("DATE"),
                   [col](const RowSet& r, int i) { return QVariant(dateText(r.value(i, col).toDateTime())); });
}

RowSet etatProduit(const QSqlDatabase& db) {
    RowSet rows = RowSet::fetch(db, etatProduitSql());
    addDateTexts(rows);
    return rows;
}

} // namespace dalu::purchases
