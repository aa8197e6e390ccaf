/*
 * Writes SQL text and its parameters from a Ledger description; nothing is run here. balances()
 * sums each source per pair, then adds those sums up, or reads the stored table if there is one
 * and no period is given. statement() keeps single operations, computes running balances with
 * window functions and filters by period last. Queries over the sources use neutral aliases (K0,
 * A0) inside, and the outermost SELECT gives the ledger's names back. Parameters are positional,
 * so each value must be appended in the order its ? appears in the text.
 */
#include "data/Ledger.h"

#include <QHash>

#include <stdexcept>

namespace dalu::ledger {

namespace {

// A bare 0 would be an integer; the cast keeps an amount column a double in the UNION branches
// that have nothing to put in it.
const QString kDouble = QStringLiteral("CAST(0 AS DOUBLE PRECISION)");

// Sources name their pair columns differently; numbered aliases let the outer query address them
// alike.
QString key(int i) {
    return QStringLiteral("K%1").arg(i);
}

QString amountAlias(int i) {
    return QStringLiteral("A%1").arg(i);
}

// Throws instead of returning -1, so callers can index with the result directly, and check() can
// call it just for the exception.
int columnIndex(const Ledger& l, const QString& name) {
    for (int i = 0; i < l.columns.size(); ++i)
        if (l.columns[i].name == name) return i;
    throw std::invalid_argument(("no ledger column " + name).toStdString());
}

// Must run before any SQL is built: the loops further down index each source's pair by the
// ledger's pair size without testing again.
void check(const Ledger& l) {
    if (l.pair.isEmpty() || l.columns.isEmpty() || l.sources.isEmpty())
        throw std::invalid_argument("incomplete ledger");
    for (const Source& s : l.sources) {
        if (s.pair.size() != l.pair.size()) throw std::invalid_argument("pair of a source");
        columnIndex(l, s.column);
        for (const auto& [amount, column] : s.alsoAmounts)
            columnIndex(l, column);
    }
}

QString coalesced(const QString& amount) {
    return QStringLiteral("COALESCE(%1, %2)").arg(amount, kDouble);
}

// Signs +1, +1, -1 over sums a, b, c give "(a + b - c)". A leading plus is left out, a leading
// minus kept.
QString balanceOf(const Ledger& l, const QStringList& sums) {
    QStringList balance;
    for (int i = 0; i < l.columns.size(); ++i)
        balance << (balance.isEmpty()
                        ? (l.columns[i].sign < 0 ? QStringLiteral("-") : QString())
                        : (l.columns[i].sign < 0 ? QStringLiteral(" - ") : QStringLiteral(" + "))) +
                       sums[i];
    return QStringLiteral("(") + balance.join(QString()) + QStringLiteral(")");
}

// The stored table's rows (or their sums over the pair columns the ledger
// leaves out), with the ledger's columns. An empty member comes back null.
// Summed rows come in one branch per combination of empty members, each key
// the bare stored column where it is not empty: a caller joining on a key
// then has its condition on a bare column, which the table's index serves
// (on a placeholder turned null it would sum the whole table for every row).
Query storedBalances(const Ledger& l) {
    const Stored& st = *l.stored;
    // Placeholders are found by the position of their pair column, so both lists must have the
    // same length.
    if (st.emptyAs.size() != st.pair.size()) throw std::invalid_argument("stored pair");
    for (const QString& p : l.pair)
        if (!st.pair.contains(p)) throw std::invalid_argument(("no stored pair " + p).toStdString());
    // With the full pair, each stored row is already one result row and needs no grouping. With
    // part of it, several rows fall together and are summed.
    const bool whole = l.pair.size() == st.pair.size();
    QStringList sums;
    QStringList amounts;
    for (const Column& c : l.columns) {
        // Stored columns X and Y listed for TRAVAIL give "T.X + T.Y", wrapped in SUM() when rows
        // are grouped.
        QStringList parts;
        for (const auto& [column, stored] : st.columns)
            if (column == c.name)
                for (const QString& s : stored)
                    parts << QStringLiteral("T.") + s;
        if (parts.isEmpty())
            throw std::invalid_argument(("no stored column " + c.name).toStdString());
        const QString sum = parts.join(QStringLiteral(" + "));
        sums << (whole ? QStringLiteral("(%1)").arg(sum) : QStringLiteral("SUM(%1)").arg(sum));
        amounts << sums.last() + QStringLiteral(" AS ") + c.name;
    }
    amounts << balanceOf(l, sums) + QStringLiteral(" AS ") + l.balance;
    const auto empty = [&](const QString& p) { return st.emptyAs[st.pair.indexOf(p)]; };
    Query q;
    if (whole) {
        QStringList out;
        for (const QString& p : l.pair)
            out << QStringLiteral("NULLIF(T.%1, %2) AS %1").arg(p, empty(p));
        q.sql = QStringLiteral("SELECT %1 FROM %2 T")
                    .arg((out + amounts).join(QStringLiteral(", ")), st.table);
        return q;
    }
    QStringList branches;
    // Bit i of the mask says that pair column i is empty. Two columns give four branches; mask 2
    // keeps rows whose first member is filled and second empty. No row meets two branches, so
    // UNION ALL counts none twice. A stored NULL would meet neither = nor <>, so empty members
    // must be held as their placeholder.
    for (int mask = 0; mask < (1 << l.pair.size()); ++mask) {
        QStringList out, where, groups;
        for (int i = 0; i < l.pair.size(); ++i) {
            const QString& p = l.pair[i];
            const bool isEmpty = mask & (1 << i);
            // NULLIF of a column with itself is always null but keeps the column's type, so the
            // branches agree.
            out << (isEmpty ? QStringLiteral("NULLIF(T.%1, T.%1) AS %1") : QStringLiteral("T.%1 AS %1"))
                       .arg(p);
            where << QStringLiteral("T.%1 %2 %3").arg(p, isEmpty ? QStringLiteral("=") : QStringLiteral("<>"),
                                                      empty(p));
            groups << QStringLiteral("T.") + p;
        }
        branches << QStringLiteral("SELECT %1 FROM %2 T WHERE %3 GROUP BY %4")
                        .arg((out + amounts).join(QStringLiteral(", ")), st.table,
                             where.join(QStringLiteral(" AND ")), groups.join(QStringLiteral(", ")));
    }
    q.sql = branches.join(QStringLiteral(" UNION ALL "));
    return q;
}

} // namespace

Query balances(const Ledger& l, const std::optional<Period>& period) {
    check(l);
    // The stored sums carry no dates, so a period has to be answered from the sources.
    if (l.stored && !period) return storedBalances(l);
    // The columns some counting source feeds (an opening balance has no
    // column in a period).
    QList<bool> fed(l.columns.size(), false);
    // Found before any branch is written, because all branches of a UNION need the same columns.
    // If SOLDE_INITIAL has only undated sources, a period drops it from the result and from the
    // balance: callers must not expect a fixed set of columns.
    for (const Source& s : l.sources) {
        if (period && s.date.isEmpty()) continue;
        fed[columnIndex(l, s.column)] = true;
        for (const auto& [amount, column] : s.alsoAmounts)
            fed[columnIndex(l, column)] = true;
    }

    Query q;
    QStringList branches;
    for (const Source& s : l.sources) {
        if (period && s.date.isEmpty()) continue;
        QStringList cols;
        for (int i = 0; i < l.pair.size(); ++i)
            cols << s.pair[i] + QStringLiteral(" AS ") + key(i);
        // Amount expression by column index, for the columns this source feeds.
        QHash<int, QString> mine{{columnIndex(l, s.column), s.amount}};
        for (const auto& [amount, column] : s.alsoAmounts)
            mine.insert(columnIndex(l, column), amount);
        for (int i = 0; i < l.columns.size(); ++i) {
            if (!fed[i]) continue;
            // A column fed only by other sources gets a typed NULL here. The outer SUM skips it,
            // and COALESCE gives 0 when no source had an amount for the pair.
            cols << (mine.contains(i) ? QStringLiteral("SUM(%1)").arg(mine.value(i))
                                      : QStringLiteral("CAST(NULL AS DOUBLE PRECISION)")) +
                        QStringLiteral(" AS ") + amountAlias(i);
        }
        // Each source is summed per pair on its own (its indexes serve it),
        // then the sums are added up per pair.
        QString branch =
            QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), s.from);
        if (period) {
            branch += QStringLiteral(" WHERE ") + period->where(s.date);
            // Appended once per dated branch, in branch order, as the condition is repeated in
            // each.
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
        // Repeats the sum expressions, since a select list cannot refer to its own aliases.
        balance << (balance.isEmpty()
                        ? (l.columns[i].sign < 0 ? QStringLiteral("-") : QString())
                        : (l.columns[i].sign < 0 ? QStringLiteral(" - ") : QStringLiteral(" + "))) +
                       sum;
    }
    out << QStringLiteral("(") + balance.join(QString()) + QStringLiteral(") AS ") + l.balance;
    QStringList groups;
    for (int i = 0; i < l.pair.size(); ++i)
        groups << QStringLiteral("U.") + key(i);
    // UNION ALL is needed: plain UNION would merge two sources that have the same pair and equal
    // sums, and lose one. GROUP BY puts nulls together, so pairs with an empty member also add up
    // across sources.
    q.sql = QStringLiteral("SELECT %1 FROM (%2) U GROUP BY %3")
                .arg(out.join(QStringLiteral(", ")), branches.join(QStringLiteral(" UNION ALL ")),
                     groups.join(QStringLiteral(", ")));
    return q;
}

Query statement(const Ledger& l, const QVariantList& pairValues, const Period& shown) {
    check(l);
    for (const Source& s : l.sources)
        if (!s.alsoAmounts.isEmpty()) throw std::invalid_argument("several amounts in a statement");
    if (!pairValues.isEmpty() && pairValues.size() != l.pair.size())
        throw std::invalid_argument("pair values");
    const bool allPairs = pairValues.isEmpty();
    Query q;

    // Every operation of the pair, with its signed amount. One pair's rows
    // carry no pair columns: the windows sort narrow rows.
    QStringList branches;
    for (int si = 0; si < l.sources.size(); ++si) {
        const Source& s = l.sources[si];
        QStringList cols;
        cols << QStringLiteral("CAST(? AS VARCHAR(%1)) AS OP_TEXT").arg(l.operationWidth);
        // Padded or cut to the exact width: "OUVRIER JOURNEE" fills the default 15, a shorter text
        // gets trailing spaces.
        q.params << s.operation.leftJustified(l.operationWidth, QLatin1Char(' '), true);
        if (allPairs)
            for (int i = 0; i < l.pair.size(); ++i)
                cols << s.pair[i] + QStringLiteral(" AS ") + key(i);
        if (s.date.isEmpty()) {
            cols << QStringLiteral("CAST(? AS TIMESTAMP) AS MOMENT");
            // Bound between the operation text and the pair values, as its ? stands between
            // theirs.
            q.params << l.undatedAt;
        } else {
            cols << QStringLiteral("CAST(%1 AS TIMESTAMP) AS MOMENT").arg(s.date);
        }
        // The source's position in the ledger, which orders operations of the same moment before
        // their id does.
        cols << QStringLiteral("%1 AS SRC").arg(si);
        cols << QStringLiteral("CAST(%1 AS INTEGER) AS ID")
                    .arg(s.id.isEmpty() ? QStringLiteral("0") : s.id);
        const int mine = columnIndex(l, s.column);
        for (int i = 0; i < l.columns.size(); ++i)
            cols << (i == mine ? coalesced(s.amount) : kDouble) + QStringLiteral(" AS ") +
                        amountAlias(i);
        // The amount column shows the amount as it is, this one its effect: a payment of 50 under
        // a column of sign -1 gives 50 there and -50 here.
        cols << QStringLiteral("%1 * %2 AS SIGNED_AMOUNT")
                    .arg(l.columns[mine].sign < 0 ? QStringLiteral("-1") : QStringLiteral("1"),
                         coalesced(s.amount));
        QString branch =
            QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), s.from);
        if (!allPairs) {
            QStringList where;
            for (int i = 0; i < l.pair.size(); ++i) {
                // "= NULL" is never true in SQL, so an empty member needs IS NULL, which binds no
                // value.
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
    if (allPairs)
        for (int i = 0; i < l.pair.size(); ++i)
            part << QStringLiteral("O.") + key(i);
    // For one pair this stays empty and the window runs over all the rows, since the branches have
    // already filtered them.
    const QString byPair = part.isEmpty() ? QString()
                                          : QStringLiteral("PARTITION BY ") +
                                                part.join(QStringLiteral(", ")) + QLatin1Char(' ');
    const QString upTo = QStringLiteral("(%1ORDER BY O.MOMENT)").arg(byPair);
    const QString atMoment =
        QStringLiteral("(PARTITION BY %1O.MOMENT)")
            .arg(part.isEmpty() ? QString()
                                : part.join(QStringLiteral(", ")) + QStringLiteral(", "));
    // After: every operation up to and including its moment, the moment's
    // other operations being its peers. Before: the same less the moment's
    // own operations; none before the first moment (no operation came
    // earlier, which the counts tell exactly).
    QStringList cols;
    // Say +100 at moment 1, then +30 and -50 together at moment 2. Both later rows get an after of
    // 80; their own moment sums to -20, so before is 80 - (-20) = 100. At moment 1 both counts are
    // 1, so before is null.
    cols << QStringLiteral("O.*")
         << QStringLiteral("SUM(O.SIGNED_AMOUNT) OVER %1 AS BAL_AFTER").arg(upTo)
         << QStringLiteral("CASE WHEN COUNT(*) OVER %1 = COUNT(*) OVER %2 THEN NULL ELSE "
                           "SUM(O.SIGNED_AMOUNT) OVER %1 - SUM(O.SIGNED_AMOUNT) OVER %2 END "
                           "AS BAL_BEFORE")
                .arg(upTo, atMoment);
    const QString windowed =
        QStringLiteral("SELECT %1 FROM (%2) O")
            .arg(cols.join(QStringLiteral(", ")), branches.join(QStringLiteral(" UNION ALL ")));

    // The period is applied to the balances computed over every operation.
    QStringList out;
    out << QStringLiteral("W.OP_TEXT AS ") + l.operationColumn;
    if (allPairs)
        for (int i = 0; i < l.pair.size(); ++i)
            out << QStringLiteral("W.%1 AS %2").arg(key(i), l.pair[i]);
    out << QStringLiteral("W.MOMENT AS ") + l.dateColumn;
    for (int i = 0; i < l.columns.size(); ++i)
        out << QStringLiteral("W.%1 AS %2").arg(amountAlias(i), l.columns[i].name);
    out << QStringLiteral("W.SIGNED_AMOUNT AS ") + l.signedAmount
        << QStringLiteral("W.BAL_BEFORE AS ") + l.before
        << QStringLiteral("W.BAL_AFTER AS ") + l.after;
    QStringList order;
    if (allPairs)
        for (int i = 0; i < l.pair.size(); ++i)
            order << QStringLiteral("W.") + key(i);
    order << QStringLiteral("W.MOMENT") << QStringLiteral("W.SRC") << QStringLiteral("W.ID");
    // The condition sits outside the windows: put inside, it would remove earlier operations and
    // the balances would start from nothing at the period's first day.
    q.sql = QStringLiteral("SELECT %1 FROM (%2) W WHERE %3 ORDER BY %4")
                .arg(out.join(QStringLiteral(", ")), windowed,
                     shown.where(QStringLiteral("W.MOMENT")), order.join(QStringLiteral(", ")));
    // Last, because the period's condition comes after all the branches in the text.
    q.params += shown.params();
    return q;
}

} // namespace dalu::ledger
