// "Transfert vers Excel" on a grid filled from the real server. Every file is
// read back by an independent reader (openpyxl): cell types and formats, the
// rows that pass the filters in the order shown, the ".xlsx" extension, the
// open question, and the write errors.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/ExportGridToExcel.h"
#include "maintenance/OpenFile.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace dalu;
using Kind = Messages::Kind;

namespace {

// Prints the workbook as JSON: sheet names, and per row the cells with their
// value, openpyxl's data type, number format and whether it is a date.
const char* const kReader = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if c.is_date and v is not None:
            v = v.isoformat()
        cells.append({"v": v, "t": c.data_type, "f": c.number_format, "date": bool(c.is_date)})
    rows.append(cells)
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}))
)py";

// The columns are chosen to cover the cell types. SAISIE adds NUM_PAIEMENT hours to midnight, so
// payment 1 reads 01:00 and a lost time part would show. QUART divides the amount by four, which
// gives more than two decimals: 1500.25 becomes 375.0625.
const QString kPayments = QStringLiteral(
    "SELECT NUM_PAIEMENT, DATE_PAIEMENT, DATEADD(NUM_PAIEMENT HOUR TO CAST(DATE_PAIEMENT AS TIMESTAMP)) "
    "AS SAISIE, MODE_REGLEMENT, COMPTE1, MONTANT, MONTANT / 4 AS QUART, VALIDE, OBSERVATION "
    "FROM PROJET_CONTRAT_PAIEMENT ORDER BY NUM_PAIEMENT");

} // namespace

// The slots share one connection, one folder and one grid of four payments, and init() puts the
// grid back to its plain state before each of them. Most exports run through ExportGridToExcel()
// while script objects stand in for the file dialog, the messages and the opening of the file, and
// record what was asked. The workbook is then read back through read() and cell(). Tests that need
// other columns or rows build a grid of their own.
class TstGridExport : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir;
    // Declared after data1, so the grid is destroyed before the connection its rows came from.
    std::unique_ptr<DataGrid> grid;

    QString path(const QString& name) const { return dir.filePath(name); }

    // The workbook as openpyxl reads it.
    QJsonObject read(const QString& file) {
        // A reader that fails or takes longer than 30 seconds gives an empty object, and its error
        // text goes to the test log. The row count checked next is then 0, so the test fails there
        // with the cause already printed.
        QProcess py;
        py.start("/usr/bin/python3", {"-c", kReader, file});
        if (!py.waitForFinished(30000) || py.exitCode() != 0) {
            qWarning().noquote() << py.readAllStandardError();
            return {};
        }
        return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    }
    static QJsonArray rows(const QJsonObject& book) { return book["rows"].toArray(); }
    // Rows and columns count from 0, and row 0 holds the captions, or the bands when there are
    // any. Hidden columns take no number. The tests check the number of rows before they read
    // cells, so a short workbook fails with a clear message.
    static QJsonObject cell(const QJsonObject& book, int row, int col) {
        return rows(book)[row].toArray()[col].toObject();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        const QString insert = "INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, "
                               "DATE_PAIEMENT, MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT, OBSERVATION) "
                               "VALUES (1, 1, ?, ?, ?, ?, ?, ?, ?)";
        // The contract and the accounts go in first, since the payments refer to them by number
        // and by name.
        test::fixture::contract(data1.C1(), 1, 1);
        test::fixture::account(data1.C1(), "BNA");
        test::fixture::account(data1.C1(), "CPA");
        exec(data1.C1(), insert, {1, QDate(2024, 1, 15), "Espèces", "CAISSE", 1, 1500.25, "première"});
        // The empty QVariant stores NULL, so one payment has no observation; the 29 February
        // covers a leap day.
        exec(data1.C1(), insert, {2, QDate(2024, 2, 29), "Cheque", "BNA", 0, 250000.5, QVariant()});
        exec(data1.C1(), insert, {3, QDate(2024, 3, 1), "Virement", "CPA", 1, 75, "تحويل"});
        exec(data1.C1(), insert, {4, QDate(2024, 3, 2), "Espèces", "CAISSE", 0, 980, "dernière"});

        grid = std::make_unique<DataGrid>();
        // COMPTE1 is fetched but not visible, so the exported columns after MODE move up by one:
        // MONTANT is column 4 in the workbook, not 5.
        grid->setColumns({{"NUM_PAIEMENT", "N°", ColumnKind::Integer},
                          {"DATE_PAIEMENT", "DATE", ColumnKind::Date},
                          {"SAISIE", "SAISIE LE", ColumnKind::DateTime},
                          {"MODE_REGLEMENT", "MODE"},
                          {.field = "COMPTE1", .caption = "COMPTE", .visible = false},
                          {"MONTANT", "MONTANT", ColumnKind::Money},
                          {"QUART", "QUART", ColumnKind::Double},
                          {"VALIDE", "VALIDE", ColumnKind::Check},
                          {"OBSERVATION", "OBSERVATION"}});
        grid->setKey({"NUM_PAIEMENT"});
        grid->setRows(RowSet::fetch(data1.C1(), kPayments));
    }

    // Qt Test calls this before each test function and before each of its data rows. The grid is
    // shared, so without it a filter or a sort set by one test would change the rows the next one
    // exports.
    void init() {
        grid->clearColumnFilters();
        grid->clearSort();
        grid->setFindText({});
    }

    // Amounts as they show, to the cent (a sum of decimals carries binary
    // noise), and under the rows the totals of the footer.
    void amountsToTheCentAndTheTotals() {
        DataGrid g;
        g.setColumns({{.field = "PROJET", .caption = "PROJET", .footer = Footer::Count},
                      {.field = "MONTANT", .caption = "MONTANT", .kind = ColumnKind::Money, .footer = Footer::Sum},
                      {.field = "QTE", .caption = "QTE", .kind = ColumnKind::Double}});
        RowSet data({"PROJET", "MONTANT", "QTE"});
        // The three amounts add up to 889440.0000000001 in binary. The file must hold 889440, as
        // the grid shows it.
        data.appendRow({"ECOLE", 296480.1 + 296480.2 + 296479.7, 0.1 + 0.2}); // 889440.0000000001
        // The stored value lies just under the half cent, so plain rounding of the binary number
        // could give 12.34, while the cell has to match the 12.35 on screen.
        data.appendRow({"PONT", 12.345, 2.5}); // stored 12.3449999…, shown 12.35
        g.setRows(data);
        const QString file = path("totaux.xlsx");
        QString error;
        // Calls the two lower steps directly, gridSheet() to take the content of the grid and
        // writeXlsx() to write it, so no dialog needs an answer.
        QVERIFY2(writeXlsx(file, gridSheet(&g, "RECAP"), &error), qPrintable(error));
        const QJsonObject book = read(file);
        QCOMPARE(rows(book).size(), 5); // captions, two rows, a blank row, the totals
        QCOMPARE(cell(book, 1, 1)["v"].toDouble(), 889440.0);
        QCOMPARE(cell(book, 2, 1)["v"].toDouble(), 12.35);
        // Rounding to the cent applies to Money columns; a Double keeps its full value, binary
        // noise included.
        QCOMPARE(cell(book, 1, 2)["v"].toDouble(), 0.1 + 0.2); // not an amount: as it is
        // The first column has a Count footer, yet its cell in the totals row holds the word TOTAL
        // and not the number of rows.
        QCOMPARE(cell(book, 4, 0)["v"].toString(), QString("TOTAL"));
        // The total agrees with the amounts shown above it: 889440.00 + 12.35 = 889452.35.
        QCOMPARE(cell(book, 4, 1)["v"].toDouble(), 889452.35);
        QVERIFY(cell(book, 4, 2)["v"].isNull()); // no total shown under it
    }

    // Rows through the column filter only, sorted as shown; shown columns
    // only; each value with its type and a display format.
    void exportsTheShownRowsWithTheirTypes() {
        // Leaves out payment 2, the cheque. Payments 1, 3 and 4 remain, at 1500.25, 75 and 980,
        // and the descending sort puts them in the order 1, 4, 3.
        grid->setColumnFilter("MODE_REGLEMENT", {"Espèces", "Virement"});
        grid->sortByColumn(grid->columnIndex("MONTANT"), Qt::DescendingOrder);
        QCOMPARE(grid->visibleRowCount(), 3);

        // The scripted answer has no extension, so the name in the later question shows that
        // ".xlsx" was added.
        FileDialogScript files({path("paiements")});
        // The single scripted answer is No, and the check on the opened files below depends on it.
        MessageScript messages({false});
        OpenFileScript opened;
        QCOMPARE(ExportGridToExcel(grid.get(), "PROJET_PAIEMENT"), ExportResult::Written);
        QCOMPARE(files.asked().size(), 1);
        // The proposed file name comes from the title passed to the export, and so does the sheet
        // name checked further down.
        QVERIFY(files.asked()[0].path.endsWith("/PROJET_PAIEMENT.xlsx"));
        QCOMPARE(files.asked()[0].filter, QString("*.xlsx (*.xlsx)"));
        QCOMPARE(messages.asked(), (QList<MessageScript::Asked>{
                                       {Kind::Ask, "Ouvrir le fichier " + path("paiements.xlsx") + " ?"}}));
        QVERIFY(opened.opened().isEmpty()); // answered No

        const QJsonObject book = read(path("paiements.xlsx"));
        QCOMPARE(book["sheets"].toArray().first().toString(), QString("PROJET_PAIEMENT"));
        QCOMPARE(rows(book).size(), 4); // the captions and three rows
        QStringList captions;
        for (const QJsonValue& c : rows(book)[0].toArray()) captions << c.toObject()["v"].toString();
        QCOMPARE(captions, QStringList({"N°", "DATE", "SAISIE LE", "MODE", "MONTANT", "QUART", "VALIDE",
                                        "OBSERVATION"}));
        QList<int> order;
        for (int r = 1; r < 4; ++r) order << cell(book, r, 0)["v"].toInt();
        QCOMPARE(order, QList<int>({1, 4, 3})); // by amount, the cheque filtered out

        // The first row shown: payment 1.
        struct Expect {
            int col;
            QString type;
            QVariant value;
            QString format;
        };
        // Payment 1 traced through the columns: one hour after midnight on 15 January gives 01:00,
        // a quarter of 1500.25 gives 375.0625, and the ticked box is written as the number 1.
        const QList<Expect> expected = {
            {0, "n", 1, "0"},
            {1, "d", "2024-01-15T00:00:00", "dd/mm/yyyy"},
            {2, "d", "2024-01-15T01:00:00", "dd/mm/yyyy hh:mm"},
            {3, "s", "Espèces", "General"},
            {4, "n", 1500.25, "#,##0.00"},
            {5, "n", 375.0625, "General"},
            {6, "n", 1, "0"},
            {7, "s", "première", "General"},
        };
        for (const Expect& e : expected) {
            const QJsonObject c = cell(book, 1, e.col);
            // The reader's date flag takes precedence over the cell's data type, so a date counts
            // as "d" even if it is stored as a formatted number.
            QCOMPARE(c["date"].toBool() ? QString("d") : c["t"].toString(), e.type);
            // JSON does not tell 1 from 1.0. QVariant compares numbers by value, so an integer in
            // the table of expectations matches either.
            QCOMPARE(c["v"].toVariant(), e.value);
            QCOMPARE(c["f"].toString(), e.format);
        }
        QCOMPARE(cell(book, 2, 6)["v"].toInt(), 0);                  // an unticked box is 0
        QCOMPARE(cell(book, 3, 7)["v"].toString(), QString("تحويل")); // Arabic text as typed
    }

    // The name always ends in ".xlsx"; the question names that file, Yes
    // opens it; a file of that name is replaced without a question.
    void extensionIsXlsx_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "etat" << "etat.xlsx";
        QTest::newRow("another extension") << "etat.csv" << "etat.xlsx";
        // Only the last suffix is replaced; the earlier dot belongs to the name.
        QTest::newRow("dots in the name") << "etat.2024.txt" << "etat.2024.xlsx";
        QTest::newRow("already .xlsx") << "etat.xlsx" << "etat.xlsx";
        QTest::newRow("upper case") << "ETAT.XLSX" << "ETAT.xlsx";
    }
    void extensionIsXlsx() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // A file that is no workbook is put in the way first. Reading five rows back afterwards
        // shows that it was replaced and not added to.
        QFile old(path(written));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a workbook");
        old.close();

        FileDialogScript files({path(typed)});
        // The answer is Yes this time, so the file must be opened, under the final name and not
        // the one typed.
        MessageScript messages({true});
        OpenFileScript opened;
        QCOMPARE(ExportGridToExcel(grid.get(), "CREANCE"), ExportResult::Written);
        QCOMPARE(messages.texts(), QStringList{"Ouvrir le fichier " + path(written) + " ?"});
        QCOMPARE(opened.opened(), QStringList{path(written)});
        // The captions and four payments. No column of this grid has a footer, so there is no
        // blank row and no totals row.
        QCOMPARE(rows(read(path(written))).size(), 5);
        // The name as typed must not exist beside the corrected one. For ETAT.XLSX this counts on
        // a file system that tells upper case from lower case.
        if (typed != written) QVERIFY(!QFile::exists(path(typed)));
        QFile::remove(path(written));
    }

    // A new file's permissions are the user's umask's (0666 less the mask),
    // like any file the user creates; a replaced file keeps its own.
    void permissionsFollowTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // The masks and modes are octal. 0666 less 077 leaves 0600, less 022 leaves 0644, and less
        // 002 leaves 0664.
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("002") << 002 << 0664;
    }
    void permissionsFollowTheUmask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        // Keeps the nine permission bits and drops the file type. A file that cannot be examined
        // gives -1, which matches no expected mode.
        const auto modeOf = [](const QString& file) {
            struct stat st {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 0777)
                                                                         : -1;
        };
        // umask() sets the mask for the whole process and returns the former one. The guard puts
        // that back on every way out, including the early return of a failed comparison.
        const mode_t before = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([before] { ::umask(before); });
        // The mask in three octal digits is part of the name, as in umask077.xlsx, so each data
        // row starts with a file that does not exist yet.
        const QString file = path(QString("umask%1.xlsx").arg(mask, 3, 8, QChar('0')));
        // Two answers with the same path: the first export creates the file and the second
        // replaces it.
        FileDialogScript files({file, file});
        MessageScript messages({false, false});
        QCOMPARE(ExportGridToExcel(grid.get(), "CREANCE"), ExportResult::Written);
        QCOMPARE(modeOf(file), mode);
        // 0640 differs from the three modes a new file gets here, so if the replacement took the
        // umask's mode instead of the old file's, the next comparison would fail.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        QCOMPARE(ExportGridToExcel(grid.get(), "CREANCE"), ExportResult::Written);
        QCOMPARE(modeOf(file), 0640);
        QCOMPARE(rows(read(file)).size(), 5);
    }

    void cancelWritesAndAsksNothing() {
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        // The folder is shared with the other tests, so the check compares before and after
        // instead of expecting it to be empty.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // An empty path stands for a file dialog that was closed without a choice.
        FileDialogScript files({QString()});
        MessageScript messages;
        QCOMPARE(ExportGridToExcel(grid.get(), "CREANCE"), ExportResult::Cancelled);
        QVERIFY(messages.asked().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // A folder that cannot be written: one error message naming the file or
    // its folder, no question, nothing opened, nothing left behind.
    void writeErrorIsReported_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << "absent/etat.xlsx" << "absent";
        QTest::newRow("a file as folder") << "fichier.txt/etat.xlsx" << "";
        QTest::newRow("read-only folder") << "lecture/etat.xlsx" << "lecture";
    }
    void writeErrorIsReported() {
        QFETCH(QString, target);
        QFETCH(QString, folder);
        // An ordinary file that one of the rows uses as if it were a folder, which makes the path
        // impossible to create.
        QFile plain(path("fichier.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        if (folder == "lecture") {
            QVERIFY(QDir(dir.path()).mkpath(folder));
            QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::ExeOwner);
            // Permission bits do not hold back root, so the export would succeed there and the row
            // would test nothing.
            if (::access(QFile::encodeName(path(folder)).constData(), W_OK) == 0)
                QSKIP("this user writes into read-only folders");
        }

        FileDialogScript files({path(target)});
        MessageScript messages;
        OpenFileScript opened;
        QCOMPARE(ExportGridToExcel(grid.get(), "CREANCE"), ExportResult::Failed);
        QCOMPARE(messages.asked().size(), 1);
        QCOMPARE(messages.asked()[0].kind, Kind::Error);
        // The folder's path is part of the file's path, so the check holds whether the message
        // names one or the other.
        QVERIFY2(messages.texts()[0].contains(QFileInfo(path(target)).absolutePath()),
                 qPrintable(messages.texts()[0]));
        QVERIFY(opened.opened().isEmpty());
        QVERIFY(!QFile::exists(path(target)));
        // Looks for a leftover temporary file. The missing folder has no content to list, and the
        // row with an empty folder column has none to check.
        if (!folder.isEmpty() && QDir(path(folder)).exists())
            QVERIFY(QDir(path(folder)).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Bands head their columns in a row of their own; a secret column shows
    // what the grid shows, never the stored value.
    void bandsAndMaskedColumns() {
        DataGrid users;
        // Two bands, the second without a caption. The workbook then starts with two heading rows,
        // bands in row 0 and captions in row 1, and the data begins in row 2.
        users.setBands({{"COMPTE", {{"UTILISATEUR", "UTILISATEUR"}, {"PASS", "MOT DE PASSE", ColumnKind::Masked}}},
                        {"", {{"NB", "TACHES", ColumnKind::Integer}}}});
        // The query supplies a known text as the stored value, so the test can recognise it in the
        // workbook. The WHERE clause limits the result to one user, which gives three rows in all.
        users.setRows(RowSet::fetch(data1.C1(),
                                    "SELECT U.UTILISATEUR, 'secret-verifier' AS PASS, (SELECT COUNT(*) FROM UTILISATEUR_TACHE T "
                                    "WHERE T.UTILISATEUR = U.UTILISATEUR) AS NB FROM UTILISATEUR U "
                                    "WHERE U.UTILISATEUR = 'admin'"));
        FileDialogScript files({path("comptes")});
        MessageScript messages({false});
        QCOMPARE(ExportGridToExcel(&users, "UTILISATEUR"), ExportResult::Written);
        const QJsonObject book = read(path("comptes.xlsx"));
        QCOMPARE(rows(book).size(), 3);
        QCOMPARE(cell(book, 0, 0)["v"].toString(), QString("COMPTE"));
        QCOMPARE(cell(book, 1, 1)["v"].toString(), QString("MOT DE PASSE"));
        QCOMPARE(cell(book, 2, 0)["v"].toString(), QString("admin"));
        const QString pass = cell(book, 2, 1)["v"].toString();
        // Both checks are needed: an empty cell would hide the value too, but it would not be what
        // the grid shows.
        QVERIFY(!pass.isEmpty());
        QVERIFY(!pass.contains("secret"));
        QCOMPARE(cell(book, 2, 2)["t"].toString(), QString("n"));
    }

    // A long export is written beside the screen with a window saying how
    // far it is: the rows are those shown when it started (rows arriving
    // meanwhile show once it is written); "Annuler" leaves no file, nor a
    // half one, and asks nothing.
    void longExportWritesTheRowsShownOrNothing_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("written") << false;
        QTest::newRow("cancelled") << true;
    }
    void longExportWritesTheRowsShownOrNothing() {
        QFETCH(bool, cancel);
        // Enough rows for the export to outlast several ticks of the 20 ms timer below, so that
        // the progress window can be caught while it is open.
        constexpr int kRows = 150000;
        DataGrid g;
        g.setColumns({{"N", "N", ColumnKind::Integer},
                      {"T", "TEXTE"},
                      {"M", "MONTANT", ColumnKind::Money, 0, true, {}, Footer::Sum}});
        RowSet big({"N", "T", "M"});
        for (int i = 1; i <= kRows; ++i)
            big.appendRow({i, QStringLiteral("ligne %1").arg(i), i * 1.5});
        g.setRows(big);
        const QString file = path(cancel ? "annulee.xlsx" : "longue.xlsx");
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        FileDialogScript files({file});
        MessageScript messages({false});
        bool windowSeen = false;
        QTimer poll;
        poll.setInterval(20);
        // ExportGridToExcel() returns only when the export is over, so this runs from the events
        // handled while it waits. It looks for the visible progress window among the top-level
        // ones and acts on it once; windowSeen stops later ticks from repeating the action.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "ProgressWindow" || !w->isVisible() || windowSeen) continue;
                windowSeen = true;
                // Replaces the grid's 150000 rows by a single one in the middle of the export. The
                // file must still hold the old rows, and the grid must show the new one
                // afterwards.
                g.setRows(RowSet::fromValues({"N", "T", "M"}, {{1, "nouvelle", 2.0}}));
                if (cancel) w->findChild<QPushButton*>("B_Annuler")->click();
            }
        });
        poll.start();
        const ExportResult result = ExportGridToExcel(&g, "LONGUE");
        poll.stop();
        // Without this check an export that finished before the window appeared would pass without
        // having tested the arriving rows or the cancel button.
        QVERIFY(windowSeen);
        QCOMPARE(g.visibleRowCount(), 1); // the rows that arrived, shown now
        if (cancel) {
            QCOMPARE(result, ExportResult::Cancelled);
            QVERIFY(messages.asked().isEmpty());
            // The list is the same as before the export, so neither the named file nor a partial
            // one under another name remains.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
            return;
        }
        QCOMPARE(result, ExportResult::Written);
        QProcess py;
        // The script opens the workbook in read-only mode, which streams the rows instead of
        // loading them all. It prints values from the last three rows: the last line of data, the
        // blank row and the totals.
        py.start("/usr/bin/python3",
                 {"-c",
                  "import sys, openpyxl\n"
                  "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]\n"
                  "last = [r for r in ws.iter_rows(min_row=ws.max_row - 2, values_only=True)]\n"
                  "print(ws.max_row, last[0][0], last[0][1], last[2][2])",
                  file});
        // The expected output is worked out from kRows. 150000 rows plus captions, blank row and
        // totals make 150003. The amounts are 1.5 times 1 to 150000, so the total is 1.5 × 150000
        // × 150001 / 2 = 16875112500.
        QVERIFY(py.waitForFinished(120000));
        // Captions, the rows, a blank row, the totals.
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
                 QStringLiteral("%1 %2 ligne %2 %3")
                     .arg(kRows + 3)
                     .arg(kRows)
                     .arg(qint64(1.5 * kRows * (kRows + 1) / 2))); // a whole number
    }
};

// The grid and the progress window are widgets, so this main creates a full QApplication, unlike
// the one for tests without a screen.
QTEST_MAIN(TstGridExport)
#include "tst_gridexport.moc"
