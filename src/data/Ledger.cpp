#include "data/Ledger.h"

#include <stdexcept>

namespace dalu::ledger {

namespace {

const QString kDouble = QStringLiteral("CAST(0 AS DOUBLE PRECISION)");

QString key(int i) {
    return QStringLiteral("K%1").arg(i);
}

QString amountAlias(int i) {
    return QStringLiteral("A%1").arg(i);
}

int columnIndex(const Ledger& l, const QString& name) {
    for (int i = 0; i < l.columns.size(); ++i)
        if (l.columns[i].name == name) return i;
    throw std::invalid_argument(("no ledger column " + name).toStdString());
}

void check(const Ledger& l) {
    if (l.pair.isEmpty() || l.columns.isEmpty() || l.sources.isEmpty())
        throw std::invalid_argument("incomplete ledger");
    for (const Source& s : l.sources) {
        if (s.pair.size() != l.pair.size()) throw std::invalid_argument("pair of a source");
        columnIndex(l, s.column);
    }
}

QString coalesced(const QString& amount) {
    return QStringLiteral("COALESCE(%1, %2)").arg(amount, kDouble);
}

} // namespace

Query balances(const Ledger& l, const std::optional<Period>& period) {
    check(l);
    // The columns some counting source feeds (an opening balance has no
    // column in a period).
    QList<bool> fed(l.columns.size(), false);
    for (const Source& s : l.sources)
        if (!period || !s.date.isEmpty()) fed[columnIndex(l, s.column)] = true;

    Query q;
    QStringList branches;
    for (const Source& s : l.sources) {
        if (period && s.date.isEmpty()) continue;
        QStringList cols;
        for (int i = 0; i < l.pair.size(); ++i)
            cols << s.pair[i] + QStringLiteral(" AS ") + key(i);
        const int mine = columnIndex(l, s.column);
        for (int i = 0; i < l.columns.size(); ++i) {
            if (!fed[i]) continue;
            cols << (i == mine ? QStringLiteral("SUM(%1)").arg(s.amount)
                               : QStringLiteral("CAST(NULL AS DOUBLE PRECISION)")) +
                        QStringLiteral(" AS ") + amountAlias(i);
        }
        // Each source is summed per pair on its own (its indexes serve it),
        // then the sums are added up per pair.
        QString branch =
            QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), s.from);
        if (period) {
            branch += QStringLiteral(" WHERE ") + period->where(s.date);
            q.params += period->params();
        }
        branch += QStringLiteral(" GROUP BY ") + s.pair.join(QStringLiteral(", "));
        branches << branch;
    }

    QStringList out;
    for (int i = 0; i < l.pair.size(); ++i)
        out << QStringLiteral("U.%1 AS %2").arg(key(i), l.pair[i]);
    QStringList balance;
    for (int i = 0; i < l.columns.size(); ++i) {
        if (!fed[i]) continue;
        const QString sum = QStringLiteral("COALESCE(SUM(U.%1), %2)").arg(amountAlias(i), kDouble);
        out << sum + QStringLiteral(" AS ") + l.columns[i].name;
        balance << (balance.isEmpty() ? (l.columns[i].sign < 0 ? QStringLiteral("-") : QString())
                                      : (l.columns[i].sign < 0 ? QStringLiteral(" - ")
                                                               : QStringLiteral(" + "))) +
                       sum;
    }
    out << QStringLiteral("(") + balance.join(QString()) + QStringLiteral(") AS ") + l.balance;
    QStringList groups;
    for (int i = 0; i < l.pair.size(); ++i)
        groups << QStringLiteral("U.") + key(i);
    q.sql = QStringLiteral("SELECT %1 FROM (%2) U GROUP BY %3")
                .arg(out.join(QStringLiteral(", ")),
                     branches.join(QStringLiteral(" UNION ALL ")),
                     groups.join(QStringLiteral(", ")));
    return q;
}

Query statement(const Ledger& l, const QVariantList& pairValues, const Period& shown) {
    check(l);
    if (!pairValues.isEmpty() && pairValues.size() != l.pair.size())
        throw std::invalid_argument("pair values");
    Query q;

    // Every operation of the pair, with its signed amount.
    QStringList branches;
    for (int si = 0; si < l.sources.size(); ++si) {
        const Source& s = l.sources[si];
        QStringList cols;
        cols << QStringLiteral("CAST(? AS VARCHAR(%1)) AS OP_TEXT").arg(l.operationWidth);
        q.params << s.operation.leftJustified(l.operationWidth, QLatin1Char(' '), true);
        for (int i = 0; i < l.pair.size(); ++i)
            cols << s.pair[i] + QStringLiteral(" AS ") + key(i);
        if (s.date.isEmpty()) {
            cols << QStringLiteral("CAST(? AS TIMESTAMP) AS MOMENT");
            q.params << l.undatedAt;
        } else {
            cols << QStringLiteral("CAST(%1 AS TIMESTAMP) AS MOMENT").arg(s.date);
        }
        cols << QStringLiteral("%1 AS SRC").arg(si);
        cols << QStringLiteral("CAST(%1 AS INTEGER) AS ID")
                    .arg(s.id.isEmpty() ? QStringLiteral("0") : s.id);
        const int mine = columnIndex(l, s.column);
        for (int i = 0; i < l.columns.size(); ++i)
            cols << (i == mine ? coalesced(s.amount) : kDouble) + QStringLiteral(" AS ") +
                        amountAlias(i);
        cols << QStringLiteral("%1 * %2 AS SIGNED_AMOUNT")
                    .arg(l.columns[mine].sign < 0 ? QStringLiteral("-1") : QStringLiteral("1"),
                         coalesced(s.amount));
        QString branch =
            QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), s.from);
        if (!pairValues.isEmpty()) {
            QStringList where;
            for (int i = 0; i < l.pair.size(); ++i) {
                if (pairValues[i].isNull()) {
                    where << s.pair[i] + QStringLiteral(" IS NULL");
                } else {
                    where << s.pair[i] + QStringLiteral(" = ?");
                    q.params << pairValues[i];
                }
            }
            branch += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        }
        branches << branch;
    }

    QStringList part;
    for (int i = 0; i < l.pair.size(); ++i)
        part << key(i);
    const QString partition = part.join(QStringLiteral(", "));
    // After: every operation up to and including its moment (the moment's
    // other operations are its peers). Before: the figure after the previous
    // moment, which the first operation of each moment finds one row back and
    // hands to the others of its moment.
    const QString l1 =
        QStringLiteral("SELECT O.*, SUM(O.SIGNED_AMOUNT) OVER (PARTITION BY %1 ORDER BY O.MOMENT)"
                       " AS BAL_AFTER FROM (%2) O")
            .arg(partition, branches.join(QStringLiteral(" UNION ALL ")));
    const QString l2 = QStringLiteral("SELECT L1.*, LAG(L1.BAL_AFTER) OVER (PARTITION BY %1 ORDER "
                                      "BY L1.MOMENT, L1.SRC, L1.ID) AS PREV_AFTER FROM (%2) L1")
                           .arg(partition, l1);
    const QString l3 =
        QStringLiteral("SELECT L2.*, FIRST_VALUE(L2.PREV_AFTER) OVER (PARTITION BY %1, L2.MOMENT "
                       "ORDER BY L2.SRC, L2.ID) AS BAL_BEFORE FROM (%2) L2")
            .arg(partition, l2);

    QStringList out;
    out << QStringLiteral("L3.OP_TEXT AS ") + l.operationColumn;
    for (int i = 0; i < l.pair.size(); ++i)
        out << QStringLiteral("L3.%1 AS %2").arg(key(i), l.pair[i]);
    out << QStringLiteral("L3.MOMENT AS ") + l.dateColumn;
    for (int i = 0; i < l.columns.size(); ++i)
        out << QStringLiteral("L3.%1 AS %2").arg(amountAlias(i), l.columns[i].name);
    out << QStringLiteral("L3.SIGNED_AMOUNT AS ") + l.signedAmount
        << QStringLiteral("L3.BAL_BEFORE AS ") + l.before
        << QStringLiteral("L3.BAL_AFTER AS ") + l.after;
    QStringList order = part;
    for (QString& k : order)
        k.prepend(QStringLiteral("L3."));
    order << QStringLiteral("L3.MOMENT") << QStringLiteral("L3.SRC") << QStringLiteral("L3.ID");
    q.sql = QStringLiteral("SELECT %1 FROM (%2) L3 WHERE %3 ORDER BY %4")
                .arg(out.join(QStringLiteral(", ")), l3, shown.where(QStringLiteral("L3.MOMENT")),
                     order.join(QStringLiteral(", ")));
    q.params += shown.params();
    return q;
}

} // namespace dalu::ledger
