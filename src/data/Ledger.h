#pragma once
// Balances of pairs (a worker on a project, a supplier on a project) that
// several tables move: opening balances, work or purchases, payments. A
// Ledger says which tables add to which amount column and with which sign;
// the server computes everything:
//
// - balances(): one row per pair that has a row in any source, the sum of
//   each amount column (0 where a source has none) and the balance
//   (Σ sign × amount). With a period, only the dated sources count, each
//   restricted to D <= moment < A + 1 day, so a pair is listed only when it
//   moved in the period. Without a period, a ledger the database keeps
//   (`stored`: a table with one row per pair and source sums, kept by
//   triggers) is read from that table instead of its sources.
// - statement(): the operations of one pair (or of every pair) in moment
//   order, each with the balance before its moment and after it. Both running
//   balances run over every operation of the pair whatever the period shown:
//   SUM() OVER (PARTITION BY the pair ORDER BY the moment), in which
//   operations at the same moment are peers and share both balances. The
//   balance before a moment is that sum less the moment's own operations
//   (SUM() OVER (PARTITION BY the pair and the moment)), empty for the
//   first moment. A single window level: each level of derived windows
//   costs Firebird 3 a pass over wide rows.
//
// Source expressions come from the program, never from user input; values
// are bound.
//
//   Ledger l;
//   l.pair = {"OUVRIER", "NUM_PROJET"};
//   l.columns = {{"SOLDE_INITIAL", +1}, {"TRAVAIL", +1}, {"VERSEMENT", -1}};
//   l.sources = {{.from = "OUVRIER_JOURNEE J", .pair = {"J.OUVRIER", "J.NUM_PROJET"},
//                 .amount = "J.TOTAL", .column = "TRAVAIL", .date = "J.DATE_OP",
//                 .operation = "OUVRIER JOURNEE", .id = "J.NUM_OPERATION"}, ...};
//   const ledger::Query q = ledger::balances(l, period);
//   RowSet rows = RowSet::fetch(db, q.sql, q.params);

#include "data/Period.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

namespace dalu::ledger {

struct Column {
    QString name;
    int sign = 1; // in the balance
};

// Rows of one table (with its joins) that add to one amount column.
struct Source {
    QString from;      // "OUVRIER_MITRAGE M LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON ..."
    QStringList pair;  // one expression per pair column, in the ledger's order
    QString amount;    // an empty amount counts 0
    QString column;    // the ledger column it adds to
    QString date;      // the moment; empty: undated (opening balances)
    QString operation; // the statement's OPERATION text
    QString id;        // orders the source's rows among operations of one moment
    // Further amounts of the same rows, each added to its own column by the
    // balances (one pass over the table instead of one per amount); a
    // statement lists one operation per row and amount column anyway, so
    // statement() refuses them.
    QList<std::pair<QString, QString>> alsoAmounts = {}; // {amount, column}
};

// The table the database keeps the ledger's sums in, one row per pair that
// has a row in any source. Its pair columns bear the ledger's pair names; a
// ledger whose pair is a part of them sums the table's rows over the rest.
struct Stored {
    QString table;
    QStringList pair;
    QStringList emptyAs; // per pair column, the literal an empty member is kept as
    // Each ledger column and the stored columns that add up to it.
    QList<std::pair<QString, QStringList>> columns;
};

struct Ledger {
    QStringList pair;
    QList<Column> columns;
    QList<Source> sources;
    QString balance = QStringLiteral("SOLDE");
    // Statement columns: the signed amount of each operation, the balances
    // before and after its moment, and the operation's text, padded to a
    // fixed width.
    QString signedAmount = QStringLiteral("RESTE");
    QString before = QStringLiteral("ANCIEN_SOLDE");
    QString after = QStringLiteral("NOUNEAU_SOLDE");
    QString operationColumn = QStringLiteral("OPERATION");
    QString dateColumn = QStringLiteral("DATE_OP");
    int operationWidth = 15;
    // The moment undated rows take in a statement.
    QDateTime undatedAt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    std::optional<Stored> stored = std::nullopt;
};

struct Query {
    QString sql;
    QVariantList params;
};

// Pair columns, then each amount column, then the balance. No order: the
// caller wraps it (joins for names, ORDER BY). Without a period every source
// counts, at any date.
Query balances(const Ledger& l, const std::optional<Period>& period = std::nullopt);

// The operation column, the pair columns (only for every pair: the caller
// knows its own pair), the date column, each amount column (the
// operation's own amount in its column, 0 in the others), the signed
// amount, the balances before and after. Only the operations whose moment
// lies in `shown` are listed, ordered by pair, moment, source, id.
// `pairValues` empty: every pair; otherwise the pair's values in order (a
// null value matches an empty one).
Query statement(const Ledger& l, const QVariantList& pairValues, const Period& shown);

} // namespace dalu::ledger
