// The six printouts of the worker work screen, from its print buttons to PDF
// files read back with pdftotext (titles, column heads, one line per row the
// grid shows, totals that add up the rows over several pages), and the two
// balance exports read back with openpyxl.

#include "WorkerFixture.h"
#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/OpenFile.h"
#include "reports/NumberPattern.h"
#include "reports/ReportFixtures.h"
#include "reports/ReportPreview.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/PeriodBox.h"
#include "workers/TravauxOuvrierScreen.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace dalu;
using fixture::at;
using Tab = TF_TRAVAUX_OUVRIER::Tab;

namespace {
const QString kLongName =
    "BENABDELLAH MOHAMED EL AMINE ABDERRAHMANE DIT « LE GRAND » DE SIDI BEL ABBES";

// The closing line of the last page ("T OT A L" or "T O T A L", which the
// reader may give without its blanks), its blanks made single.
QString totalLine(const QStringList& pages) {
    static const QRegularExpression label("T ?O ?T ?A ?L ");
    const QStringList lines = pages.last().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (label.match(it->simplified()).hasMatch()) return it->simplified();
    return {};
}

QString amount(double v, const char* pattern) {
    return dalu::report::formatNumber(v, QString::fromLatin1(pattern)).trimmed();
}
} // namespace

class TstWorkerPrintouts : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }

    // Prints tab `t` through its button and the preview's PDF export.
    // A column head on the page: whole on one line, or wrapped in its cell
    // (narrow columns wrap with some fonts): its words one under the other,
    // each where the cell's column starts in the page's text.
    static bool hasHead(const QString& page, const QString& head) {
        if (page.contains(head)) return true;
        const QStringList words = head.split(' ', Qt::SkipEmptyParts);
        const QStringList lines = page.split('\n');
        for (int l = 0; l < lines.size(); ++l) {
            int from = lines[l].indexOf(words.first());
            while (from >= 0) {
                int at = l;
                int w = 1;
                for (; w < words.size(); ++w) {
                    // The next word on this line right after, or on one of the next lines below.
                    if (lines[at].mid(from).startsWith(words.mid(0, w + 1).join(' '))) continue;
                    bool found = false;
                    for (int k = at + 1; k < qMin(lines.size(), at + 4) && !found; ++k)
                        found = qAbs(lines[k].indexOf(words[w]) - from) <= 3 &&
                                lines[k].indexOf(words[w]) >= 0;
                    if (!found) break;
                }
                if (w == words.size()) return true;
                from = lines[l].indexOf(words.first(), from + 1);
            }
        }
        return false;
    }

    QStringList print(TF_TRAVAUX_OUVRIER& screen, Tab t, const QString& name) {
        const QString path = dir.path() + "/" + name + ".pdf";
        FileDialogScript files({path});
        ModalScript preview({[](QDialog& d) {
            auto& p = dynamic_cast<report::ReportPreview&>(d);
            QVERIFY(p.exportPdf());
            p.reject();
        }});
        screen.printButton(t)->click();
        if (preview.runs().size() != 1) return {};
        // Looked at as pictures too (kept in the test folder of this run).
        fixtures::run("pdftoppm",
                      {"-png", "-r", "60", "-f", "1", "-l", "2", path, dir.path() + "/" + name});
        return fixtures::pdfPages(path);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(dir.isValid());
        // DALU_KEEP_PRINTOUTS=1 keeps the files and their pictures to look at.
        if (qEnvironmentVariableIsSet("DALU_KEEP_PRINTOUTS")) {
            dir.setAutoRemove(false);
            qInfo("Printouts in %s", qPrintable(dir.path()));
        }
        fixture::site(db());
        fixture::exec(db(), "DELETE FROM IDENTITE");
        fixture::exec(db(),
                      "INSERT INTO IDENTITE (ENTREPRISE, ADRESSE, ACTIVITE, MOBILE1, TEL1, LOGO) "
                      "VALUES ('ENTREPRISE GÉNÉRALE DE TRAVAUX', '12 RUE DES FRÈRES, ORAN', "
                      "'BÂTIMENT ET TRAVAUX PUBLICS', '0550 00 11 22', '041 00 00 00', ?)",
                      {fixtures::logoPng()});
        data1.reloadIDENTITE();
        fixture::exec(db(), "INSERT INTO OUVRIER (OUVRIER, TYPE1) VALUES (?, 'CHEF D''EQUIPE')",
                      {kLongName});
        // 70 rows of each kind over March 2024, with cents, so that the
        // listings run over pages and a wrong total shows.
        for (int i = 1; i <= 70; ++i) {
            const QString w = i % 5 == 0 ? kLongName : i % 2 ? "ALI" : "OMAR";
            const QDateTime when = at(2024, 3, 1 + i % 28, 7 + i % 10, i % 60);
            fixture::day(db(), i, when, w, 1 + i % 2, 1000 + i + 0.15 * (i % 7));
            fixture::measured(db(), i, when, w, i % 3 ? 10 : 20, 2000 + 3 * i + 0.35 * (i % 5));
            fixture::payment(db(), i, when, w, 1 + i % 2, 500 + 7 * i + 0.45 * (i % 3),
                             i % 4 ? "Acompte"
                                   : "Avance sur travaux du mois, chantier de l'école primaire");
        }
        fixture::opening(db(), "ALI", 1, 10000.5);
        fixture::opening(db(), "ALI", 2, 250);
    }

    // The three listings of the log and the payments: title, heads, every
    // row the grid shows (the search box narrows both), the total of those.
    void listings() {
        TF_TRAVAUX_OUVRIER screen(data1);
        struct Case {
            Tab tab;
            QString name, title, find, totalField;
            QStringList heads;
        };
        const QList<Case> cases{
            {Tab::Mitrage,
             "mitrage",
             "ETAT OUVRIER A LA TACHE",
             "",
             "TOTAL",
             {"DATE", "OUVRIER", "PROJET", "TRAVAUX", "BLOC", "PRIX", "QUANTITÉ (M²)", "EXTRA",
              "TOTAL"}},
            {Tab::Journee,
             "journee",
             "ETAT OUVRIER JOURNALIER",
             "ALI",
             "TOTAL",
             {"DATE", "OUVRIER", "PROJET", "TRAVAUX", "PRIX", "QUANTITÉ (Jour)", "EXTRA", "TOTAL"}},
            {Tab::Versements,
             "versements",
             "ETAT OUVRIER VERSEMENT",
             "Avance",
             "VERSEMENT",
             {"N°", "DATE", "OUVRIER", "PROJET", "OBSERVATION", "VERSEMENT"}},
        };
        for (const Case& c : cases) {
            screen.tabs()->setCurrentIndex(c.tab);
            screen.period(c.tab)->setPeriod({QDate(2024, 3, 1), QDate(2024, 3, 31)});
            screen.read(c.tab);
            screen.searchBox(c.tab)->setText(c.find);
            const DataGrid* g = screen.grid(c.tab);
            QVERIFY(g->visibleRowCount() > 0);
            const QStringList pages = print(screen, c.tab, c.name);
            QVERIFY2(!pages.isEmpty(), qPrintable(c.name));
            QVERIFY(pages[0].contains(c.title));
            QVERIFY(pages[0].contains("ENTREPRISE GÉNÉRALE DE TRAVAUX"));
            QVERIFY(pages[0].contains("Imprimé le :"));
            QVERIFY(pages[0].contains("Du 01/03/2024 au 31/03/2024"));
            for (const QString& h : c.heads)
                QVERIFY2(hasHead(pages[0], h), qPrintable(c.name + ": " + h));
            QVERIFY(pages.last().contains(QString("Page %1/%1").arg(pages.size())));
            const QString total = totalLine(pages);
            QVERIFY2(total.endsWith(amount(g->sum(c.totalField), dalu::report::kAmountLong)),
                     qPrintable(c.name + ": " + total));
            if (c.find.isEmpty()) QVERIFY2(pages.size() > 1, qPrintable(c.name));
            // One line per row shown: each date of the rows, once, in order.
            const QString all = pages.join('\n');
            const QString dateField = c.tab == Tab::Versements ? "DATE_VERSEMENT" : "DATE_OP";
            int from = 0, found = 0;
            for (int r : g->visibleRows()) {
                const QString d = g->value(r, dateField).toDateTime().toString("dd/MM/yyyy HH:mm");
                from = int(all.indexOf(d, from));
                if (from < 0) break;
                ++found;
                ++from;
            }
            QCOMPARE(found, g->visibleRowCount());
            if (c.tab == Tab::Versements) QVERIFY(!all.contains("Acompte"));
        }
    }

    // Balances, the statement and the period balances: titles, heads, totals
    // of the amounts; the running balances are not added up.
    void balancePrintouts() {
        TF_TRAVAUX_OUVRIER screen(data1);
        screen.tabs()->setCurrentIndex(Tab::Creances);
        const DataGrid* c = screen.grid(Tab::Creances);
        QCOMPARE(c->visibleRowCount(), 6);
        QStringList pages = print(screen, Tab::Creances, "creance");
        QVERIFY(pages[0].contains("CREANCE"));
        for (const QString& h :
             {"PROJET", "OUVRIER", "SOLDE INITIAL", "TRAVAIL", "VERSEMENT", "SOLDE"})
            QVERIFY2(hasHead(pages[0], h), qPrintable(h));
        QStringList sums;
        for (const char* f : {"SOLDE_INITIAL", "TRAVAIL", "VERSEMENT", "SOLDE"})
            sums << amount(c->sum(f), dalu::report::kAmountLonger);
        QVERIFY2(totalLine(pages).endsWith(sums.join(' ')), qPrintable(totalLine(pages)));

        screen.chooseStatement("ALI", 1);
        screen.tabs()->setCurrentIndex(Tab::Situation);
        const DataGrid* s = screen.grid(Tab::Situation);
        QVERIFY(s->visibleRowCount() > 10);
        pages = print(screen, Tab::Situation, "situation");
        QVERIFY(pages[0].contains("SITUATION"));
        QVERIFY(pages[0].simplified().contains("OUVRIER : ALI PROJET : ECOLE"));
        for (const QString& h :
             {"OPERATION", "SOLDE INITIAL", "RESTE", "ANCIEN SOLDE", "NOUNEAU SOLDE"})
            QVERIFY2(hasHead(pages[0], h), qPrintable(h));
        sums.clear();
        for (const char* f : {"SOLDE_INITIAL", "TRAVAIL", "VERSEMENT", "RESTE"}) {
            double sum = 0; // RESTE is printed, not shown in the grid
            for (int r : s->visibleRows())
                sum += s->value(r, f).toDouble();
            sums << amount(sum, dalu::report::kAmountLonger);
        }
        QVERIFY2(totalLine(pages).endsWith(sums.join(' ')), qPrintable(totalLine(pages)));

        screen.tabs()->setCurrentIndex(Tab::CreanceDate);
        screen.period(Tab::CreanceDate)->setPeriod({QDate(2024, 3, 10), QDate(2024, 3, 20)});
        screen.read(Tab::CreanceDate);
        const DataGrid* d = screen.grid(Tab::CreanceDate);
        pages = print(screen, Tab::CreanceDate, "creance_date");
        QVERIFY(pages[0].contains("CREANCE PAR DATE"));
        QVERIFY(pages[0].contains("Du 10/03/2024 au 20/03/2024"));
        sums.clear();
        for (const char* f : {"TRAVAIL", "VERSEMENT", "SOLDE"})
            sums << amount(d->sum(f), dalu::report::kAmountLonger);
        QVERIFY2(totalLine(pages).endsWith(sums.join(' ')), qPrintable(totalLine(pages)));
    }

    // "Transfert vers Excel": the shown columns under their captions, the
    // rows the grid shows, numbers as numbers.
    void exports() {
        TF_TRAVAUX_OUVRIER screen(data1);
        for (Tab t : {Tab::Creances, Tab::CreanceDate}) {
            screen.tabs()->setCurrentIndex(t);
            if (t == Tab::CreanceDate) {
                screen.period(t)->setPeriod({QDate(2024, 3, 1), QDate(2024, 3, 31)});
                screen.read(t);
            }
            screen.searchBox(t)->setText("OMAR");
            const DataGrid* g = screen.grid(t);
            const QString file =
                dir.path() + (t == Tab::Creances ? "/creance.xlsx" : "/creance_date.xlsx");
            FileDialogScript files({file});
            MessageScript dontOpen({false});
            OpenFileScript opened;
            QVERIFY(screen.exportGrid(t));
            QCOMPARE(files.asked().first().path.section('/', -1),
                     QString(t == Tab::Creances ? "CREANCE.xlsx" : "CREANCE_DATE.xlsx"));
            const QJsonArray rows = fixtures::readXlsx(file)["rows"].toArray();
            // The rows, then a blank row and the totals of the grid's footer.
            QCOMPARE(rows.size(), 1 + g->visibleRowCount() + 2);
            bool totals = false;
            for (const QJsonValue& cell : rows.last().toArray())
                totals = totals || cell.toArray()[0].toString() == "TOTAL";
            QVERIFY(totals);
            QStringList heads;
            for (const QJsonValue& cell : rows[0].toArray())
                heads << cell.toArray()[0].toString();
            QCOMPARE(heads, t == Tab::Creances
                                ? QStringList({"OUVRIER", "Type", "PROJET", "MOBILE",
                                               "SOLDE INITIAL", "TRAVAIL", "VERSEMENT", "SOLDE"})
                                : QStringList({"Ouvrier", "Type", "Mobile", "Projet", "Travail",
                                               "Versement", "Solde"}));
            double solde = 0;
            for (int r = 1; r <= g->visibleRowCount(); ++r) {
                const QJsonArray row = rows[r].toArray();
                QCOMPARE(row[0].toArray()[0].toString(), QString("OMAR"));
                solde += row.last().toArray()[0].toDouble();
            }
            QCOMPARE(QString::number(solde, 'f', 2), QString::number(g->sum("SOLDE"), 'f', 2));
            // The totals row carries the same sum.
            QCOMPARE(QString::number(rows.last().toArray().last().toArray()[0].toDouble(), 'f', 2),
                     QString::number(g->sum("SOLDE"), 'f', 2));
        }
    }
};

QTEST_MAIN(TstWorkerPrintouts)
#include "tst_workerprintouts.moc"
