/*
 * Builds the monthly table by running one grouped query over SITUATION_EMISE and one over ACHAT,
 * then merging both in a map keyed by year and month. Each query fills its own half of a Month, so
 * a month found by just one of them keeps zeros in the other half. Walking the sorted map gives
 * the rows their order.
 */
#include "treasury/TvaQueries.h"

#include <QMap>

namespace dalu::tva {

namespace {
struct Month {
    int situations = 0, achats = 0;
    double htS = 0, tvaS = 0, htA = 0, tvaA = 0;
};
} // namespace

RowSet mensuelle(const QSqlDatabase& db, const Period& period) {
    QMap<int, Month> months; // year * 100 + month
    // The same period is applied to each query on that table's own date column; the condition text
    // goes into %1 and its values go separately through params().
    const RowSet s = RowSet::fetch(
        db,
        QStringLiteral("SELECT EXTRACT(YEAR FROM E.DATE_EMISSION), EXTRACT(MONTH FROM"
                       " E.DATE_EMISSION), COUNT(*), SUM(E.MONTANT_HT), SUM(E.MONTANT_TVA)"
                       " FROM SITUATION_EMISE E WHERE %1 GROUP BY 1, 2")
            .arg(period.where(QStringLiteral("E.DATE_EMISSION"))),
        period.params());
    for (int r = 0; r < s.rowCount(); ++r) {
        // Creates a zeroed Month at the first sight of a key. March 2026 gives 2026 * 100 + 3 =
        // 202603, which sorts by date and splits back with / 100 and % 100.
        Month& m = months[s.value(r, 0).toInt() * 100 + s.value(r, 1).toInt()];
        m.situations = s.value(r, 2).toInt();
        // A null sum reads as 0, as QVariant converts null to 0.
        m.htS = s.value(r, 3).toDouble();
        m.tvaS = s.value(r, 4).toDouble();
    }
    // Purchases only: a supplier payment ("Règlement") carries no VAT of its own.
    const RowSet a = RowSet::fetch(
        db,
        QStringLiteral("SELECT EXTRACT(YEAR FROM A.DATE_ACHAT), EXTRACT(MONTH FROM A.DATE_ACHAT),"
                       " COUNT(*), SUM(A.HT), SUM(A.TVA) FROM ACHAT A"
                       " WHERE A.OPERATION = 'Achat' AND A.DATE_ACHAT IS NOT NULL AND %1"
                       " GROUP BY 1, 2")
            .arg(period.where(QStringLiteral("A.DATE_ACHAT"))),
        period.params());
    for (int r = 0; r < a.rowCount(); ++r) {
        Month& m = months[a.value(r, 0).toInt() * 100 + a.value(r, 1).toInt()];
        m.achats = a.value(r, 2).toInt();
        m.htA = a.value(r, 3).toDouble();
        m.tvaA = a.value(r, 4).toDouble();
    }
    RowSet out(QStringList{"ANNEE", "MOIS", "PERIODE", "N_SITUATIONS", "HT_SITUATIONS",
                           "TVA_SITUATIONS", "N_ACHATS", "HT_ACHATS", "TVA_ACHATS", "DIFFERENCE"});
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        const int year = it.key() / 100, month = it.key() % 100;
        const Month& m = it.value();
        // DIFFERENCE goes negative when the purchases carry more VAT than the statements: 200 less
        // 350 gives -150.
        out.appendRow({year, month,
                       QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(year),
                       m.situations, m.htS, m.tvaS, m.achats, m.htA, m.tvaA, m.tvaS - m.tvaA});
    }
    return out;
}

} // namespace dalu::tva
