// The project workspace and its five editors on the real database: numbers,
// defaults, the figures of every level, the chain of lists, refusals and the
// double confirmation, the editors' rules, and other workstations' saves.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "projects/ProjetEditors.h"
#include "projects/ProjetQueries.h"
#include "projects/ProjetScreen.h"
#include "shell/ScreenRegistry.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/UpperLineEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <cmath>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using Tab = TF_PROJET::Tab;

namespace {


// Makes a dialog step that lets f fill the editor and then presses OK. The cast is to a reference,
// so a dialog of another class throws instead of being filled by mistake. f is copied into the
// step, which runs later, when the dialog opens. Callers name the editor class themselves, since
// it can't be deduced from a lambda.
template <class Editor>
ModalScript::Step fill(std::function<void(Editor&)> f) {
    return [f](QDialog& d) {
        auto& e = dynamic_cast<Editor&>(d);
        f(e);
        pressOk(e);
    };
}

// Sends a click and then a double-click to the first cell of a row, as a mouse would. visualRect()
// gives viewport coordinates, so the events go to the viewport and not to the table view. viewRow
// is the position on screen, and the window has to be shown for the cell to have a place.
void doubleClick(DataGrid* grid, int viewRow) {
    QTableView* v = grid->view();
    const QPoint cell = v->visualRect(v->model()->index(viewRow, 0)).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell);
}

bool same(const QVariant& v, const QVariant& expected) {
    if (expected.isNull()) return v.isNull();
    return !v.isNull() && std::fabs(v.toDouble() - expected.toDouble()) < 1e-9;
}

// The two refusals for works already in use: the first when measured work names the row, the
// second when a statement bills it. They are compared whole, so spelling and spacing must stay as
// the screen shows them.
const QString kMeasured = "Travaux Utulisé Dans ( OUVRIER MITRAGE ) .!";
const QString kBilled = "Travaux Utulisé Dans ( Les Situation ) .!";
} // namespace

// The tests share one database and one connection. init() empties the tables, and the tests that
// need data call seed(), then build their own TF_PROJET. Editors and message boxes are answered by
// ModalScript and MessageScript objects, which must exist before the command that opens the
// dialog, since that command returns only once the dialog is closed.
class TstProjet : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;

    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) { return scalar(db(), sql, p).toInt(); }
    void sql(const QString& s, const QVariantList& p = {}) { exec(db(), s, p); }

    // Two companies; project 1 "ECOLE" with contracts 1 and 2, blocks A and B
    // under contract 1 and C under contract 2, priced works, one statement
    // with 3 units of A/BETON and 1 of B/BETON, measured work 2 + 1.5 on
    // A/BETON and 0 on B/BETON. Project 2 "HOPITAL" is bare.
    void seed() {
        // Parents are inserted before their children: companies, projects, contracts, blocks, the
        // catalog, then works, statement and measured work.
        sql("INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE, MOBILE1) VALUES (1, 'SONATRACH', '0550')");
        sql("INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (2, 'COSIDER')");
        sql("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET, LIEU) VALUES (1, 1, 'ECOLE', 'ORAN')");
        sql("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (2, 2, 'HOPITAL')");
        sql("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE) "
            "VALUES (1, 1, 'GROS OEUVRE', 19, 5)");
        sql("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION, TAXE_TVA, RETENUE) "
            "VALUES (1, 2, 'CES', 9, 5)");
        sql("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES (1, 1, 'BLOC A', 'R+2')");
        sql("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES (1, 1, 'BLOC B', 'R+4')");
        sql("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC, TYPE1) VALUES (1, 2, 'BLOC C', 'R+2')");
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('BETON', 'M3')");
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('CARRELAGE', 'M2')");
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('PEINTURE', 'ML')");
        // The last parameter is the works row's own number. Measured work refers to a row by it,
        // while statement lines refer to the same row by block and works name.
        const QString w = "INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, "
                          "QTE, PRIX_SOUS_TRAITANT, PRIX_MAIN_D_OEUVRE, NUM_P_C_B_T) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
        sql(w, {1, 1, "BLOC A", "BETON", 10.0, 100.0, 20.0, 1});
        // A quantity of 0 puts a zero divisor under this row's rate, which has to come out as 0.
        sql(w, {1, 1, "BLOC A", "CARRELAGE", 0.0, 50.0, 5.0, 2});
        sql(w, {1, 1, "BLOC B", "BETON", 5.0, 200.0, 30.0, 3});
        sql(w, {1, 2, "BLOC C", "PEINTURE", 4.0, 10.0, 2.0, 4});
        sql("INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION) VALUES (1, 1, 1)");
        const QString l = "INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, "
                          "BLOC, TRAVAUX, QTE) VALUES (1, 1, 1, ?, 'BETON', ?)";
        sql(l, {"BLOC A", 3.0});
        sql(l, {"BLOC B", 1.0});
        const QString m = "INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, NUM_P_C_B_T, QTE) VALUES (?, ?, ?)";
        sql(m, {1, 1, 2.0});
        sql(m, {2, 1, 1.5});
        // Measured work of 0 units adds nothing to the sums but is still a row: it must make the
        // figure 0 instead of blank, and it still prevents the deletion of works row 3.
        sql(m, {3, 3, 0.0});
    }

    // Makes a row current down the chain.
    static void select(TF_PROJET& s, int projet, int contrat = 0, const QString& bloc = {},
                       const QString& travaux = {}) {
        // The order follows the chain, because each list is read for the current row of the one
        // above: a block can't be found before its contract is current. A zero or an empty name
        // ends the selection at that level. A QVERIFY that fails here leaves only this helper; the
        // failure is recorded, but the calling test goes on.
        QVERIFY(s.grid(Tab::PROJET)->setCurrentKey({projet}));
        if (contrat) QVERIFY(s.grid(Tab::CONTRAT)->setCurrentKey({projet, contrat}));
        if (!bloc.isEmpty()) QVERIFY(s.grid(Tab::BLOC)->setCurrentKey({projet, contrat, bloc}));
        if (!travaux.isEmpty())
            QVERIFY(s.grid(Tab::TRAVAUX)->setCurrentKey({projet, contrat, bloc, travaux}));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        // Created rows are later compared with this name in CREE_PAR. If it were empty, a row
        // saved without its author would pass that check.
        QVERIFY(!data1.currentUserName().isEmpty());
    }

    void init() {
        // The tables that refer to others come first, and the companies and the catalog last, so
        // no row is deleted while another still names it.
        for (const char* t : {"OUVRIER_MITRAGE", "OUVRIER_JOURNEE", "OUVRIER_SOLDE_INITIAL", "ACHAT",
                              "ENCAISSEMENT_DECAISSEMENT", "PROJET_CONTRAT_PAIEMENT",
                              "PROJET_CONTRAT_SITUATION", "PROJET_CONTRAT_BLOC_TRAVAUX",
                              "PROJET_CONTRAT_BLOC", "PROJET_CONTRAT", "PROJET", "ENTREPRISE", "TRAVAUX"})
            sql(QString("DELETE FROM %1").arg(t));
    }

    void tauxIsZeroWhenTheDivisionFails() {
        // The rate is situation × 100 / quantity: 3 of 10 gives 30. It isn't capped, so 15 of 12
        // gives 125. A null on either side or a zero quantity gives 0, not a null or an error.
        const struct {
            QVariant situation, quantite;
            double taux;
        } cases[] = {
            {3.0, 10.0, 30.0}, {QVariant(), 10.0, 0.0}, {5.0, 0.0, 0.0},
            {5.0, QVariant(), 0.0}, {QVariant(), QVariant(), 0.0}, {15.0, 12.0, 125.0},
        };
        for (const auto& c : cases) QCOMPARE(projet::taux(c.situation, c.quantite), c.taux);
    }

    // Numbers start at 1 in an empty table; a contract's number is counted
    // within its project, read when the add begins and shown in the editor.
    void numbersAndDefaults() {
        // The catalog isn't filled by any editor of this script, so the item the last step picks
        // has to be there beforehand.
        sql("INSERT INTO TRAVAUX (TRAVAUX, UNITE1) VALUES ('BETON', 'M3')");
        TF_PROJET s(data1);
        QVariant shownNumber, shownTax, shownRetention;
        // The steps are used up in order, one for each editor opened, so they must stay in step
        // with the add() calls below.
        ModalScript script({
            fill<TF_Ajouter_Modifier_ENTREPRISE>([](auto& e) { retype(e.nameBox(), "sonatrach"); }),
            fill<TF_Ajouter_Modifier_PROJET>([](auto& e) {
                retype(e.nameBox(), "ecole");
                // Company 1 is the one saved by the first step; the key is known because numbering
                // starts at 1 in the emptied table.
                e.companyBox()->setKey(1);
            }),
            fill<TF_Ajouter_Modifier_PROJET>([](auto& e) {
                retype(e.nameBox(), "hopital");
                e.companyBox()->setKey(1);
            }),
            fill<TF_Ajouter_Modifier_CONTRAT>([&](auto& e) {
                // Read as the editor opens, before anything is typed: these are the values it
                // proposes by itself.
                shownNumber = e.numberBox()->variant();
                shownTax = e.taxBox()->variant();
                shownRetention = e.retentionBox()->variant();
                retype(e.designationBox(), "LOT UNIQUE");
            }),
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC>([](auto& e) { retype(e.nameBox(), "bloc a"); }),
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX>([](auto& e) { e.worksBox()->setKey("BETON"); }),
        });
        QVERIFY(s.commands(Tab::ENTREPRISE)->add());
        QVERIFY(s.commands(Tab::PROJET)->add());
        QVERIFY(s.commands(Tab::PROJET)->add());
        QCOMPARE(count("SELECT NUM_ENTREPRISE FROM ENTREPRISE WHERE ENTREPRISE = 'SONATRACH'"), 1);
        QCOMPARE(count("SELECT CAPITAL FROM ENTREPRISE"), 0);
        QCOMPARE(count("SELECT NUM_PROJET FROM PROJET WHERE PROJET = 'HOPITAL'"), 2);

        // Project 1 already holds contracts 1 and 2; "HOPITAL" (current after
        // its save) holds none.
        sql("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION) VALUES (1, 1, 'A')");
        sql("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION) VALUES (1, 2, 'B')");
        // The row just saved becomes the current one. The contract, block and works added below
        // rely on this, since each goes under the current row of the list above it.
        QCOMPARE(s.grid(Tab::PROJET)->currentValue("NUM_PROJET").toInt(), 2);
        QVERIFY(s.commands(Tab::CONTRAT)->add());
        QCOMPARE(shownNumber.toInt(), 1);
        // A new contract proposes a tax of 9 and a retention of 5; the script doesn't touch either
        // box, only the designation.
        QCOMPARE(shownTax.toDouble(), 9.0);
        QCOMPARE(shownRetention.toDouble(), 5.0);
        QVERIFY(s.commands(Tab::BLOC)->add());
        QVERIFY(s.commands(Tab::TRAVAUX)->add());

        const RowSet w = RowSet::fetch(db(), "SELECT NUM_PROJET, NUM_CONTRAT, BLOC, NUM_P_C_B_T, QTE, "
                                             "PRIX_SOUS_TRAITANT, PRIX_MAIN_D_OEUVRE, CREE_PAR FROM "
                                             "PROJET_CONTRAT_BLOC_TRAVAUX");
        QCOMPARE(w.rowCount(), 1);
        QCOMPARE(w.rowValues(0, {"NUM_PROJET", "NUM_CONTRAT", "BLOC", "NUM_P_C_B_T"}),
                 QVariantList({2, 1, "BLOC A", 1}));
        // The script chose only the works and left these boxes alone. same() refuses a null, so
        // the check proves that zeros were really stored.
        for (const char* c : {"QTE", "PRIX_SOUS_TRAITANT", "PRIX_MAIN_D_OEUVRE"}) // empty -> 0
            QVERIFY2(same(w.value(0, c), 0.0), c);
        QCOMPARE(w.value(0, "CREE_PAR").toString(), data1.currentUserName());
        // The percent sign and the two decimals belong to the display; the value behind it is the
        // plain number 9.
        QCOMPARE(s.grid(Tab::CONTRAT)->displayText(0, s.grid(Tab::CONTRAT)->columnIndex("TAXE_TVA")),
                 QString("9.00%"));

        QStringList titles;
        for (const auto& run : script.runs()) titles << run.title;
        QCOMPARE(titles, QStringList({"Ajouter ENTREPRISE", "Ajouter PROJET", "Ajouter PROJET",
                                      "Ajouter CONTRAT", "Ajouter Bloc", "Ajouter TRAVAUX"}));
    }

    void figuresOfEveryLevel() {
        seed();
        TF_PROJET s(data1);
        // One row of a grid with its expected figures. An empty QVariant means the cell has to be
        // null, which is not the same as 0.
        struct Expect {
            Tab tab;
            QVariantList key;
            QVariant quantite, montant, situation, realiser;
            double taux;
        };
        const QVariant none;
        // For project 1 the quantity is 10 + 0 + 5 + 4 = 19 and the amount, at the subcontract
        // price, 10 × 100 + 0 × 50 + 5 × 200 + 4 × 10 = 2040. The statement has 3 + 1 = 4, the
        // measured work 2 + 1.5 + 0 = 3.5, and the rate is 4 × 100 / 19, about 21.05. Where
        // nothing was billed or measured the figure is null, but BLOC B shows 0 because a measured
        // row of 0 units exists.
        const Expect cases[] = {
            {Tab::PROJET, {1}, 19.0, 2040.0, 4.0, 3.5, 400.0 / 19},
            {Tab::PROJET, {2}, none, none, none, none, 0},
            {Tab::CONTRAT, {1, 1}, 15.0, 2000.0, 4.0, 3.5, 400.0 / 15},
            {Tab::CONTRAT, {1, 2}, 4.0, 40.0, none, none, 0},
            {Tab::BLOC, {1, 1, "BLOC A"}, 10.0, 1000.0, 3.0, 3.5, 30},
            {Tab::BLOC, {1, 1, "BLOC B"}, 5.0, 1000.0, 1.0, 0.0, 20},
            {Tab::TRAVAUX, {1, 1, "BLOC A", "BETON"}, 10.0, 1000.0, 3.0, 3.5, 30},
            {Tab::TRAVAUX, {1, 1, "BLOC A", "CARRELAGE"}, 0.0, 0.0, none, none, 0},
        };
        // The lower grids hold only the rows under the current ones, so the block and works cases
        // above all belong to contract 1 and BLOC A.
        select(s, 1, 1, "BLOC A");
        for (const Expect& e : cases) {
            const DataGrid* g = s.grid(e.tab);
            // Each level adds one column to the key of the level above, in the same order as the
            // values in e.key.
            const QStringList key = e.tab == Tab::PROJET    ? QStringList{"NUM_PROJET"}
                                    : e.tab == Tab::CONTRAT ? QStringList{"NUM_PROJET", "NUM_CONTRAT"}
                                    : e.tab == Tab::BLOC    ? QStringList{"NUM_PROJET", "NUM_CONTRAT", "BLOC"}
                                                            : QStringList{"NUM_PROJET", "NUM_CONTRAT", "BLOC", "TRAVAUX"};
            // Looks the row up in the rows already loaded without making it current, so the lists
            // below don't change between two cases.
            const int r = g->rows().findRow(key, e.key);
            QVERIFY2(r >= 0, qPrintable(e.key.last().toString()));
            // A works row shows its own quantity under QTE; the levels above show a sum, under
            // QUANTITE.
            const QString q = e.tab == Tab::TRAVAUX ? "QTE" : "QUANTITE";
            QVERIFY2(same(g->value(r, q), e.quantite), qPrintable(e.key.last().toString()));
            QVERIFY(same(g->value(r, "MONTANT"), e.montant));
            QVERIFY(same(g->value(r, "QUANTITE_SITUATION"), e.situation));
            QVERIFY(same(g->value(r, "REALISER"), e.realiser));
            // The rate is compared as a plain number because it is 0, not null, even where the
            // statement quantity is null.
            QVERIFY(std::fabs(g->value(r, "Taux").toDouble() - e.taux) < 1e-9);
        }
        const DataGrid* p = s.grid(Tab::PROJET);
        QCOMPARE(p->value(0, "ENTREPRISE").toString(), QString("SONATRACH"));
        QCOMPARE(p->displayText(0, p->columnIndex("Taux")), QString("21.05%"));
        QCOMPARE(p->displayText(1, p->columnIndex("QUANTITE")), QString()); // blank, not 0
        // The statement footer is the sum of the statement quantities.
        QCOMPARE(p->footerValue("QUANTITE_SITUATION").toDouble(), 4.0);
        QCOMPARE(p->footerValue("REALISER").toDouble(), 3.5);
        QCOMPARE(p->footerValue("NUM_PROJET").toInt(), 2);
        QCOMPARE(s.grid(Tab::BLOC)->footerValue("QUANTITE_SITUATION").toDouble(), 4.0);
        // The works grid lists BLOC A only: 1000 for BETON and 0 for CARRELAGE.
        QCOMPARE(s.grid(Tab::TRAVAUX)->footerValue("MONTANT").toDouble(), 1000.0);
        QVERIFY(!p->isColumnVisible(p->columnIndex("CREE_PAR")));
        const DataGrid* e = s.grid(Tab::ENTREPRISE);
        QVERIFY(!e->column(e->columnIndex("ENTREPRISE")).filterable);
        QCOMPARE(e->footerValue("NUM_ENTREPRISE").toInt(), 2);
    }

    // Moving in a list re-reads the lists below it; the bars name the context.
    void chainAndContext() {
        seed();
        TF_PROJET s(data1);
        // Only the contract is chosen. BLOC C and its PEINTURE become current by themselves, as
        // the first rows of the lists read again.
        select(s, 1, 2);
        QCOMPARE(s.grid(Tab::BLOC)->rows().rowCount(), 1);
        QCOMPARE(s.grid(Tab::TRAVAUX)->currentValue("TRAVAUX").toString(), QString("PEINTURE"));
        QCOMPARE(s.projectContext(Tab::TRAVAUX)->text(), QString("ECOLE"));
        QCOMPARE(s.contractContext(Tab::BLOC)->text(), QString("2"));
        QCOMPARE(s.blockContext()->text(), QString("BLOC C"));
        select(s, 2);
        // Project 2 has no contract, so the whole chain has to empty. Rows left over from project
        // 1 would let a command act under the wrong project.
        QCOMPARE(s.grid(Tab::CONTRAT)->rows().rowCount(), 0);
        QCOMPARE(s.grid(Tab::TRAVAUX)->rows().rowCount(), 0);
        QCOMPARE(s.blockContext()->text(), QString());
        ModalScript noEditor; // an editor opening would abort the test
        QVERIFY(!s.commands(Tab::BLOC)->add()); // no contract: nothing opens
        QVERIFY(!s.commands(Tab::TRAVAUX)->add());

        // The contract tab's search box filters its grid like the others.
        select(s, 1);
        // Typed in lower case, it still finds the contract described as 'CES', one of the
        // project's two.
        s.searchBox(Tab::CONTRAT)->setText("ces");
        QCOMPARE(s.grid(Tab::CONTRAT)->visibleRowCount(), 1);
    }

    // A works name typed that matches nothing in the catalog is refused with a
    // message naming it; the editor stays open with the other values.
    void worksOutsideTheCatalogIsSaid() {
        seed();
        TF_PROJET s(data1);
        select(s, 1, 2);
        const int before = count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX");
        // No answers are given: this script only collects plain messages, and a question would
        // find no reply.
        MessageScript messages;
        bool stayed = false;
        ModalScript script({
            [&](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX&>(d);
                retype(e.worksBox()->lineEdit(), "BETONNAGE INCONNU");
                e.worksBox()->commit();
                // A second value is typed so that the test can tell an editor left open as it was
                // from one that was reset.
                retype(e.quantityBox(), "7");
                pressOk(e);
                stayed = e.isVisible() && e.quantityBox()->value() == 7.0;
                // The refused OK leaves the editor open; closing it here lets add() return, with
                // false because nothing was saved.
                e.reject();
            },
        });
        QVERIFY(!s.commands(Tab::TRAVAUX)->add());
        QVERIFY(stayed);
        QCOMPARE(
            messages.texts(),
            QStringList({"« BETONNAGE INCONNU » n'est pas dans la liste des travaux : choisissez "
                         "un travail de la liste (ou ajoutez-le au catalogue)."}));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX"), before);
    }

    void doubleClickOpensTheNextTab() {
        seed();
        TF_PROJET s(data1);
        s.show();
        // The double-clicks below aim at cell positions, which need a window really laid out on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        doubleClick(s.grid(Tab::PROJET), 0);
        QCOMPARE(s.tabs()->currentIndex(), int(Tab::CONTRAT));
        // Row 1 is contract 2. The context checked two lines further shows that the tab was opened
        // for the row clicked, not for the first one.
        doubleClick(s.grid(Tab::CONTRAT), 1);
        QCOMPARE(s.tabs()->currentIndex(), int(Tab::BLOC));
        QCOMPARE(s.contractContext(Tab::BLOC)->text(), QString("2"));
        doubleClick(s.grid(Tab::BLOC), 0);
        QCOMPARE(s.tabs()->currentIndex(), int(Tab::TRAVAUX));
        // On a works row and on a company, a double-click modifies.
        ModalScript script({ModalScript::reject(), ModalScript::reject()});
        doubleClick(s.grid(Tab::TRAVAUX), 0);
        s.tabs()->setCurrentIndex(Tab::ENTREPRISE);
        doubleClick(s.grid(Tab::ENTREPRISE), 0);
        QCOMPARE(script.names(), QStringList({"TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX",
                                              "TF_Ajouter_Modifier_ENTREPRISE"}));
        QCOMPARE(script.runs().last().title, QString("Modifier ENTREPRISE"));
    }

    // Every refusal, in its order, before any question; nothing is deleted.
    void deletionRefusals() {
        seed();
        // Contract 2 gets a payment and then loses its works and its block, in that order. Blocks
        // are tested before payments, so with BLOC C still there the payment message would not be
        // reached.
        sql("INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, DATE_PAIEMENT, "
            "MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (1, 2, 1, CURRENT_DATE, 'Cheque', 'CAISSE', 1, 500)");
        sql("DELETE FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE BLOC = 'BLOC C'");
        sql("DELETE FROM PROJET_CONTRAT_BLOC WHERE BLOC = 'BLOC C'");
        TF_PROJET s(data1);
        struct Case {
            Tab tab;
            int projet, contrat;
            QString bloc, travaux, message;
        };
        // The company case needs no selection, as both seeded companies own a project. The last
        // case also has 1 unit in a statement, so it shows that measured work, even of 0 units, is
        // reported first.
        const Case cases[] = {
            {Tab::ENTREPRISE, 0, 0, {}, {}, "ENTREPRISE Utulisé."},
            {Tab::PROJET, 1, 0, {}, {}, "Il Existe Des CONTRAT"},
            {Tab::CONTRAT, 1, 1, {}, {}, "Il Existe Des BLOC"},
            {Tab::CONTRAT, 1, 2, {}, {}, "Il Existe Des PAIEMENT"}, // no block left, a payment
            {Tab::BLOC, 1, 1, "BLOC A", {}, "Il Existe Des TRAVAUX"},
            {Tab::TRAVAUX, 1, 1, "BLOC A", "BETON", kMeasured},
            {Tab::TRAVAUX, 1, 1, "BLOC B", "BETON", kMeasured}, // measured work of 0 units
        };
        // Adds the rows of the five tables into one number to compare before and after.
        // RDB$DATABASE is Firebird's table with a single row, used here to select an expression.
        const int before = count("SELECT (SELECT COUNT(*) FROM ENTREPRISE) + (SELECT COUNT(*) FROM PROJET) + "
                                 "(SELECT COUNT(*) FROM PROJET_CONTRAT) + (SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC) + "
                                 "(SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX) FROM RDB$DATABASE");
        for (const Case& c : cases) {
            // A project of 0 marks the case without a selection, and leaves the current rows as
            // they are.
            if (c.projet) select(s, c.projet, c.contrat, c.bloc, c.travaux);
            // A new collector for each case, so that its list holds the message of this refusal
            // alone.
            MessageScript messages; // a question would find no answer and abort
            QVERIFY(!s.commands(c.tab)->remove());
            QCOMPARE(messages.texts(), QStringList{c.message});
        }
        QCOMPARE(count("SELECT (SELECT COUNT(*) FROM ENTREPRISE) + (SELECT COUNT(*) FROM PROJET) + "
                       "(SELECT COUNT(*) FROM PROJET_CONTRAT) + (SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC) + "
                       "(SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX) FROM RDB$DATABASE"),
                 before);
    }

    // A project with contracts is refused for them first, even if nothing else
    // names it; without contracts, any of the tables that name it keeps it.
    // (Statements and client payments cannot exist without a contract.)
    void projectUsage() {
        seed();
        TF_PROJET s(data1);
        // The worker and the supplier have to exist before the rows below can name them.
        test::fixture::worker(db(), "ALI");
        test::fixture::supplier(db(), "ENACT");
        // Each statement makes one table name project 2, which has no contract. They are tried one
        // at a time, so each table is shown to be enough by itself to keep the project.
        const char* users[] = {
            "INSERT INTO OUVRIER_JOURNEE (NUM_OPERATION, NUM_PROJET) VALUES (1, 2)",
            "INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET) VALUES ('ALI', 2)",
            "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET) VALUES (1, 'ALI', 2)",
            "INSERT INTO FOURNISSEUR_SOLDE_INITIAL (FOURNISSEUR, NUM_PROJET) VALUES ('ENACT', 2)",
            "INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, NUM_PROJET) VALUES (1, 2)",
            "INSERT INTO ACHAT (NUM_ACHAT, NUM_PROJET, HT, TAXE_TVA, TVA, MODE_REGLEMENT) VALUES (1, 2, 0, 0, 0, 'Espèces')",
        };
        // One text serves for all six tables, although it names only two of them.
        const QString used = "PROJET Utulisé Dans Les Travaux ( OUVRIER JOURNEE ) OU ( OUVRIER SOLDE INITIAL ).!";
        for (const char* insert : users) {
            sql(insert);
            select(s, 2);
            MessageScript messages;
            QVERIFY(!s.commands(Tab::PROJET)->remove());
            QCOMPARE(messages.texts(), QStringList{used});
            // Clears all six tables instead of working out which one was filled; a row left behind
            // would make the next refusal prove nothing about its own table.
            for (const char* t : {"OUVRIER_JOURNEE", "OUVRIER_SOLDE_INITIAL", "OUVRIER_VERSEMENT",
                                  "FOURNISSEUR_SOLDE_INITIAL", "ENCAISSEMENT_DECAISSEMENT", "ACHAT"})
                sql(QString("DELETE FROM %1 WHERE NUM_PROJET = 2").arg(t));
        }
        // Nothing names it any more: two Yes delete it.
        select(s, 2);
        // The same question is asked twice and both answers must be yes; yesThenNoDeletesNothing()
        // covers the other answers.
        MessageScript yes({true, true});
        QVERIFY(s.commands(Tab::PROJET)->remove());
        QCOMPARE(yes.texts(), QStringList({"Confirmez la Suppression ?  HOPITAL", "Confirmez la Suppression ?  HOPITAL"}));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET WHERE NUM_PROJET = 2"), 0);
        QCOMPARE(s.grid(Tab::PROJET)->rows().rowCount(), 1);
    }

    // 3 units in a statement: neither modified nor deleted; the realised
    // quantity is tested first.
    void worksRowInAStatement() {
        seed();
        // Works row 1 is BETON in BLOC A. Without its measured work, the 3 units of the statement
        // are the only thing that holds it.
        sql("DELETE FROM OUVRIER_MITRAGE WHERE NUM_P_C_B_T = 1");
        TF_PROJET s(data1);
        select(s, 1, 1, "BLOC A", "BETON");
        ModalScript noEditor; // an editor opening would abort the test
        {
            MessageScript messages;
            QVERIFY(!s.commands(Tab::TRAVAUX)->modify());
            QVERIFY(!s.commands(Tab::TRAVAUX)->remove());
            QCOMPARE(messages.texts(), QStringList({kBilled, kBilled}));
        }
        // Measured work arrives from another workstation, unseen by the grid:
        // the refusals read it afresh, and it comes first.
        tdb.otherExec("INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, NUM_P_C_B_T, QTE) VALUES (9, 1, 2)");
        {
            MessageScript messages;
            QVERIFY(!s.commands(Tab::TRAVAUX)->modify());
            QVERIFY(!s.commands(Tab::TRAVAUX)->remove());
            // The 3 billed units are still there; the message changes because measured work is
            // looked at before the statement.
            QCOMPARE(messages.texts(), QStringList({kMeasured, kMeasured}));
        }
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_P_C_B_T = 1"), 1);
    }

    void yesThenNoDeletesNothing() {
        seed();
        TF_PROJET s(data1);
        select(s, 1, 2, "BLOC C", "PEINTURE");
        // The question for a works row names its block and not the works, so it reads the same as
        // the one for the block itself.
        const QString q = "Confirmez la Suppression ?  BLOC C"; // the row's block
        {
            MessageScript yesNo({true, false});
            QVERIFY(!s.commands(Tab::TRAVAUX)->remove());
            QCOMPARE(yesNo.texts(), QStringList({q, q}));
            // A first "no" ends the matter: only one question is recorded, so the second is asked
            // only after a "yes".
            MessageScript no({false});
            QVERIFY(!s.commands(Tab::TRAVAUX)->remove());
            QCOMPARE(no.texts(), QStringList{q});
        }
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE BLOC = 'BLOC C'"), 1);
        // Four answers for two deletions, two for the works row and two for its block.
        MessageScript yes({true, true, true, true});
        QVERIFY(s.commands(Tab::TRAVAUX)->remove());
        QCOMPARE(s.grid(Tab::TRAVAUX)->rows().rowCount(), 0);
        // Works are deleted before their block, which is refused as long as works remain under it.
        QVERIFY(s.commands(Tab::BLOC)->remove());
        QCOMPARE(yes.texts().last(), QString("Confirmez la Suppression ?  BLOC C"));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC WHERE BLOC = 'BLOC C'"), 0);
    }

    void modifyingRows() {
        seed();
        // A block without works, the case in which the name may be changed.
        sql("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, 'BLOC D')");
        // Saved in mixed case elsewhere, with works under it.
        sql("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (1, 1, 'Bâtiment Nord')");
        sql("INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE, NUM_P_C_B_T) "
            "VALUES (1, 1, 'Bâtiment Nord', 'PEINTURE', 8, 9)");
        TF_PROJET s(data1);
        bool nameLocked = false, numberLocked = false, freeNumber = false;
        // A locked key looks it: greyed, with its reason; a free one as any box.
        const auto looksLocked = [](QLineEdit* box) {
            // Three signs together: a background unlike the application's normal one for this kind
            // of box, a tooltip that gives the reason, and no focus by mouse or keyboard. The
            // palette is asked for the box itself, because its normal colour can depend on the
            // widget's class.
            return box->palette().color(QPalette::Base) !=
                       QApplication::palette(box).color(QPalette::Base) &&
                   !box->toolTip().isEmpty() && box->focusPolicy() == Qt::NoFocus;
        };
        QString shownName;
        // Five steps for the five modify() calls below, in the same order. The flags they set are
        // checked after each call, outside the dialog.
        ModalScript script({
            // A block with works keeps its name, exactly as stored; one without
            // may change it.
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC>([&](auto& e) {
                nameLocked = e.nameBox()->isReadOnly() && looksLocked(e.nameBox());
                // A picture is saved only when this variable is set to a directory; the result of
                // the test doesn't depend on it.
                if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS"))
                    e.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") + "/bloc-verrouille.png");
                // Names typed here are saved in upper case. A stored name in mixed case has to be
                // shown and saved as it is, or the works under it would no longer match their
                // block.
                shownName = e.nameBox()->text();
                retype(e.remarkBox(), "Aile nord");
            }),
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC>(
                [](auto& e) { retype(e.nameBox(), "bloc e"); }),
            fill<TF_Ajouter_Modifier_CONTRAT>([&](auto& e) {
                numberLocked = e.numberBox()->isReadOnly() && looksLocked(e.numberBox());
            }),
            fill<TF_Ajouter_Modifier_CONTRAT>([&](auto& e) {
                freeNumber = !e.numberBox()->isReadOnly() && !looksLocked(e.numberBox());
            }),
            // A works row with nothing done on it changes its quantity.
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX>(
                [](auto& e) { retype(e.quantityBox(), "12,5"); }),
        });
        select(s, 1, 1, "Bâtiment Nord");
        if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS")) {
            s.resize(1600, 900);
            s.show();
            QVERIFY(QTest::qWaitForWindowExposed(&s));
            s.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") + "/projet.png");
        }
        QVERIFY(s.commands(Tab::BLOC)->modify());
        QVERIFY(nameLocked);
        QCOMPARE(shownName, QString("Bâtiment Nord"));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC WHERE BLOC = 'Bâtiment Nord' AND OBSERVATION = 'Aile nord'"), 1);
        QCOMPARE(s.grid(Tab::TRAVAUX)->rows().rowCount(), 1); // its works are still its own
        select(s, 1, 1, "BLOC D");
        QVERIFY(s.commands(Tab::BLOC)->modify());
        // After the rename the current row is found under its new name, not under the key it had
        // when the editor opened.
        QCOMPARE(s.grid(Tab::BLOC)->currentValue("BLOC").toString(), QString("BLOC E"));

        QVERIFY(s.commands(Tab::CONTRAT)->modify()); // contract 1 has blocks
        QVERIFY(numberLocked);
        sql("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION) VALUES (1, 3, 'VRD')");
        // The contract was inserted without passing through the screen, so its list is read again
        // before the row can be selected.
        s.readContrats();
        // Contract 3 has no block under it, so its number may still be changed, unlike that of
        // contract 1 above.
        select(s, 1, 3);
        QVERIFY(s.commands(Tab::CONTRAT)->modify());
        QVERIFY(freeNumber);

        // PEINTURE is in no statement and has no measured work, so its editor opens where BETON's
        // would be refused. "12,5" typed with a comma is stored as 12.5.
        select(s, 1, 2, "BLOC C", "PEINTURE");
        QVERIFY(s.commands(Tab::TRAVAUX)->modify());
        QVERIFY(same(scalar(db(), "SELECT QTE FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE NUM_P_C_B_T = 4"), 12.5));
        QCOMPARE(script.runs().last().title, QString("Modifier TRAVAUX"));

        // A save the database refuses (a block name already used) says so and
        // keeps the editor open until Annuler.
        MessageScript said;
        // Two steps for one add(): OK in the first is refused and leaves the editor open, so the
        // second is needed to cancel it.
        ModalScript again({fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC>([](auto& e) { retype(e.nameBox(), "BLOC A"); }),
                           [](QDialog& d) { d.reject(); }});
        select(s, 1, 1);
        QVERIFY(!s.commands(Tab::BLOC)->add());
        // The message spells out the whole key, project 1, contract 1 and the block, since a
        // block's name has to be unique only within its contract.
        QCOMPARE(said.texts(),
                 QStringList{"« 1 / 1 / BLOC A » existe déjà : choisissez un autre nom."});
        // BLOC A, BLOC B, BLOC E (renamed from BLOC D) and Bâtiment Nord; the refused one isn't
        // among them.
        QCOMPARE(count("SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC WHERE NUM_CONTRAT = 1"), 4);
    }

    // Company required and focused; the name wins when both are missing.
    void projectDialogFocus() {
        seed();
        TF_PROJET s(data1);
        QStringList focus;
        auto focused = [&](TF_Ajouter_Modifier_PROJET& e) {
            QWidget* f = e.focusWidget();
            if (f == e.nameBox()) return QString("name");
            // The focus can be on the line edit inside the company box, so its children count as
            // the box too.
            if (f == e.companyBox() || e.companyBox()->isAncestorOf(f)) return QString("company");
            return QString("other");
        };
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET&>(d);
            // The three refused attempts go in turn: nothing filled in, then a name without a
            // company, then a company with a name made only of spaces, which counts as missing.
            pressOk(e);
            focus << focused(e);
            retype(e.nameBox(), "lycee");
            pressOk(e);
            focus << focused(e);
            e.companyBox()->setKey(2);
            retype(e.nameBox(), "  ");
            pressOk(e);
            focus << focused(e);
            QVERIFY(e.isVisible());
            retype(e.nameBox(), "lycee");
            // With both values present this OK is accepted and closes the editor, so add() returns
            // true.
            pressOk(e);
        }});
        QVERIFY(s.commands(Tab::PROJET)->add());
        QCOMPARE(focus, QStringList({"name", "company", "name"}));
        // The seed uses project numbers 1 and 2, so this one gets 3, and its name is stored in
        // upper case.
        QCOMPARE(count("SELECT NUM_PROJET FROM PROJET WHERE PROJET = 'LYCEE' AND NUM_ENTREPRISE = 2"), 3);

        // Escape in the open company list closes the list only; the next one
        // closes the dialog as "Annuler".
        bool listWasOpen = false, editorStayed = false;
        ModalScript escape({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_PROJET&>(d);
            QCOMPARE(e.companyBox()->rows().rowCount(), 2);
            retype(e.companyBox()->lineEdit(), "cosi");
            listWasOpen = e.companyBox()->isListVisible();
            QCOMPARE(e.companyBox()->listedTexts(), QStringList{"2 COSIDER"});
            // The first Escape goes to the open list. The second is sent to whichever widget has
            // the focus once the list has closed, as a key press by the user would be.
            QTest::keyClick(e.companyBox()->listView(), Qt::Key_Escape);
            editorStayed = d.isVisible() && !e.companyBox()->isListVisible();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }});
        QVERIFY(!s.commands(Tab::PROJET)->add());
        QVERIFY(listWasOpen);
        QVERIFY(editorStayed);
        QCOMPARE(escape.runs().first().result, int(QDialog::Rejected));
    }

    // The type list holds each used type once; a new type is kept, upper case.
    void blockTypeAndWorksUnit() {
        seed();
        TF_PROJET s(data1);
        select(s, 1, 2);
        QStringList offered, units;
        ModalScript script({
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC>([&](auto& e) {
                e.typeBox()->showPopup();
                // The seed has R+2 on two blocks and R+4 on one; two entries, not three, show that
                // repeats are merged.
                offered = e.typeBox()->listedTexts();
                e.typeBox()->hidePopup();
                retype(e.nameBox(), "bloc d");
                retype(e.typeBox()->lineEdit(), "duplex");
            }),
            fill<TF_Ajouter_Modifier_PROJET_CONTRAT_BLOC_TRAVAUX>([&](auto& e) {
                e.worksBox()->setKey("BETON");
                units << e.unitLabel()->text();
                // Typing narrows the list to CARRELAGE and Return picks it. The unit is read after
                // each choice, so the label has to follow from M3 to M2.
                retype(e.worksBox()->lineEdit(), "carr");
                QTest::keyClick(e.worksBox()->listView(), Qt::Key_Return);
                units << e.unitLabel()->text();
                retype(e.quantityBox(), "7");
                // A space between thousands and a decimal comma are accepted: this is stored as
                // 1500.5.
                retype(e.subcontractPriceBox(), "1 500,5");
            }),
        });
        QVERIFY(s.commands(Tab::BLOC)->add());
        QCOMPARE(offered, QStringList({"R+2", "R+4"}));
        QCOMPARE(scalar(db(), "SELECT TYPE1 FROM PROJET_CONTRAT_BLOC WHERE BLOC = 'BLOC D'").toString(),
                 QString("DUPLEX"));
        // Works are added under the current block, so the new one is made current before the next
        // command.
        QVERIFY(s.grid(Tab::BLOC)->setCurrentKey({1, 2, "BLOC D"}));
        QVERIFY(s.commands(Tab::TRAVAUX)->add());
        QCOMPARE(units, QStringList({"M3", "M2"}));
        const RowSet w = RowSet::fetch(db(), "SELECT TRAVAUX, QTE, PRIX_SOUS_TRAITANT, PRIX_MAIN_D_OEUVRE, "
                                             "NUM_P_C_B_T FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE BLOC = 'BLOC D'");
        // Works rows are numbered over the whole table and not within the block: the seed uses 1
        // to 4, so the first row of BLOC D gets 5.
        QCOMPARE(w.rowValues(0, {"TRAVAUX", "NUM_P_C_B_T"}), QVariantList({"CARRELAGE", 5}));
        QVERIFY(same(w.value(0, "PRIX_SOUS_TRAITANT"), 1500.5));
        QVERIFY(same(w.value(0, "PRIX_MAIN_D_OEUVRE"), 0.0)); // nothing copied from the catalog
        QCOMPARE(s.grid(Tab::TRAVAUX)->currentValue("TRAVAUX").toString(), QString("CARRELAGE"));
    }

    void companyDialog() {
        TF_PROJET s(data1);
        bool stayed = false;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_ENTREPRISE&>(d);
            // OK on the empty editor must be refused, with the focus put on the name; the same
            // editor is then filled in and saved.
            pressOk(e); // no name
            stayed = e.isVisible() && e.focusWidget() == e.nameBox();
            retype(e.nameBox(), "cosider");
            retype(e.arabicNameBox(), "كوسيدار");
            // field() gives the box by its column name under a more general type, hence the cast.
            // The leading zeros show that the value is kept as text.
            retype(static_cast<QLineEdit*>(e.field("NIF")), "0001");
            // Emptying the box is not the same as leaving its proposed value: the column must
            // still receive 0 and not a null.
            retype(e.capitalBox(), "");
            pressOk(e);
        }});
        QVERIFY(s.commands(Tab::ENTREPRISE)->add());
        QVERIFY(stayed);
        const RowSet r = RowSet::fetch(db(), "SELECT NUM_ENTREPRISE, ENTREPRISE, ENTREPRISE_AR, NIF, CAPITAL FROM ENTREPRISE");
        QCOMPARE(r.rowValues(0, {"NUM_ENTREPRISE", "ENTREPRISE", "ENTREPRISE_AR", "NIF"}),
                 QVariantList({1, "COSIDER", "كوسيدار", "0001"}));
        QVERIFY(same(r.value(0, "CAPITAL"), 0.0)); // emptied: 0 before posting
    }

    // Other workstations' saves arrive by their events; entering a tab
    // re-reads its figures.
    void otherWorkstations() {
        seed();
        TF_PROJET s(data1);
        select(s, 1, 1, "BLOC A");
        tdb.otherExec("INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT, OBSERVATION) VALUES (1, 7, 'EXTENSION')");
        // The event of the other connection arrives some time after its commit, so the condition
        // is tried again until it holds instead of being checked once.
        QVERIFY(test::waitUntil([&] { return s.grid(Tab::CONTRAT)->rows().findRow({"NUM_CONTRAT"}, {7}) >= 0; }));
        tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC SET TYPE1 = 'R+5' WHERE BLOC = 'BLOC A'");
        QVERIFY(test::waitUntil([&] { return s.grid(Tab::BLOC)->currentValue("TYPE1") == QVariant("R+5"); }));
        tdb.otherExec("UPDATE PROJET_CONTRAT_BLOC_TRAVAUX SET QTE = 20 WHERE NUM_P_C_B_T = 1");
        QVERIFY(test::waitUntil([&] {
            const DataGrid* g = s.grid(Tab::TRAVAUX);
            const int r = g->rows().findRow({"TRAVAUX"}, {"BETON"});
            // Both figures must change together: 3 billed units of 20 make 15 %, where 10 units
            // made 30 %. The row is looked up again on each try because the grid may have been
            // reloaded in between.
            return r >= 0 && same(g->value(r, "QTE"), 20.0) && same(g->value(r, "Taux"), 15.0);
        }));
        tdb.otherExec("UPDATE ENTREPRISE SET ENTREPRISE = 'SONATRACH SPA' WHERE NUM_ENTREPRISE = 1");
        QVERIFY(test::waitUntil([&] { return s.grid(Tab::ENTREPRISE)->value(0, "ENTREPRISE") == QVariant("SONATRACH SPA"); }));
        tdb.otherExec("INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (3, 1, 'STADE')");
        QVERIFY(test::waitUntil([&] { return s.grid(Tab::PROJET)->rows().rowCount() == 3; }));

        // Statement lines post no event this screen hears: the project tab
        // shows them once entered again.
        tdb.otherExec("INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, BLOC, "
                      "TRAVAUX, QTE) VALUES (1, 1, 1, 'BLOC A', 'CARRELAGE', 6)");
        // The project tab is already the current one, and choosing it again would change nothing.
        // Going to another tab first makes the next line a real entry, which triggers the reading.
        s.tabs()->setCurrentIndex(Tab::TRAVAUX);
        s.tabs()->setCurrentIndex(Tab::PROJET);
        // The 4 units of the seed and the 6 just inserted make 10.
        QVERIFY(same(s.grid(Tab::PROJET)->value(0, "QUANTITE_SITUATION"), 10.0));
        QCOMPARE(s.grid(Tab::PROJET)->currentValue("NUM_PROJET").toInt(), 1); // the current row stays
    }

    void openedByTheProjectButton() {
        // The registry knows the screen only after this call, so it comes before create().
        registerProjetScreen();
        // Created without a parent, so nothing else would delete the dialog; the pointer does it
        // when the test ends.
        std::unique_ptr<QDialog> screen(ScreenRegistry::create("B_PROJET", nullptr));
        QVERIFY(screen);
        QCOMPARE(screen->objectName(), QString("TF_PROJET"));
        QCOMPARE(screen->windowTitle(), QString("LES PROJETS"));
        auto* tabs = screen->findChild<QTabWidget*>();
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i) names << tabs->tabText(i);
        // The order is part of the contract with the code: Tab values are passed straight to
        // setCurrentIndex(), so a tab that is moved must move in the enumeration too.
        QCOMPARE(names, QStringList({"PROJET", "CONTRAT", "BLOC", "TRAVAUX", "ENTREPRISE"}));
        QCOMPARE(tabs->currentIndex(), 0);
    }
};

QTEST_MAIN(TstProjet)
#include "tst_projet.moc"
