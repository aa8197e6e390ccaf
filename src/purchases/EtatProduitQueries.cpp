/*
 * Reads the lines of "Achat" documents with one query, then adds three text columns worked out
 * from each row's purchase date. etatProduit() fetches the rows and hands them to addDateTexts(),
 * which gets its texts from the three small date functions and keeps them in a hash by day while
 * it fills the columns.
 */
#include "purchases/EtatProduitQueries.h"

#include <QHash>
#include <limits>

namespace dalu::purchases {

QString etatProduitSql() {
    // The LEFT JOIN keeps the lines of a purchase that has no project row; their PROJET is null.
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
    // The month has two digits so that text order is date order: " 2025_03" sorts before "
    // 2025_10".
    return at.isValid() ? QStringLiteral(" %1_%2").arg(at.date().year()).arg(at.date().month(), 2, 10, QLatin1Char('0'))
                        : QString();
}

QString dateText(const QDateTime& at) {
    return at.isValid() ? at.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

void addDateTexts(RowSet& rows) {
    const int col = rows.column(QStringLiteral("DATE_ACHAT"));
    // A site's lines fall on a few thousand days: each day's three texts are
    // made once and shared by its rows.
    struct Texts {
        QVariant annee, mois, date;
    };
    QHash<qint64, Texts> days;
    const auto texts = [&days, col](const RowSet& r, int i) -> const Texts& {
        const QVariant& v = r.value(i, col);
        const QDateTime at = v.isNull() ? QDateTime() : v.toDateTime();
        // Rows without a valid date share one entry of empty texts, under a number that no valid
        // day has.
        const qint64 day = at.isValid() ? at.date().toJulianDay() : std::numeric_limits<qint64>::min();
        auto it = days.find(day);
        if (it == days.end())
            it = days.insert(day, {QVariant(anneeText(at)), QVariant(moisText(at)), QVariant(dateText(at))});
        return *it;
    };
    rows.addColumn(QStringLiteral("ANNEE"), [&](const RowSet& r, int i) { return texts(r, i).annee; });
    rows.addColumn(QStringLiteral("MOIS"), [&](const RowSet& r, int i) { return texts(r, i).mois; });
    rows.addColumn(QStringLiteral("DATE"), [&](const RowSet& r, int i) { return texts(r, i).date; });
}

RowSet etatProduit(const QSqlDatabase& db) {
    RowSet rows = RowSet::fetch(db, etatProduitSql());
    addDateTexts(rows);
    return rows;
}

} // namespace dalu::purchases
