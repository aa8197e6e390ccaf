// A contract's price schedule imported from an XLSX file written by openpyxl:
// what the preview would create and every refusal with its reason, the rows
// written in one transaction, another workstation's block or works added
// meanwhile (told, nothing written), and the workspace's button, preview and
// sheet choice.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/SheetImportDialog.h"
#include "projects/PriceScheduleImport.h"
#include "projects/ProjetScreen.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Xlsx.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace dalu;
using Tab = TF_PROJET::Tab;

namespace {

// A default-built QJsonValue is JSON null. In the rows below it marks a cell with nothing in it,
// so the values after it stay under their own headers.
const QJsonValue null = QJsonValue();

// The bill of quantities of a school: a heading row per block, headers in
// another case and without accents, every kind of refusal.
QJsonArray schedule() {
    // The numbers in the trailing comments are sheet rows counted from 1, with the title, the
    // blank rows and the header included, so the header is row 3 and the first priced works are
    // row 5. The expectations of the tests quote these numbers; a row added in the middle shifts
    // them all. Rows 5 to 13 leave BLOC blank and take the block of the heading in row 4.
    return QJsonArray{
        QJsonArray{"Bordereau des prix unitaires - Lycée 800 places"},
        QJsonArray{},
        QJsonArray{"N°", "BLOC", "DESIGNATION", "unite", "Qté", "P.U.", "Type"},
        QJsonArray{null, "Bloc Administratif", null, null, null, null, "R+1"}, // 4: heading
        QJsonArray{1, null, "Béton armé", "m3", 120.5, 28000},          // 5: catalog, accents
        QJsonArray{2, null, "CARRELAGE", "M2", "1 234,50", "2 500.75"}, // 6: numbers as text
        QJsonArray{3, null, "Enduit de façade", "m2", 300, 900},        // 7: new to the catalog
        QJsonArray{4, null, "BETON ARME", "M3", 10, 1},                 // 8: duplicate of 5
        QJsonArray{5, null, "Peinture", "litre-ish", 10, 100},          // 9: unknown unit
        QJsonArray{6, null, "Plomberie", "U", 4, null},                 // 10: missing price
        QJsonArray{7, null, "Menuiserie", "U", "douze", 100},           // 11: bad number
        QJsonArray{8, null, "Menuiserie", "U", 1e20, 100},              // 12: huge
        QJsonArray{9, null, "Carrelage", "ML", 5, 100},         // 13: unit of the catalog differs
        QJsonArray{},                                           // 14: empty
        QJsonArray{10, "BLOC A", "Béton armé", "M3", 3, 100},   // 15: already in the contract
        QJsonArray{11, "bloc a", "Étanchéité", "M²", 50, 1500}, // 16: existing block, new works
        QJsonArray{12, null, null, null, 7, 7},                 // 17: no works
        QJsonArray{13, null, "Plomberie", "U", -2, 10},         // 18: negative
    };
}

} // namespace

// One database and one connection serve the whole class, and init() puts the same small contract
// back before each test. The tests then follow the path of an import: rows written to a workbook,
// the sheet read back, planSchedule() to sort them into lines and refusals, and importSchedule()
// to write the plan.
class TstPriceSchedule : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first: the connection goes before the database it is
    // connected to.
    Data1 data1;
    QTemporaryDir dir;

    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) {
        return scalar(db(), sql, p).toInt();
    }
    void sql(const QString& s, const QVariantList& p = {}) { exec(db(), s, p); }

    // Writes the rows as a single sheet named "Bordereau", the name the missing-header message
    // quotes. A failed write ends the run through qFatal, because QVERIFY returns without a value
    // and can't be used in a function that returns a path.
    QString file(const QString& name, const QJsonArray& rows) {
        const QString f = dir.filePath(name);
        const QString err = test::writeXlsx(f, "Bordereau", rows);
        if (!err.isEmpty()) qFatal("%s", qPrintable(err));
        return f;
    }
    // Each call writes b.xlsx again in the same directory, replacing the rows of the call before.
    // The workbook is a temporary, gone once this returns, so the sheet handed back has to stand
    // without it.
    xlsx::Sheet sheet(const QJsonArray& rows) {
        return xlsx::Workbook::open(file(QStringLiteral("b.xlsx"), rows)).sheet(0);
    }
    // Counts over all contracts. init() leaves exactly one line, so a result of 1 after a preview
    // or a cancelled import means nothing was added.
    int lines() { return count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX"); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
    }

    // Runs before each test function and before each row of a data-driven one. The lines go before
    // the blocks and the catalog they name.
    void init() {
        for (const char* t : {"PROJET_CONTRAT_BLOC_TRAVAUX", "PROJET_CONTRAT_BLOC", "TRAVAUX"})
            sql(QString("DELETE FROM %1").arg(t));
        test::fixture::contract(db(), 1, 1);
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('BETON ARME', 'M3')");
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('CARRELAGE', 'M2')");
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('PLOMBERIE', 'U')");
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('MENUISERIE', '')");
        // PEINTURE is stored without a unit. Row 9 of the schedule is therefore refused for its
        // unknown unit alone, with no remark about a unit of the catalog.
        sql("INSERT INTO TRAVAUX (TRAVAUX) VALUES ('PEINTURE')");
        test::fixture::block(db(), 1, 1, "BLOC A");
        // The only line already in the contract. It makes row 15 a repeat of existing works, and
        // its number 40 fixes where the numbering of imported lines goes on.
        sql("INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE, "
            "PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', 'BETON ARME', 1, 1, 40)");
    }

    void previewThenOneTransaction() {
        // The last argument says whether works absent from the catalog may be created;
        // withoutTheCatalogRight() passes false on the same sheet.
        const projet::SchedulePlan plan = projet::planSchedule(db(), sheet(schedule()), 1, 1, true);
        QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));

        // Keyed by sheet row, so a row with several faults must carry them in one reason, as row
        // 13 does. Comparing the whole map also catches a refusal that should not be there: the
        // heading (4) and the empty row (14) are neither refused nor created.
        QMap<int, QString> refused;
        for (const auto& r : plan.refused)
            refused.insert(r.row, r.reason);
        const QMap<int, QString> expected{
            {8, "en double : déjà à la ligne 5"},
            {9, "unité inconnue « LITRE-ISH »"},
            {10, "prix manquant"},
            {11, "quantité : nombre illisible « douze »"},
            {12, "quantité : nombre trop grand « 1e+20 »"},
            {13, "unité « ML » différente de celle du catalogue (« M2 ») ; en double : déjà à la "
                 "ligne 6"},
            {15, "déjà dans le bloc « BLOC A » du contrat"},
            {17, "travaux manquant"},
            {18, "quantité : nombre négatif « -2 »"},
        };
        // Duplicates are matched on block and works after accents and case are set aside: "BETON
        // ARME" in row 8 repeats "Béton armé" in row 5. Row 13 repeats row 6 although its unit
        // differs, and gets both reasons.
        QCOMPARE(refused, expected);
        // Refusals are kept in sheet order: index 0 is row 8 and index 1 is row 9.
        QCOMPARE(refused.value(9), plan.refused[1].reason);
        QVERIFY(plan.refused[0].content.contains("BETON ARME"));

        struct Want {
            int row;
            QString bloc, travaux;
            double qte, prix;
            bool newBloc, newTravaux;
        };
        // The values after cleaning. "1 234,50" becomes 1234.5 and "2 500.75" becomes 2500.75, so
        // spaces group digits and both comma and point mark decimals. Works found in the catalog
        // take its spelling (BETON ARME), new ones keep their accents in upper case (ENDUIT DE
        // FAÇADE), and "bloc a" in row 16 meets the existing BLOC A.
        const QList<Want> want{
            {5, "BLOC ADMINISTRATIF", "BETON ARME", 120.5, 28000, true, false},
            {6, "BLOC ADMINISTRATIF", "CARRELAGE", 1234.5, 2500.75, true, false},
            {7, "BLOC ADMINISTRATIF", "ENDUIT DE FAÇADE", 300, 900, true, true},
            {16, "BLOC A", "ÉTANCHÉITÉ", 50, 1500, false, true},
        };
        // QCOMPARE leaves the test on a mismatch, so the loop below can't index past the end of
        // plan.lines.
        QCOMPARE(plan.lines.size(), want.size());
        for (int i = 0; i < want.size(); ++i) {
            const auto& l = plan.lines[i];
            QCOMPARE(l.row, want[i].row);
            QCOMPARE(l.bloc, want[i].bloc);
            QCOMPARE(l.travaux, want[i].travaux);
            QCOMPARE(l.qte, want[i].qte);
            QCOMPARE(l.prix, want[i].prix);
            QCOMPARE(l.newBloc, want[i].newBloc);
            QCOMPARE(l.newTravaux, want[i].newTravaux);
        }
        // Three lines go into the new block, but it is listed once: these lists hold the distinct
        // names to create, not one entry per line.
        QCOMPARE(plan.newBlocs, QStringList({"BLOC ADMINISTRATIF"}));
        QCOMPARE(plan.newTravaux, QStringList({"ENDUIT DE FAÇADE", "ÉTANCHÉITÉ"}));

        // Nothing is written by the preview.
        QCOMPARE(lines(), 1);

        QString error;
        QVERIFY2(projet::importSchedule(db(), "SAMIRA", plan, 1, 1, &error), qPrintable(error));
        // Numbers above 40 leave out the line set up by init(), and ordering by them gives the
        // order of creation, so row i can be compared with want[i].
        const RowSet rows = RowSet::fetch(
            db(), "SELECT BLOC, TRAVAUX, QTE, PRIX_SOUS_TRAITANT, PRIX_MAIN_D_OEUVRE, NUM_P_C_B_T, "
                  "CREE_PAR FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_P_C_B_T > 40 ORDER BY "
                  "NUM_P_C_B_T");
        QCOMPARE(rows.rowCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows.value(i, "TRAVAUX").toString(), want[i].travaux);
            QCOMPARE(rows.value(i, "QTE").toDouble(), want[i].qte);
            QCOMPARE(rows.value(i, "PRIX_SOUS_TRAITANT").toDouble(), want[i].prix);
            QCOMPARE(rows.value(i, "PRIX_MAIN_D_OEUVRE").toDouble(), 0.0);
            // Numbering goes on from the highest existing number: 40 is in the table, so the four
            // lines get 41 to 44 in sheet order.
            QCOMPARE(rows.value(i, "NUM_P_C_B_T").toInt(), 41 + i);
            QCOMPARE(rows.value(i, "CREE_PAR").toString(), QString("SAMIRA"));
        }
        // The type comes from the heading row, whose last cell is "R+1"; the lines under it have
        // no type cell.
        QCOMPARE(
            scalar(db(), "SELECT TYPE1 FROM PROJET_CONTRAT_BLOC WHERE BLOC = 'BLOC ADMINISTRATIF'"),
            QVariant("R+1"));
        QCOMPARE(scalar(db(), "SELECT UNITE1 FROM TRAVAUX WHERE TRAVAUX = 'ÉTANCHÉITÉ'"),
                 QVariant("M²"));
        // Row 7 wrote this unit as "m2". For a new catalog item it is stored as "M²", the same
        // form as row 16's, so two spellings don't enter the catalog.
        QCOMPARE(scalar(db(), "SELECT UNITE1 FROM TRAVAUX WHERE TRAVAUX = 'ENDUIT DE FAÇADE'"),
                 QVariant("M²"));
    }

    void withoutTheCatalogRight() {
        const projet::SchedulePlan plan =
            projet::planSchedule(db(), sheet(schedule()), 1, 1, false);
        QMap<int, QString> refused;
        for (const auto& r : plan.refused)
            refused.insert(r.row, r.reason);
        // The reason quotes the works as typed in the sheet, in its own case, not in the
        // upper-case form used when it is created.
        QCOMPARE(refused.value(7), QString("« Enduit de façade » absent du catalogue des travaux"));
        QCOMPARE(refused.value(16), QString("« Étanchéité » absent du catalogue des travaux"));
        // Of the four lines accepted with the right, rows 7 and 16 need a new catalog item and
        // drop out, which leaves rows 5 and 6.
        QCOMPARE(plan.lines.size(), 2);
        QVERIFY(plan.newTravaux.isEmpty());
    }

    void noHeaderRow() {
        // The first row lacks a quantity column, so it isn't taken as a header and the sheet fails
        // as a whole, through plan.problem and not through refused rows. The message names four
        // needed columns and the unit isn't one of them. Other wordings count too: schedule() has
        // "DESIGNATION", "Qté" and "P.U.".
        const projet::SchedulePlan plan = projet::planSchedule(
            db(), sheet(QJsonArray{QJsonArray{"Bloc", "Travaux", "Prix"}, QJsonArray{"A", "B", 1}}),
            1, 1, true);
        QCOMPARE(plan.problem,
                 QString("La feuille « Bordereau » n'a pas de ligne d'en-tête avec les colonnes "
                         "« Bloc », « Travaux », « Quantité », « Prix unitaire »."));
        QVERIFY(plan.lines.isEmpty());
    }

    // Another workstation saves, between the preview and "Importer", a row the
    // import would create: the import is refused as a whole with its name.
    void anotherWorkstationMeanwhile_data() {
        // "other" is the statement run by the second connection, "says" the beginning of the
        // message expected from the import.
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("says");
        QTest::newRow("same new block")
            << "INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, "
               "'BLOC "
               "ADMINISTRATIF')"
            << "Le bloc « BLOC ADMINISTRATIF » a été ajouté à ce contrat par un autre poste";
        QTest::newRow("same works in an existing block")
            << "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, "
               "NUM_P_C_B_T) VALUES (1, 1, 'BLOC A', 'CARRELAGE', 99)"
            << "« CARRELAGE » a été ajouté au bloc « BLOC A » par un autre poste";
        QTest::newRow("same catalog item")
            << "INSERT INTO TRAVAUX (TRAVAUX) VALUES ('ENDUIT')"
            << "« ENDUIT » a été ajouté au catalogue des travaux par un autre poste";
    }
    void anotherWorkstationMeanwhile() {
        QFETCH(QString, other);
        QFETCH(QString, says);
        // Each case collides with one part of this plan: the new block of the first two works
        // rows, the new catalog item ENDUIT, or CARRELAGE added to the existing BLOC A.
        const QJsonArray rows{
            QJsonArray{"Bloc", "Travaux", "Unité", "Quantité", "Prix unitaire"},
            QJsonArray{"Bloc administratif", "Béton armé", "M3", 1, 10},
            QJsonArray{"Bloc administratif", "Enduit", "M2", 2, 20},
            QJsonArray{"Bloc A", "Carrelage", "M2", 3, 30},
        };
        const projet::SchedulePlan plan = projet::planSchedule(db(), sheet(rows), 1, 1, true);
        QCOMPARE(plan.lines.size(), 3);
        // Counted before the other workstation writes, so the checks at the end have to add its
        // one row themselves.
        const int before = lines(), travaux = count("SELECT COUNT(*) FROM TRAVAUX"),
                  blocs = count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC");
        // Runs after the plan was made, so the plan no longer matches the database when
        // importSchedule() receives it.
        tdb.otherExec(other);
        QString error;
        QVERIFY(!projet::importSchedule(db(), "SAMIRA", plan, 1, 1, &error));
        QVERIFY2(error.startsWith(says), qPrintable(error));
        QVERIFY(error.endsWith(
            "Rien n'a été importé : relancez l'import pour voir l'état actuel du contrat."));
        // Only the other workstation's row is there.
        const bool otherAddedLine = other.contains("BLOC_TRAVAUX");
        // The space and parenthesis matter: without them the name would also match the start of
        // PROJET_CONTRAT_BLOC_TRAVAUX.
        const bool otherAddedBlock = other.contains("PROJET_CONTRAT_BLOC (");
        // The plan holds three lines, so one left behind by a partly done import would raise this
        // count.
        QCOMPARE(lines(), before + (otherAddedLine ? 1 : 0));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC"),
                 blocs + (otherAddedBlock ? 1 : 0));
        QCOMPARE(count("SELECT COUNT(*) FROM TRAVAUX"),
                 travaux + (other.contains("INTO TRAVAUX") ? 1 : 0));
    }

    // The workspace: the contract's button, the preview with a first sheet
    // that is not a schedule, the choice of the second one, "Importer".
    void fromTheWorkspace() {
        const QString f = dir.filePath("deux.xlsx");
        const QJsonArray rows{
            QJsonArray{"Bloc", "Travaux", "Unité", "Quantité", "Prix unitaire"},
            QJsonArray{"Bloc B", "Béton armé", "M3", 2, 1000},
            QJsonArray{"Bloc B", "Plomberie", "U", 1, null},
        };
        QVERIFY(
            test::writeXlsx(f, QJsonArray{QJsonObject{{"name", "Notes"},
                                                      {"rows", QJsonArray{QJsonArray{"à lire"}}}},
                                          QJsonObject{{"name", "Prix"}, {"rows", rows}}})
                .isEmpty());
        TF_PROJET screen(data1);
        screen.show();
        // The project is made current before the contract, because the contract list holds the
        // contracts of the current project only.
        QVERIFY(screen.grid(Tab::PROJET)->setCurrentKey({1}));
        QVERIFY(screen.grid(Tab::CONTRAT)->setCurrentKey({1, 1}));
        screen.tabs()->setCurrentIndex(Tab::BLOC);

        // One answer for each of the two clicks on the button; both choose the same file.
        FileDialogScript files({f, f});
        QString firstSummary, secondSummary;
        // These start at values the checks below reject, so a preview that didn't open can't pass
        // for one that behaved.
        bool firstEnabled = true;
        int created = -1, refused = -1;
        ModalScript modal;
        modal.then([&](QDialog& d) { // looks, then "Annuler": nothing written
            auto& p = dynamic_cast<ImportPreview&>(d);
            firstSummary = p.summary()->text();
            firstEnabled = p.importButton()->isEnabled();
            // Choosing another sheet makes a new plan at once: the summary and both grids are read
            // right after it, in the same dialog.
            p.sheetBox()->setCurrentIndex(1);
            secondSummary = p.summary()->text();
            created = p.createdGrid()->rows().rowCount();
            refused = p.refusedGrid()->rows().rowCount();
            d.reject();
        });
        modal.then([&](QDialog& d) {
            auto& p = dynamic_cast<ImportPreview&>(d);
            // The second preview starts again on the first sheet, so "Prix" has to be chosen
            // before the import button can be used.
            p.sheetBox()->setCurrentIndex(1);
            QTest::mouseClick(p.importButton(), Qt::LeftButton);
        });
        auto* button = screen.findChild<QToolButton*>("B_Importer_Bordereau");
        QVERIFY(button);
        button->click();
        QVERIFY(firstSummary.startsWith("La feuille « Notes » n'a pas de ligne d'en-tête"));
        QVERIFY(!firstEnabled);
        QCOMPARE(created, 1);
        QCOMPARE(refused, 1);
        // The second row of the sheet gives 2 × 1000 = 2 000.00 in the new BLOC B, with works the
        // catalog knows. The third has no price: it is refused and adds nothing to the amount.
        QCOMPARE(secondSummary,
                 QString("1 travaux de bloc à créer (1 nouveau bloc, 0 nouveau travaux "
                         "au catalogue), 1 ligne refusée. Montant HT importé : 2 000.00"));
        QCOMPARE(lines(), 1);

        button->click();
        // No step left means that both clicks opened their preview.
        QCOMPARE(modal.stepsLeft(), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE BLOC = 'BLOC B'"),
                 1);
        // The block list was read before the import, so finding BLOC B in it shows that the screen
        // reads it again afterwards.
        QVERIFY(screen.grid(Tab::BLOC)->rows().findRow({"BLOC"}, {"BLOC B"}) >= 0);
    }
};

QTEST_MAIN(TstPriceSchedule)
#include "tst_priceschedule.moc"
