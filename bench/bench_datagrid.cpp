// dalu_bench_datagrid: the grid at 100 000 rows of about ten columns.
//
// Reads the rows with a real query on a real server (a generated 100 000-row
// query by default, or --sql on a seeded database), then measures, best and
// median of several runs:
//   fetch      the bare RowSet::fetch of the query (the floor)
//   open       setRows + first paint of an offscreen grid
//   index      the find index, built when the event loop is next idle
//   first key  the first find keystroke, typed after that
//   cold key   a keystroke typed before the index exists (builds it)
//   key        one more character typed in the find box (narrowing)
//   backspace  one character removed (every row scanned again)
//   footer     recomputation of the count and sums over every row
//   sort, column filter (for reference)
// Targets: a keystroke and a footer well under 100 ms; open within twice the fetch.
//
//   dalu_bench_datagrid [--database PATH] [--server HOST] [--sql QUERY] [--rows N] [--runs N]
// Without --database a temporary empty database is made and dropped.

#include "common/Results.h"
#include "common/Timing.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "platform/AppSettings.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace dalu;

namespace {

QString generatedQuery(int rows) {
    // Integer division rounds down to whole hundreds: 250 gives 2, hence 200 rows. The clamp turns
    // 0 or unreadable text into 100 rows and holds anything above 100 000 at 100 000 rows.
    const int outer = std::clamp(rows / 100, 1, 1000); // recursion stops at 1024
    return QStringLiteral(
               "WITH RECURSIVE A AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL "
               "SELECT I + 1 FROM A WHERE I < %1), "
               "B AS (SELECT 0 AS J FROM RDB$DATABASE UNION ALL SELECT J + 1 FROM B WHERE J < 99) "
               "SELECT A.I * 100 + B.J + 1 AS NUM_ACHAT, "
               "'PROJET ' || MOD(A.I, 37) AS PROJET, "
               "'Fournisseur ' || MOD(A.I * 7 + B.J, 211) AS FOURNISSEUR, "
               "'Produit ' || MOD(B.J * 13 + A.I, 997) AS PRODUIT, "
               "DATEADD(DAY, MOD(A.I * 100 + B.J, 3650), DATE '2015-01-01') AS DATE_ACHAT, "
               "CAST(MOD(B.J, 50) + 1 AS DOUBLE PRECISION) AS QTE, "
               "CAST(MOD(A.I * 31 + B.J * 17, 100000) / 7.0 AS DOUBLE PRECISION) AS PRIX_ACHAT, "
               "CAST((MOD(B.J, 50) + 1) * MOD(A.I * 31 + B.J * 17, 100000) / 7.0 "
               "AS DOUBLE PRECISION) AS MONTANT, "
               "CAST(MOD(A.I, 20) AS DOUBLE PRECISION) AS TAUX, "
               "MOD(A.I + B.J, 2) AS VALIDE "
               "FROM A CROSS JOIN B")
        .arg(outer - 1);
}

// Columns for any query: the kind from the first value that is not null.
QList<GridColumn> columnsFor(const RowSet& rs) {
    QList<GridColumn> cols;
    for (int c = 0; c < rs.columnCount(); ++c) {
        GridColumn col;
        col.field = rs.columns()[c];
        // Looks at no more than the first 200 rows; a column that is null in all of them keeps the
        // default kind of GridColumn.
        for (int r = 0; r < std::min(rs.rowCount(), 200); ++r) {
            const QVariant& v = rs.value(r, c);
            if (v.isNull()) continue;
            // The breaks inside the switch leave only the switch; the one after it ends the search
            // at the first value that is not null. Text falls to the default case and leaves the
            // kind as it was.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                col.kind = ColumnKind::Integer;
                break;
            // A double says nothing of its meaning, so it counts as an amount until the names
            // below correct it.
            case QMetaType::Double:
                col.kind = ColumnKind::Money;
                break;
            case QMetaType::QDate:
                col.kind = ColumnKind::Date;
                break;
            case QMetaType::QDateTime:
                col.kind = ColumnKind::DateTime;
                break;
            default:
                break;
            }
            break;
        }
        // These names override the kind found from the value, and must do so before the footer is
        // chosen: TAUX arrives as a double, and as Percent it gets no sum, while QTE as Double
        // still does. In the generated query the sums are those of QTE, PRIX_ACHAT and MONTANT.
        if (col.field == QLatin1String("TAUX")) col.kind = ColumnKind::Percent;
        if (col.field == QLatin1String("VALIDE")) col.kind = ColumnKind::Check;
        if (col.field == QLatin1String("QTE")) col.kind = ColumnKind::Double;
        if (c == 0)
            col.footer = Footer::Count;
        else if (col.kind == ColumnKind::Money || col.kind == ColumnKind::Double)
            col.footer = Footer::Sum;
        cols << col;
    }
    return cols;
}

// One line of the final table with its samples. Leading spaces in the name indent that line and
// are trimmed before the figure is recorded.
struct Figure {
    QString name;
    std::vector<double> ms;
};

// Takes a copy because the sort would reorder the caller's samples. An even count gives the upper
// of the two middle values: 4, 1, 3, 2 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Runs f once on the calling thread and turns nanoseconds into milliseconds, so 2 500 000 becomes
// 2.5. Work that f only queues is not counted unless f also runs the event loop. An exception from
// f passes through and leaves no sample.
double timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which chooses its platform plugin when constructed. A
    // platform already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The data grid at 100 000 rows."));
    p.addHelpOption();
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Existing database (a seeded one) on the server."), QStringLiteral("path"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Firebird server."),
                                    QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption sql(QStringLiteral("sql"),
                                 QStringLiteral("Query whose rows the grid shows."),
                                 QStringLiteral("query"));
    const QCommandLineOption rowsOpt(QStringLiteral("rows"),
                                     QStringLiteral("Rows of the generated query."),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs per figure."),
                                     QStringLiteral("n"), QStringLiteral("7"));
    p.addOptions({database, server, sql, rowsOpt, runsOpt});
    p.process(app);
    // Unreadable text converts to 0, so the lower bound of 1 keeps at least one fetch, whose rows
    // feed all the grids below.
    const int runs = std::max(1, p.value(runsOpt).toInt());

    ConnectionSettings s;
    s.server = p.value(server);
    s.password = AppSettings::dbaPassword();
    // Decides both the creation and the drop, so a database named with --database is never dropped
    // here.
    bool temporary = false;
    if (p.isSet(database)) {
        s.database = p.value(database);
    } else {
        const QString dir = QDir::tempPath() + QStringLiteral("/dalu-bench");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)); // the server writes as itself
        s.database = dir + QStringLiteral("/grid_") +
                     QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".fdb");
        temporary = true;
    }
    // With --sql, --rows has no effect.
    const QString query = p.isSet(sql) ? p.value(sql) : generatedQuery(p.value(rowsOpt).toInt());

    std::vector<Figure> figures;
    try {
        if (temporary) DatabaseCreator::create(s);
        {
            // Lives in a block of its own, because QSqlDatabase::removeDatabase needs every copy
            // of the connection and every query on it to be gone first.
            QSqlDatabase db = s.connection(QStringLiteral("bench"));
            if (!db.open()) throw DbError(db.lastError());

            // Keeps the result of the last fetch; each grid below gets a copy, so the server is
            // not asked again.
            RowSet rows;
            Figure fetch{QStringLiteral("fetch (floor)"), {}};
            for (int i = 0; i < runs; ++i)
                fetch.ms.push_back(timed([&] { rows = RowSet::fetch(db, query); }));
            figures.push_back(fetch);
            std::printf("%d rows x %d columns\n", rows.rowCount(), rows.columnCount());
            const QList<GridColumn> cols = columnsFor(rows);

            Figure open{QStringLiteral("open (setRows + first paint)"), {}};
            Figure index{QStringLiteral("find index (idle, after the paint)"), {}};
            Figure firstKey{QStringLiteral("first find key"), {}};
            Figure coldKey{QStringLiteral("find key before the index exists"), {}};
            Figure typedKey{QStringLiteral("typed key after a refresh (GUI thread)"), {}};
            Figure typedShown{QStringLiteral("  until its rows are shown"), {}};
            Figure key{QStringLiteral("find key, one more character"), {}};
            Figure back{QStringLiteral("find key, backspace (full rescan)"), {}};
            Figure footer{QStringLiteral("footer recomputation"), {}};
            Figure sort{QStringLiteral("sort by an amount"), {}};
            Figure colFilter{QStringLiteral("column value filter"), {}};
            // Each text extends the one before it, so every key after the first can only narrow
            // the rows found. Ten texts give one first-key sample and nine one-more-character
            // samples per run.
            const QStringList typing{QStringLiteral("p"),         QStringLiteral("pr"),
                                     QStringLiteral("pro"),       QStringLiteral("prod"),
                                     QStringLiteral("produ"),     QStringLiteral("produi"),
                                     QStringLiteral("produit"),   QStringLiteral("produit "),
                                     QStringLiteral("produit 1"), QStringLiteral("produit 12")};
            for (int i = 0; i < runs; ++i) {
                // Copied outside the timed part, then moved into the grid, so that the opening
                // does not pay for the copy and rows stays whole for the next one.
                RowSet copy = rows;
                // A new grid for each run, so that no index, sort or filter is carried over from
                // the run before.
                auto* g = new DataGrid;
                g->setColumns(cols);
                g->setKey({cols.first().field});
                g->resize(1280, 800);
                // grab() renders the widget into a pixmap at once, which puts the first paint
                // inside the measured time even with no visible window.
                open.ms.push_back(timed([&] {
                    g->setRows(std::move(copy));
                    g->show();
                    (void)g->grab();
                }));
                // repaint() paints before it returns, whereas update() would only queue the paint
                // and leave it out of the figure.
                auto type = [&](const QString& text) {
                    return timed([&] {
                        g->setFindText(text);
                        g->view()->viewport()->repaint();
                    });
                };
                // Must stay between the opening and the first key: it lets the event loop do the
                // idle work, so that the key below finds the index built.
                index.ms.push_back(timed([] { QCoreApplication::processEvents(); }));
                firstKey.ms.push_back(type(typing[0]));
                for (int k = 1; k < typing.size(); ++k)
                    key.ms.push_back(type(typing[k]));
                // Two samples per run: one character removed, then a jump back to three letters,
                // which brings back many more rows.
                back.ms.push_back(type(QStringLiteral("produit 1")));
                back.ms.push_back(type(QStringLiteral("pro")));
                // Cleared first so that the footers are computed over all the rows rather than the
                // last find's.
                g->setFindText(QString());
                footer.ms.push_back(timed([&] { g->recomputeFooters(); }));
                // A --sql query may have no MONTANT; the sort then has no sample and is left out
                // of the table.
                const int amount = g->columnIndex(QStringLiteral("MONTANT"));
                if (amount >= 0)
                    sort.ms.push_back(timed([&] { g->sortByColumn(amount, Qt::DescendingOrder); }));
                // The value is taken from the grid itself, outside the timing, so the filter suits
                // whatever query was given.
                if (g->columnCount() > 1) {
                    const QString field = g->column(1).field;
                    const QString one = g->displayText(0, 1);
                    colFilter.ms.push_back(timed([&] { g->setColumnFilter(field, {one}); }));
                }
                g->clearColumnFilters();
                g->clearSort();
                g->setFindText(QString());
                RowSet again = rows;
                // No event may be handled between this and the key below: the idle build of the
                // index would run first, and the key would no longer be a cold one.
                g->setRows(std::move(again)); // a refresh, then a key at once
                coldKey.ms.push_back(type(typing[0]));
                // The find box's way: the keystroke returns at once, the rows
                // follow when the index of the refreshed rows is there.
                g->setFindText(QString());
                RowSet third = rows;
                g->setRows(std::move(third));
                // Started before the keystroke, so the time until the rows are shown includes the
                // time of the keystroke itself.
                QElapsedTimer since;
                since.start();
                typedKey.ms.push_back(timed([&] { g->typeFindText(typing[0]); }));
                // The find text changes only once the pending key is applied, which makes it the
                // sign that the rows have followed. After 10 s the wait is given up and the sample
                // is kept at about that length.
                while (g->findText() != typing[0] && since.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                g->view()->viewport()->repaint();
                typedShown.ms.push_back(since.nsecsElapsed() / 1e6);
                // Destruction and the events it leaves are dealt with here, outside every timing
                // of the next run.
                delete g;
                QCoreApplication::processEvents();
            }
            for (Figure* f :
                 {&open, &index, &firstKey, &key, &back, &coldKey, &typedKey, &typedShown, &footer,
                  &sort, &colFilter})
                if (!f->ms.empty()) figures.push_back(*f);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        // Comes after the connection is removed, since Firebird does not drop a database that
        // another attachment still uses.
        if (temporary) DatabaseCreator::drop(s);
    } catch (const DbError& e) {
        std::fprintf(stderr, "database: %s\n", qPrintable(e.text()));
        return 1;
    }

    std::printf("%-40s %10s %10s\n", "", "best ms", "median ms");
    for (const Figure& f : figures) {
        // The table shows both values, but only the median is recorded.
        std::printf("%-40s %10.1f %10.1f\n", qPrintable(f.name), best(f.ms), median(f.ms));
        bench::record(QStringLiteral("grid: %1").arg(f.name.trimmed()), median(f.ms));
    }
    // VmHWM is the highest resident size the process has reached, in kB, so it covers the fetches
    // and every grid, not only what is held now.
    const long peak = bench::memoryKb("VmHWM:");
    std::printf("peak memory of the process: %.0f MB\n", peak / 1024.0);
    bench::record(QStringLiteral("grid: peak memory of the process"), peak / 1024.0, "MB");
    return 0;
}
