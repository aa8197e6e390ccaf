#include "data/Upgrades.h"

#include "data/ConnectionLoss.h"
#include "data/DatabaseCreator.h"
#include "data/DefaultAllocation.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "data/DbError.h"
#include "data/Security.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <functional>
#include <limits>
#include <map>

namespace dalu::upgrades {

Step::Step(QString n, Check p, Work w)
    : name(std::move(n)), present(std::move(p)), work(std::move(w)) {}

Step::Step(QString n, Check p, SimpleWork w)
    : name(std::move(n)), present(std::move(p)),
      work([w = std::move(w)](const QSqlDatabase& db, const Tick&) {
          w(db);
          return true;
      }) {}

namespace {

std::atomic<int> g_batchRows{500};

bool exists(const QSqlDatabase& db, const QString& sql, const QString& name) {
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(name);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

bool hasColumn(const QSqlDatabase& db, const QString& table, const QString& column) {
    return exists(db,
                  QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE"
                                 " RDB$RELATION_NAME = '%1' AND RDB$FIELD_NAME = ?")
                      .arg(table),
                  column);
}
bool hasTable(const QSqlDatabase& db, const QString& table) {
    return exists(
        db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"), table);
}
bool hasConstraint(const QSqlDatabase& db, const QString& name) {
    return exists(
        db,
        QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"),
        name);
}

bool execOne(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    return q.exec(sql);
}

const QStringList& script() {
    static const QStringList all =
        DatabaseCreator::splitStatements(DatabaseCreator::schemaScript());
    return all;
}

// The statements of the schema script that start with `prefix`, and the
// query counting the object each makes (the word at `nameAt`).
struct Part {
    const char* prefix;
    const char* present;
    int nameAt;
};
const Part kIndexTS{"CREATE INDEX IX_TS_",
                    "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", 2};
const Part kProcedureTS{"CREATE PROCEDURE TS_",
                        "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?", 2};
const Part kFunctionTS{"CREATE FUNCTION TS_",
                       "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = ?", 2};
const Part kTriggerTS{"CREATE TRIGGER TS_",
                      "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2};
const Part kTriggerTA{"CREATE TRIGGER TA_ACHAT",
                      "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2};
const Part kNumberIndexes{"CREATE DESCENDING INDEX IX_NUM_",
                          "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", 3};

QString objectName(const QString& statement, int nameAt) {
    return statement.section(QLatin1Char(' '), nameAt, nameAt);
}

// True when every object of `part` is in the database.
bool allPresent(const QSqlDatabase& db, const Part& part) {
    for (const QString& statement : script()) {
        if (!statement.startsWith(QLatin1String(part.prefix))) continue;
        if (!exists(db, QString::fromLatin1(part.present), objectName(statement, part.nameAt)))
            return false;
    }
    return true;
}

// Runs each statement of `part` whose object is missing. False when one is
// refused (tried again at the next connection); `added` becomes true when one
// ran.
bool addMissing(const QSqlDatabase& db, const Part& part, bool* added = nullptr) {
    for (const QString& statement : script()) {
        if (!statement.startsWith(QLatin1String(part.prefix))) continue;
        if (exists(db, QString::fromLatin1(part.present), objectName(statement, part.nameAt)))
            continue;
        if (!execOne(db, statement)) return false;
        if (added) *added = true;
    }
    return true;
}

// --- Fills under way -------------------------------------------------------
// A fill to do is a sequence UPG_<what>, made before the column, table or
// trigger that needs it; its value says how far the fill went (0: nothing yet;
// otherwise the last project filled plus kOffset); it goes once the fill is
// done. A sequence is not undone by a rollback: what it says stays said.

constexpr qint64 kOffset = qint64(1) << 32;

bool marked(const QSqlDatabase& db, const QString& marker) {
    return exists(db,
                  QStringLiteral(
                      "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"),
                  marker);
}
bool mark(const QSqlDatabase& db, const QString& marker) {
    return marked(db, marker) || execOne(db, QStringLiteral("CREATE SEQUENCE ") + marker);
}
bool unmark(const QSqlDatabase& db, const QString& marker) {
    return !marked(db, marker) || execOne(db, QStringLiteral("DROP SEQUENCE ") + marker);
}
qint64 markerValue(const QSqlDatabase& db, const QString& marker) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(marker)) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}
void setMarker(const QSqlDatabase& db, const QString& marker, qint64 value) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT GEN_ID(%1, CAST(? AS BIGINT) - GEN_ID(%1, 0)) FROM RDB$DATABASE")
                  .arg(marker));
    q.addBindValue(value);
    q.exec();
}

// A stored table's row made by another workstation's save while this fill
// made it too: that save has ended, the fill runs again (and counts it).
bool bothMade(const QString& code, const QString& text) {
    if (code != QLatin1String("-803")) return false;
    for (const StoredTable& t : schema::storedTables())
        if (text.contains(QStringLiteral("on table \"%1\"").arg(t.name))) return true;
    return false;
}

// Runs `statements` in one transaction, committed; a hold of another
// workstation (a lock, an update conflict) makes it roll back and run again
// after a short wait, many times: the other saves are short. False when the
// database refuses it otherwise, or still after about half a minute.
using Statement = std::pair<QString, QVariantList>;
bool writeCommitted(const QSqlDatabase& owner, const std::vector<Statement>& statements) {
    QSqlDatabase db = owner;
    for (int again = 0;; ++again) {
        const bool own = db.transaction();
        QSqlError failure;
        {
            // Each distinct statement prepared once (a batch of parts is many
            // rows of one INSERT).
            std::map<QString, QSqlQuery> prepared;
            for (const auto& [sql, params] : statements) {
                auto it = prepared.find(sql);
                if (it == prepared.end()) {
                    it = prepared.emplace(sql, QSqlQuery(db)).first;
                    if (!it->second.prepare(sql)) {
                        failure = it->second.lastError();
                        break;
                    }
                }
                QSqlQuery& q = it->second;
                for (int i = 0; i < params.size(); ++i)
                    q.bindValue(i, params[i]);
                if (!q.exec()) {
                    failure = q.lastError();
                    break;
                }
            }
        }
        if (!failure.isValid() && (!own || db.commit())) return true;
        if (!failure.isValid()) failure = db.lastError();
        if (own) db.rollback();
        const QString code = failure.nativeErrorCode();
        const QString text = failure.text();
        if (connection::isLoss(code, text) || !(Record::isHold(code, text) || bothMade(code, text)) ||
            again >= 60)
            return false;
        const int wait = 50 << qMin(again, 3);
        QThread::msleep(ulong(wait + QRandomGenerator::global()->bounded(wait + 1)));
    }
}

// A fill of figures kept per row of a table whose key starts with
// NUM_PROJET: `sql` writes the rows of the projects between its two
// parameters, and the table's own trigger computes them.
struct Fill {
    QString marker;
    QString table;
    QStringList columns;
    QString sql;
    QString name;
};

QString figureFill(const char* column) {
    for (const StoredFigure& f : schema::storedFigures())
        if (f.column == QLatin1String(column)) return f.fill;
    return {};
}

const QString kProjects = QStringLiteral(" WHERE NUM_PROJET BETWEEN ? AND ?");

const std::vector<Fill>& fills() {
    static const std::vector<Fill> all{
        // No trigger of the statement computes its own amount: the fill does.
        {QStringLiteral("UPG_HT_SITUATION"), QStringLiteral("PROJET_CONTRAT_SITUATION"),
         {QStringLiteral("HT_SITUATION")},
         figureFill("HT_SITUATION") + kProjects,
         QStringLiteral("Montants des situations")},
        // TS_BLOC_TRAVAUX_QTE computes both quantities of every row written:
        // one write fills both.
        {QStringLiteral("UPG_BLOC_TRAVAUX_QTE"), QStringLiteral("PROJET_CONTRAT_BLOC_TRAVAUX"),
         {QStringLiteral("REALISER"), QStringLiteral("QTE_SITUATION")},
         figureFill("REALISER") + kProjects,
         QStringLiteral("Quantités réalisées et facturées des travaux")},
        // TS_CONTRAT_FIGURES computes each figure found empty.
        {QStringLiteral("UPG_CONTRAT_FIGURES"), QStringLiteral("PROJET_CONTRAT"),
         {QStringLiteral("HT_MARCHE"), QStringLiteral("PAIEMENT_VALIDE")},
         QStringLiteral("UPDATE PROJET_CONTRAT SET HT_MARCHE = NULL, PAIEMENT_VALIDE = NULL"
                        " WHERE NUM_PROJET BETWEEN ? AND ?"),
         QStringLiteral("Montants et paiements des contrats")},
        // TS_PROJET_FRAIS likewise.
        {QStringLiteral("UPG_PROJET_FRAIS"), QStringLiteral("PROJET"),
         {QStringLiteral("MONTANT_FRAIS")},
         figureFill("MONTANT_FRAIS") + kProjects,
         QStringLiteral("Frais des projets")},
    };
    return all;
}

QString tableMarker(const StoredTable& t) {
    return QStringLiteral("UPG_") + t.name;
}

// Fills the rows of `fill` project by project, in batches of about
// batchRows() rows, each committed and then written in the marker; from where
// the marker says when an earlier run was interrupted.
bool fillByProject(const QSqlDatabase& db, const Fill& fill, const Tick& tick) {
    if (!marked(db, fill.marker)) return true;
    const qint64 at = markerValue(db, fill.marker);
    const qint64 doneUpTo = at > 0 ? at - kOffset : std::numeric_limits<qint64>::min();
    RowSet groups;
    try {
        groups = RowSet::fetch(
            db, QStringLiteral("SELECT NUM_PROJET, COUNT(*) FROM %1 GROUP BY NUM_PROJET "
                               "ORDER BY NUM_PROJET")
                    .arg(fill.table));
    } catch (const std::exception&) {
        return false;
    }
    qint64 total = 0, done = 0;
    int first = groups.rowCount();
    for (int r = 0; r < groups.rowCount(); ++r) {
        const qint64 n = groups.value(r, 1).toLongLong();
        total += n;
        if (groups.value(r, 0).toLongLong() <= doneUpTo)
            done += n;
        else if (first == groups.rowCount())
            first = r;
    }
    if (tick) tick(done, total);
    const qint64 batch = qMax(1, batchRows());
    for (int i = first; i < groups.rowCount();) {
        qint64 rows = 0;
        int j = i;
        while (j < groups.rowCount() &&
               (rows == 0 || rows + groups.value(j, 1).toLongLong() <= batch))
            rows += groups.value(j++, 1).toLongLong();
        const qint64 lo = groups.value(i, 0).toLongLong(), hi = groups.value(j - 1, 0).toLongLong();
        if (!writeCommitted(db, {{fill.sql, {lo, hi}}})) return false;
        setMarker(db, fill.marker, hi + kOffset);
        done += rows;
        if (tick) tick(done, total);
        i = j;
    }
    return unmark(db, fill.marker);
}

// A stored table filled again by ranges of its first key (a worker, a
// project): each branch of its fill reads the rows of that range from its
// source, and the range's stored rows are written again, committed; the
// saves of other workstations meanwhile recompute their own pair whole, so
// whichever comes last is right. The tables without ranges below are filled
// whole in one transaction.
struct TableRanges {
    const char* table;
    const char* key;               // the stored table's first key column
    std::vector<const char*> from; // the source column, per branch of the fill
    const char* bounds;            // the values the ranges start at, in order
    bool text;                     // an empty member is kept as '' (else -1)
};
const TableRanges kTableRanges[] = {
    {"SOLDE_OUVRIER_PROJET", "OUVRIER", {"OUVRIER", "M.OUVRIER", "OUVRIER", "OUVRIER"},
     "SELECT OUVRIER FROM OUVRIER WHERE OUVRIER > '' ORDER BY 1", true},
    {"SOLDE_FOURNISSEUR_PROJET", "NUM_PROJET", {"NUM_PROJET", "NUM_PROJET"},
     "SELECT NUM_PROJET FROM PROJET WHERE NUM_PROJET <> -1 ORDER BY 1", false},
};

// The condition on `col` for the range [lo, hi) (an open end when null), or
// for the empty members when `empty`.
QString rangeCondition(const QString& col, const QVariant& lo, const QVariant& hi, bool empty,
                       bool text, QVariantList* params) {
    if (empty)
        return text ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col)
                    : QStringLiteral("(%1 IS NULL OR %1 = -1)").arg(col);
    QStringList parts;
    if (lo.isNull())
        parts << (text ? QStringLiteral("%1 > ''").arg(col) : QStringLiteral("%1 <> -1").arg(col));
    else {
        parts << QStringLiteral("%1 >= ?").arg(col);
        *params << lo;
    }
    if (!hi.isNull()) {
        parts << QStringLiteral("%1 < ?").arg(col);
        *params << hi;
    }
    return parts.join(QStringLiteral(" AND "));
}

// The fill's INSERT with each branch of its union kept to the range.
Statement rangedInsert(const QString& insert, const TableRanges& r, const QVariant& lo,
                       const QVariant& hi, bool empty) {
    QStringList branches = insert.split(QStringLiteral(" UNION ALL "));
    QVariantList params;
    for (int i = 0; i < branches.size() && i < int(r.from.size()); ++i) {
        QString& b = branches[i];
        const int group = b.indexOf(QStringLiteral(" GROUP BY"));
        const QString cond = rangeCondition(QString::fromLatin1(r.from[size_t(i)]), lo, hi, empty,
                                            r.text, &params);
        const int open = b.lastIndexOf(QStringLiteral("SELECT "), group);
        const bool where = b.mid(open, group - open).contains(QStringLiteral(" WHERE "));
        b.insert(group, (where ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + cond);
    }
    return {branches.join(QStringLiteral(" UNION ALL ")), params};
}

bool fillByRanges(const QSqlDatabase& db, const StoredTable& t, const TableRanges& r,
                  const Tick& tick) {
    RowSet bounds;
    try {
        bounds = RowSet::fetch(db, QString::fromLatin1(r.bounds));
    } catch (const std::exception&) {
        return false;
    }
    // Ranges of about batchRows() / 20 values: a worker or a project brings
    // many rows of each source.
    const int per = qMax(1, batchRows() / 20);
    struct Range {
        QVariant lo, hi;
        bool empty;
    };
    std::vector<Range> ranges{{QVariant(), QVariant(), true}};
    QVariant lo;
    for (int i = per; i < bounds.rowCount(); i += per) {
        ranges.push_back({lo, bounds.value(i, 0), false});
        lo = bounds.value(i, 0);
    }
    ranges.push_back({lo, QVariant(), false});
    qint64 done = 0;
    if (tick) tick(0, qint64(ranges.size()));
    const QString key = QString::fromLatin1(r.key);
    for (const Range& range : ranges) {
        QVariantList params;
        const QString cond = range.empty
                                 ? (r.text ? QStringLiteral("%1 = ''") : QStringLiteral("%1 = -1")).arg(key)
                                 : rangeCondition(key, range.lo, range.hi, false, r.text, &params);
        const std::vector<Statement> batch{
            {QStringLiteral("DELETE FROM %1 WHERE %2").arg(t.name, cond), params},
            rangedInsert(t.fill.last(), r, range.lo, range.hi, range.empty)};
        if (!writeCommitted(db, batch)) return false;
        if (tick) tick(++done, qint64(ranges.size()));
    }
    return true;
}

bool fillTable(const QSqlDatabase& db, const StoredTable& t, const Tick& tick) {
    const QString marker = tableMarker(t);
    if (!marked(db, marker)) return true;
    for (const TableRanges& r : kTableRanges)
        if (t.name == QLatin1String(r.table))
            return fillByRanges(db, t, r, tick) && unmark(db, marker);
    if (tick) tick(0, 1);
    std::vector<Statement> whole;
    for (const QString& sql : t.fill)
        whole.push_back({sql, {}});
    if (!writeCommitted(db, whole)) return false;
    if (tick) tick(1, 1);
    return unmark(db, marker);
}

// --- The stored figures: their columns, tables, procedures and triggers ------

bool storedStructurePresent(const QSqlDatabase& db) {
    for (const StoredFigure& f : schema::storedFigures())
        if (!hasColumn(db, f.table, f.column)) return false;
    for (const StoredTable& t : schema::storedTables())
        if (!hasTable(db, t.name)) return false;
    return allPresent(db, kIndexTS) && allPresent(db, kFunctionTS) &&
           allPresent(db, kProcedureTS) && allPresent(db, kTriggerTS);
}

// A database made before a stored figure was kept (a statement's amount
// before tax, a works row's quantities, a contract's amount and confirmed
// payments) gets its column, the triggers that keep it (their text is the
// one of a new database); likewise the stored tables (balances per pair, per
// account), their indexes and procedures. Each part is added only when
// missing; a part another workstation's use refuses now is added at a later
// connection. The figures of the rows already there are the fills' work
// (the steps after this one), marked to do before anything is added.
bool addStoredStructure(const QSqlDatabase& db, const Tick&) {
    QStringList markers;
    for (const Fill& fill : fills())
        for (const QString& c : fill.columns)
            if (!hasColumn(db, fill.table, c) && !markers.contains(fill.marker))
                markers << fill.marker;
    for (const StoredTable& t : schema::storedTables())
        if (!hasTable(db, t.name)) markers << tableMarker(t);
    // A trigger missing without its column or table (a database stripped of
    // the trigger only): every figure is computed again, to be sure.
    if (markers.isEmpty() && !allPresent(db, kTriggerTS)) {
        for (const Fill& fill : fills())
            markers << fill.marker;
        for (const StoredTable& t : schema::storedTables())
            markers << tableMarker(t);
    }
    for (const QString& m : markers)
        if (!mark(db, m)) return false;

    for (const StoredFigure& f : schema::storedFigures()) {
        if (hasColumn(db, f.table, f.column)) continue;
        if (!execOne(db,
                     QStringLiteral("ALTER TABLE %1 ADD %2 DOUBLE PRECISION").arg(f.table, f.column)))
            return false;
    }
    // The stored tables, then the indexes their upkeep reads (IX_TS_...), the
    // procedures, the triggers: each in the order of the script.
    for (const StoredTable& t : schema::storedTables()) {
        if (hasTable(db, t.name)) continue;
        const QString create = QStringLiteral("CREATE TABLE %1 (").arg(t.name);
        for (const QString& statement : script())
            if (statement.startsWith(create) && !execOne(db, statement)) return false;
    }
    return addMissing(db, kIndexTS) && addMissing(db, kFunctionTS) &&
           addMissing(db, kProcedureTS) && addMissing(db, kTriggerTS);
}

// --- Transfers, purchases, numbers, works details ------------------------------

struct Present {
    const char* query; // counts the part when it is there already
    const char* name;
};
// A database made before transfers between accounts: the column pairing
// the two halves, its rule and index, the transfers' own category, and the
// cash account's type as a payment mode.
const Present kTransferParts[] = {
    {"SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
     "'ENCAISSEMENT_DECAISSEMENT' AND RDB$FIELD_NAME = ?",
     "NUM_TRANSFERT"},
    {"SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?",
     "CK_ED_TRANSFERT"},
    {"SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", "IX_ED_TRANSFERT"},
    {"SELECT COUNT(*) FROM CATEGORIE WHERE CATEGORIE = ?", "Transfert entre comptes"},
    {"SELECT COUNT(*) FROM COMPTES WHERE COMPTE1 = 'CAISSE' AND TYPE1 IS DISTINCT FROM ?",
     "CAISSE"},
};
const char* const kTransferWork[] = {
    "ALTER TABLE ENCAISSEMENT_DECAISSEMENT ADD NUM_TRANSFERT INTEGER",
    "ALTER TABLE ENCAISSEMENT_DECAISSEMENT ADD CONSTRAINT CK_ED_TRANSFERT CHECK ("
    " (CATEGORIE IS DISTINCT FROM 'Transfert entre comptes' AND NUM_TRANSFERT IS NULL)"
    " OR (CATEGORIE = 'Transfert entre comptes' AND NUM_TRANSFERT IS NOT NULL"
    " AND ENCAISSEMENT_DECAISSEMENT IN ('Encaissement', 'Decaissement')))",
    "CREATE INDEX IX_ED_TRANSFERT ON ENCAISSEMENT_DECAISSEMENT (NUM_TRANSFERT)",
    "INSERT INTO CATEGORIE (CATEGORIE, ENCAISSEMENT) VALUES ('Transfert entre comptes', 0)",
    "UPDATE COMPTES SET TYPE1 = 'Espèces' WHERE COMPTE1 = 'CAISSE' AND TYPE1 = 'CAISSE'",
};

bool transfersPresent(const QSqlDatabase& db) {
    for (const Present& p : kTransferParts)
        if (!exists(db, QString::fromLatin1(p.query), QString::fromUtf8(p.name))) return false;
    return true;
}
bool addTransfers(const QSqlDatabase& db, const Tick&) {
    for (size_t i = 0; i < std::size(kTransferParts); ++i) {
        const Present& p = kTransferParts[i];
        if (exists(db, QString::fromLatin1(p.query), QString::fromUtf8(p.name))) continue;
        if (!execOne(db, QString::fromUtf8(kTransferWork[i]))) return false;
    }
    return true;
}

const QString kPurchaseMarker = QStringLiteral("UPG_ACHAT_TOTAUX");

bool purchaseTotalsPresent(const QSqlDatabase& db) {
    return hasConstraint(db, QStringLiteral("FK_FSI_FOURNISSEUR")) &&
           allPresent(db, kTriggerTA) && !marked(db, kPurchaseMarker);
}
// A database made before purchases kept their totals with their lines: the
// suppliers named by opening balances without a supplier row get one (so
// that nothing already typed disappears), then the reference from opening
// balances to suppliers, the triggers that keep the totals (their text is
// the one of a new database), and the totals of the purchases it holds,
// recomputed from their lines. Each part only when missing; a part refused
// now (the table in use by another workstation) comes at a later connection.
bool addPurchaseTotals(const QSqlDatabase& db, const Tick& tick) {
    if (!hasConstraint(db, QStringLiteral("FK_FSI_FOURNISSEUR"))) {
        if (!execOne(db, QStringLiteral(
                             "INSERT INTO FOURNISSEUR (FOURNISSEUR) SELECT DISTINCT S.FOURNISSEUR "
                             "FROM FOURNISSEUR_SOLDE_INITIAL S WHERE NOT EXISTS (SELECT 1 FROM "
                             "FOURNISSEUR F WHERE F.FOURNISSEUR = S.FOURNISSEUR)")))
            return false;
        if (!execOne(db, QStringLiteral(
                             "ALTER TABLE FOURNISSEUR_SOLDE_INITIAL ADD CONSTRAINT "
                             "FK_FSI_FOURNISSEUR FOREIGN KEY (FOURNISSEUR) REFERENCES "
                             "FOURNISSEUR (FOURNISSEUR)")))
            return false;
    }
    if (!allPresent(db, kTriggerTA) && !mark(db, kPurchaseMarker)) return false;
    if (!addMissing(db, kTriggerTA)) return false;
    if (!marked(db, kPurchaseMarker)) return true;
    if (tick) tick(0, 1);
    // The header's trigger computes every total from the stored lines.
    if (!writeCommitted(db, {{QStringLiteral("UPDATE ACHAT_LIG SET MONTANT = COALESCE(QTE, 0) * "
                                             "COALESCE(PRIX_ACHAT, 0) WHERE MONTANT IS DISTINCT "
                                             "FROM COALESCE(QTE, 0) * COALESCE(PRIX_ACHAT, 0)"),
                              {}},
                             {QStringLiteral("UPDATE ACHAT SET TOTAL = TOTAL"), {}}}))
        return false;
    if (tick) tick(1, 1);
    return unmark(db, kPurchaseMarker);
}

// A database made before the works details followed their works item: the
// details of items deleted meanwhile go (they would come back with a new
// item of the same name), then the reference that carries them along.
bool addWorksDetailsReference(const QSqlDatabase& db, const Tick&) {
    if (!execOne(db, QStringLiteral("DELETE FROM TRAVAUX_DETAIL D WHERE NOT EXISTS "
                                    "(SELECT 1 FROM TRAVAUX T WHERE T.TRAVAUX = D.TRAVAUX)")))
        return false;
    return execOne(db, QStringLiteral("ALTER TABLE TRAVAUX_DETAIL ADD CONSTRAINT "
                                      "FK_TRAVAUX_DETAIL_TRAVAUX FOREIGN KEY (TRAVAUX) REFERENCES "
                                      "TRAVAUX (TRAVAUX) ON DELETE CASCADE ON UPDATE CASCADE"));
}

// A database made before statements were issued: the tables of the issued
// records, their refusals, and the triggers that keep an issued statement as
// it was (their text is the one of a new database).
const Part kIssuedParts[] = {
    {"CREATE TABLE SITUATION_EMISE",
     "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", 2},
    {"CREATE EXCEPTION E_SITUATION_",
     "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?", 2},
    {"CREATE TRIGGER EV_SITUATION_EMISE",
     "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
    {"CREATE TRIGGER SE_", "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
};

// The parts of the retention released and the final account, in order.
const Part kClosingParts[] = {
    {"CREATE TABLE RESTITUTION_RETENUE",
     "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", 2},
    {"CREATE TABLE DECOMPTE_DEFINITIF",
     "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", 2},
    {"CREATE EXCEPTION E_RESTITUTION_RETENUE",
     "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?", 2},
    {"CREATE EXCEPTION E_DECOMPTE_DEFINITIF",
     "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?", 2},
    {"CREATE TRIGGER EV_RESTITUTION_RETENUE",
     "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
    {"CREATE TRIGGER EV_DECOMPTE_DEFINITIF",
     "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
    {"CREATE TRIGGER RD_", "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
};

// A database made before contracts carried an advance: its columns.
const struct {
    const char* column;
    const char* type;
} kAdvanceColumns[] = {{"AVANCE", "DOUBLE PRECISION"},
                       {"DATE_AVANCE", "DATE"},
                       {"TAUX_AVANCE", "DOUBLE PRECISION"},
                       {"AVANCE_DEBUT", "INTEGER"},
                       {"AVANCE_FIN", "INTEGER"}};

// A part that makes tables: the users' rights must reach them.
bool isTable(const Part& part) {
    return QLatin1String(part.prefix).startsWith(QLatin1String("CREATE TABLE "));
}

// The users' rights given again, so that they reach tables added since.
void giveRightsAgain(const QSqlDatabase& db) {
    const RowSet users =
        RowSet::fetch(db, QStringLiteral("SELECT UTILISATEUR FROM UTILISATEUR WHERE ACTIF = 1"));
    for (int r = 0; r < users.rowCount(); ++r) {
        try {
            security::applyRights(db, users.value(r, 0).toString());
        } catch (const DbError&) {
            // A user the server does not know: his rights come at his creation.
        }
    }
}

// A database made before amendments: their tables (in the script's order),
// index, refusal, events and triggers.
const Part kAvenantParts[] = {
    {"CREATE TABLE AVENANT", "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", 2},
    {"CREATE INDEX IX_AVENANT_", "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", 2},
    {"CREATE EXCEPTION E_AVENANT",
     "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?", 2},
    {"CREATE TRIGGER EV_AVENANT", "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
    {"CREATE TRIGGER AV_", "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
};

// --- The direction of a cash movement -------------------------------------

const QString kDirection = QStringLiteral("TS_SENS_MOUVEMENT");
const QString kAccountDay = QStringLiteral("TS_SOLDE_COMPTE_JOUR");

bool directionGranted(const QSqlDatabase& db) {
    return exists(db,
                  QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = "
                                 "'PUBLIC' AND RDB$PRIVILEGE = 'X' AND RDB$RELATION_NAME = ?"),
                  kDirection);
}
// The account balances' procedure is absent (the stored figures come later)
// or reads the function.
bool accountDayFollows(const QSqlDatabase& db) {
    return !exists(db, QString::fromLatin1(kProcedureTS.present), kAccountDay) ||
           exists(db,
                  QStringLiteral("SELECT COUNT(*) FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_NAME "
                                 "= '%1' AND RDB$DEPENDED_ON_NAME = ?")
                      .arg(kAccountDay),
                  kDirection);
}
bool directionPresent(const QSqlDatabase& db) {
    return allPresent(db, kFunctionTS) && directionGranted(db) && accountDayFollows(db);
}
bool addDirection(const QSqlDatabase& db, const Tick&) {
    if (!addMissing(db, kFunctionTS)) return false;
    if (!directionGranted(db) &&
        !execOne(db, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO PUBLIC").arg(kDirection)))
        return false;
    if (accountDayFollows(db)) return true;
    const QString create = QStringLiteral("CREATE PROCEDURE %1 ").arg(kAccountDay);
    for (const QString& statement : script())
        if (statement.startsWith(create) &&
            !execOne(db, QStringLiteral("ALTER") + statement.mid(6)))
            return false;
    return true;
}

// Runs the statements of the schema script that start with one of `prefixes`
// (a table, its index, its event), committed; then the users' rights are
// given again, so they reach the new table.
bool addTable(const QSqlDatabase& db, const std::vector<const char*>& prefixes) {
    QSqlDatabase conn = db;
    const bool own = conn.transaction();
    try {
        for (const char* prefix : prefixes)
            for (const QString& statement : script()) {
                if (!statement.startsWith(QLatin1String(prefix))) continue;
                exec(conn, statement);
            }
        if (own && !conn.commit()) throw DbError(conn.lastError());
    } catch (const DbError&) {
        conn.rollback();
        return false;
    }
    giveRightsAgain(db);
    return true;
}

// The payments already there allocated by the default rule, in batches of
// the payments of about batchRows() projects' (or suppliers') rows, each
// committed. A payment that has parts is left as it is, so an interrupted
// run goes on where it stopped at the next connection (the marker says the
// work is not done).
struct AllocationFill {
    QString marker;
    QString table;
    std::vector<const char*> prefixes;
    const char* groups; // the key of the batches and its payments' count, in order
    std::vector<allocation::Statement> (*parts)(const QSqlDatabase&, const QVariant&,
                                                const QVariant&);
};
const AllocationFill kClientFill{
    QStringLiteral("UPG_PAIEMENT_SITUATION"), QStringLiteral("PAIEMENT_SITUATION"),
    {"CREATE TABLE PAIEMENT_SITUATION ", "CREATE TRIGGER EV_PAIEMENT_SITUATION "},
    "SELECT NUM_PROJET, COUNT(*) FROM PROJET_CONTRAT_PAIEMENT GROUP BY 1 ORDER BY 1",
    allocation::existingClientParts};
const AllocationFill kSupplierFill{
    QStringLiteral("UPG_ACHAT_AFFECTATION"), QStringLiteral("ACHAT_AFFECTATION"),
    {"CREATE TABLE ACHAT_AFFECTATION ", "CREATE INDEX IX_AA_", "CREATE TRIGGER EV_ACHAT_AFFECTATION "},
    "SELECT FOURNISSEUR, COUNT(*) FROM ACHAT WHERE FOURNISSEUR IS NOT NULL GROUP BY 1 ORDER BY 1",
    allocation::existingSupplierParts};

bool allocationPresent(const QSqlDatabase& db, const AllocationFill& f) {
    return hasTable(db, f.table) && !marked(db, f.marker);
}

bool allocateExisting(const QSqlDatabase& db, const AllocationFill& f, const Tick& tick) {
    if (!hasTable(db, f.table) && !(mark(db, f.marker) && addTable(db, f.prefixes))) return false;
    if (!marked(db, f.marker)) return true;
    try {
        const RowSet groups = RowSet::fetch(db, QString::fromLatin1(f.groups));
        qint64 total = 0, done = 0;
        for (int r = 0; r < groups.rowCount(); ++r)
            total += groups.value(r, 1).toLongLong();
        if (tick) tick(0, total);
        const qint64 batch = qMax(1, batchRows());
        for (int i = 0; i < groups.rowCount();) {
            qint64 rows = 0;
            int j = i;
            while (j < groups.rowCount() &&
                   (rows == 0 || rows + groups.value(j, 1).toLongLong() <= batch))
                rows += groups.value(j++, 1).toLongLong();
            const std::vector<allocation::Statement> parts =
                f.parts(db, groups.value(i, 0), groups.value(j - 1, 0));
            if (!parts.empty() && !writeCommitted(db, parts)) return false;
            done += rows;
            if (tick) tick(done, total);
            i = j;
        }
    } catch (const DbError&) {
        return false;
    }
    return unmark(db, f.marker);
}

std::vector<Step> build() {
    std::vector<Step> all;
    all.emplace_back(
        QStringLiteral("Unité des travaux"),
        [](const QSqlDatabase& db) {
            return hasColumn(db, QStringLiteral("TRAVAUX"), QStringLiteral("UNITE1"));
        },
        [](const QSqlDatabase& db, const Tick&) {
            return execOne(db, QStringLiteral("ALTER TABLE TRAVAUX ADD UNITE1 VARCHAR(50) "
                                              "CHARACTER SET UTF8 COLLATE UTF8"));
        });
    // A database made before the movements' direction was one function: the
    // function (before the stored balances that use it), the right to read
    // it, and the account balances' procedure again with the script's text.
    all.emplace_back(QStringLiteral("Sens des mouvements de caisse"), directionPresent,
                     addDirection);
    all.emplace_back(QStringLiteral("Montants gardés par la base : colonnes et déclencheurs"),
                     storedStructurePresent, addStoredStructure);
    // A fill is there when its columns are and no mark says it is to do.
    for (const Fill& fill : fills())
        all.emplace_back(
            fill.name,
            [&fill](const QSqlDatabase& db) {
                for (const QString& c : fill.columns)
                    if (!hasColumn(db, fill.table, c)) return false;
                return !marked(db, fill.marker);
            },
            [&fill](const QSqlDatabase& db, const Tick& tick) {
                return fillByProject(db, fill, tick);
            });
    for (const StoredTable& t : schema::storedTables())
        all.emplace_back(
            QStringLiteral("Soldes gardés par la base (%1)").arg(t.name),
            [&t](const QSqlDatabase& db) { return hasTable(db, t.name) && !marked(db, tableMarker(t)); },
            [&t](const QSqlDatabase& db, const Tick& tick) { return fillTable(db, t, tick); });
    all.emplace_back(QStringLiteral("Transferts entre comptes"), transfersPresent, addTransfers);
    all.emplace_back(QStringLiteral("Totaux des achats"), purchaseTotalsPresent, addPurchaseTotals);
    // A database made before the descending indexes of the numbered columns
    // (IX_NUM_...): each missing one is added (a second or so on a large table).
    all.emplace_back(
        QStringLiteral("Index des numéros"),
        [](const QSqlDatabase& db) { return allPresent(db, kNumberIndexes); },
        [](const QSqlDatabase& db, const Tick&) { return addMissing(db, kNumberIndexes); });
    all.emplace_back(
        QStringLiteral("Détails des travaux"),
        [](const QSqlDatabase& db) {
            return hasConstraint(db, QStringLiteral("FK_TRAVAUX_DETAIL_TRAVAUX"));
        },
        addWorksDetailsReference);
    all.emplace_back(
        QStringLiteral("Situations émises"),
        [](const QSqlDatabase& db) {
            for (const Part& part : kIssuedParts)
                if (!allPresent(db, part)) return false;
            return true;
        },
        [](const QSqlDatabase& db, const Tick&) {
            for (const Part& part : kIssuedParts)
                if (!addMissing(db, part)) return false;
            return true;
        });
    all.emplace_back(
        QStringLiteral("Avance des contrats"),
        [](const QSqlDatabase& db) {
            for (const auto& c : kAdvanceColumns)
                if (!hasColumn(db, QStringLiteral("PROJET_CONTRAT"), QLatin1String(c.column)))
                    return false;
            return true;
        },
        [](const QSqlDatabase& db, const Tick&) {
            for (const auto& c : kAdvanceColumns)
                if (!hasColumn(db, QStringLiteral("PROJET_CONTRAT"), QLatin1String(c.column)) &&
                    !execOne(db, QStringLiteral("ALTER TABLE PROJET_CONTRAT ADD %1 %2")
                                     .arg(QLatin1String(c.column), QLatin1String(c.type))))
                    return false;
            return true;
        });
    // A database made before payments were tied to what they pay: the table
    // of the parts, and every payment allocated by the default rule (oldest
    // first); the same for the payments to suppliers and their documents.
    for (const AllocationFill* f : {&kClientFill, &kSupplierFill})
        all.emplace_back(
            f == &kClientFill ? QStringLiteral("Paiements des clients affectés aux situations")
                              : QStringLiteral("Paiements des fournisseurs affectés aux bons"),
            [f](const QSqlDatabase& db) { return allocationPresent(db, *f); },
            [f](const QSqlDatabase& db, const Tick& tick) { return allocateExisting(db, *f, tick); });
    // A database made before the retention was given back and contracts
    // closed by a final account: both tables, their refusals and triggers,
    // each committed before the next reads it.
    all.emplace_back(
        QStringLiteral("Restitution de la retenue et décompte définitif"),
        [](const QSqlDatabase& db) {
            for (const Part& part : kClosingParts)
                if (!allPresent(db, part)) return false;
            return true;
        },
        [](const QSqlDatabase& db, const Tick&) {
            for (const Part& part : kClosingParts)
                if (!addMissing(db, part)) return false;
            return true;
        });
    // A database made before amendments: their tables, their refusal, their
    // events and the triggers that carry their changes to the works rows.
    all.emplace_back(
        QStringLiteral("Avenants des contrats"),
        [](const QSqlDatabase& db) {
            for (const Part& part : kAvenantParts)
                if (!allPresent(db, part)) return false;
            return true;
        },
        [](const QSqlDatabase& db, const Tick&) {
            bool tables = false;
            for (const Part& part : kAvenantParts)
                if (!addMissing(db, part, isTable(part) ? &tables : nullptr))
                    return false;
            if (tables) giveRightsAgain(db);
            return true;
        });
    // Users, their rights and the journal: kept in step at every connection
    // of the owner (the grants of triggers and procedures added above).
    all.emplace_back(QStringLiteral("Utilisateurs, droits et journal"), Step::Check(),
                     Step::SimpleWork(security::upgradeSchema));
    return all;
}

} // namespace

const std::vector<Step>& steps() {
    static const std::vector<Step> all = build();
    return all;
}

std::vector<const Step*> pending(const QSqlDatabase& owner) {
    std::vector<const Step*> out;
    for (const Step& s : steps())
        if (s.present && !s.present(owner)) out.push_back(&s);
    return out;
}

void run(const QSqlDatabase& owner, const Report& report) {
    // Each check is asked when its step comes: an earlier step may give a
    // later one its work (the figures to fill once their columns are added).
    const std::vector<Step>& all = steps();
    const auto toDo = [&](size_t i) { return !all[i].present || !all[i].present(owner); };
    Progress p;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!toDo(i)) continue;
        ++p.step;
        p.steps = p.step;
        if (report) // how many are left, said only to whom listens
            for (size_t j = i + 1; j < all.size(); ++j)
                p.steps += toDo(j) ? 1 : 0;
        p.name = all[i].name;
        p.done = p.total = 0;
        if (report) report(p);
        const Tick tick = [&](qint64 done, qint64 total) {
            p.done = done;
            p.total = total;
            if (report) report(p);
        };
        all[i].work(owner, tick); // a part refused now comes at a later connection
    }
}

int batchRows() {
    return g_batchRows.load();
}

void setBatchRows(int rows) {
    g_batchRows.store(qMax(1, rows));
}

} // namespace dalu::upgrades
