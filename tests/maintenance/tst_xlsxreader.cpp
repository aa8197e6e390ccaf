// The XLSX reader on workbooks written by other programs: openpyxl (shared
// strings, numbers, booleans, empty rows, several sheets) and a workbook
// written part by part with Python's zipfile (inline strings, rich text,
// phonetic runs, cells without references, a prefixed namespace); and the
// files it must refuse with a French sentence.

#include "maintenance/XlsxReader.h"
#include "testlib/Xlsx.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace dalu;

namespace {

// Returns an empty string on success, else a text for QVERIFY2: the script's error output, or a
// fixed sentence when python3 cannot start or needs more than 60 seconds.
QString python(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForFinished(60000)) return QStringLiteral("python3 did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// The workbooks of all tests lie in one temporary folder that is removed with this object, so each
// test uses file names of its own.
class TstXlsxReader : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void openpyxlWorkbook() {
        const QString file = path(QStringLiteral("classeur.xlsx"));
        // The second and fifth rows are empty on purpose: the four filled ones must come back with
        // the numbers 1, 3, 4 and 6. The null values leave gaps in front of filled cells.
        const QJsonArray first{
            QJsonArray{"Désignation", "Quantité", "Prix unitaire", "Fait"},
            QJsonArray{},
            QJsonArray{"BÉTON ARMÉ", 12.5, 1e300, true},
            QJsonArray{QJsonValue(), "1 234,50", -0.1, false},
            QJsonArray{},
            QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), "ÉTANCHÉITÉ"},
        };
        const QJsonArray second{QJsonArray{"seule"}};
        const QString err = test::writeXlsx(
            file, QJsonArray{QJsonObject{{"name", "Bordereau été"}, {"rows", first}},
                             QJsonObject{{"name", "Notes"}, {"rows", second}}});
        QVERIFY2(err.isEmpty(), qPrintable(err));

        const xlsx::Workbook book = xlsx::Workbook::open(file);
        // The sheets keep the order of the workbook, and sheet(i) counts in that order from 0.
        QCOMPARE(book.sheetNames(), QStringList({"Bordereau été", "Notes"}));
        const xlsx::Sheet s = book.sheet(0);
        QCOMPARE(s.name, QString("Bordereau été"));
        // Empty rows are left out; the others keep their spreadsheet numbers.
        QCOMPARE(int(s.rows.size()), 4);
        // The index in rows counts the filled rows from 0, while number is the row of the
        // spreadsheet from 1.
        QCOMPARE(s.rows[0].number, 1);
        QCOMPARE(s.rows[0].cell(0), QVariant("Désignation"));
        QCOMPARE(s.rows[1].number, 3);
        QCOMPARE(s.rows[1].cell(0), QVariant("BÉTON ARMÉ"));
        QCOMPARE(s.rows[1].cell(1).toDouble(), 12.5);
        QCOMPARE(s.rows[1].cell(2).toDouble(), 1e300);
        QCOMPARE(s.rows[1].cell(3), QVariant(true));
        QCOMPARE(s.rows[2].number, 4);
        // A gap keeps its place as a null value; otherwise the text after it would slide from
        // column 1 to column 0.
        QVERIFY(s.rows[2].cell(0).isNull());
        // A number typed as text stays text: the import decides what it reads.
        QCOMPARE(s.rows[2].cell(1), QVariant("1 234,50"));
        QCOMPARE(s.rows[2].cell(2).toDouble(), -0.1);
        QCOMPARE(s.rows[3].number, 6);
        QCOMPARE(s.rows[3].cell(4), QVariant("ÉTANCHÉITÉ"));
        // Asking beyond the last cell of a row gives a null value, so callers need not check the
        // row's length first.
        QVERIFY(s.rows[3].cell(99).isNull());
        QCOMPARE(book.sheet(1).rows[0].cell(0), QVariant("seule"));
    }

    void rawWorkbook() {
        const QString file = path(QStringLiteral("brut.xlsx"));
        // The path of the script comes from a macro; the script receives the file to write as its
        // argument.
        const QString err = python({QStringLiteral(DALU_RAW_WORKBOOK_PY), file});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const xlsx::Workbook book = xlsx::Workbook::open(file);
        QCOMPARE(book.sheetNames(), QStringList({"Prix été"}));
        const xlsx::Sheet s = book.sheet(0);
        QCOMPARE(int(s.rows.size()), 2);
        QCOMPARE(s.rows[0].number, 3);
        // The whole list is compared, so the row must have exactly three cells, in this order and
        // without trailing empty ones.
        QCOMPARE(s.rows[0].cells,
                 QVariantList({QVariant("Étanchéité"), QVariant("Béton armé"), QVariant(1500.0)}));
        QCOMPARE(s.rows[1].number, 4);
        QCOMPARE(s.rows[1].cell(2), QVariant("calculé"));
        // An Excel error value is handed over as its text, not as an empty cell.
        QCOMPARE(s.rows[1].cell(3), QVariant("#DIV/0!"));
    }

    void refusedFiles() {
        QFile text(path(QStringLiteral("texte.xlsx")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // Plain text under an .xlsx name: the content decides, not the extension.
        text.write("Bloc;Travaux\n");
        text.close();
        const QString noWorkbook = path(QStringLiteral("vide.xlsx"));
        // This one is a real zip archive without any workbook in it. It can be unpacked, so it
        // needs a check of its own, and its sentence gives that reason.
        QVERIFY(python({"-c",
                        "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z: "
                        "z.writestr('a.txt', 'x')",
                        noWorkbook})
                    .isEmpty());
        // "says" need only be a part of the message, which may go on with more detail.
        const struct {
            QString file;
            QString says;
        } cases[] = {
            {path(QStringLiteral("absent.xlsx")), "Le fichier « absent.xlsx » n'existe pas."},
            {text.fileName(),
             "Le fichier « texte.xlsx » n'est pas un classeur Excel (XLSX) lisible"},
            {noWorkbook, "« vide.xlsx » n'est pas un classeur Excel (XLSX) lisible : ce n'est pas "
                         "un classeur XLSX"},
        };
        for (const auto& c : cases) {
            try {
                // The call must throw. If it returns, QFAIL records the file and leaves the test.
                xlsx::Workbook::open(c.file);
                QFAIL(qPrintable(c.file));
            } catch (const xlsx::Error& e) {
                QVERIFY2(e.text().contains(c.says), qPrintable(e.text()));
            }
        }
        const QString file = path(QStringLiteral("une.xlsx"));
        QVERIFY(test::writeXlsx(file, "F", QJsonArray{QJsonArray{1}}).isEmpty());
        // The workbook has a single sheet, so index 1 is the first one past the end; it must throw
        // rather than give an empty sheet.
        QVERIFY_THROWS_EXCEPTION(xlsx::Error, xlsx::Workbook::open(file).sheet(1));
    }

    // The letters are digits in base 26 with A as 1, and the result counts from 0. AA is 1 x 26 +
    // 1 - 1 = 26; XFD is 24 x 676 + 6 x 26 + 4 - 1 = 16383, the last column of a sheet. Beyond it,
    // or without letters, the answer is -1.
    void columnLetters() {
        const struct {
            const char* ref;
            int column;
        } cases[] = {{"A1", 0},    {"Z9", 25}, {"AA1", 26},  {"XFD1048576", 16383},
                     {"XFE1", -1}, {"1", -1},  {"ABCD1", -1}};
        for (const auto& c : cases)
            QCOMPARE(xlsx::Workbook::columnOf(QString::fromLatin1(c.ref)), c.column);
    }
};

QTEST_GUILESS_MAIN(TstXlsxReader)
#include "tst_xlsxreader.moc"
