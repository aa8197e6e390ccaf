// The purchase screens on the real database: suppliers and their opening
// balances, products, the purchase document with its lines, separate
// payments, the statement's double-click, and what another workstation's
// saves change in an open document.

#include "PurchaseFixture.h"
#include "data/Data1.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "purchases/AchatScreen.h"
#include "purchases/FormeAchat.h"
#include "purchases/ProduitScreen.h"
#include "purchases/PurchaseEditors.h"
#include "shell/ScreenRegistry.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"
#include "ui/UpperLineEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using pfixture::at;
using Kind = Messages::Kind;
using List = TF_Achat::List;

namespace {

// Reads the column as displayed: visibleRows() gives the rows left by the grid in its own order,
// and each is passed to value() as it stands.
QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->value(r, field).toString();
    return out;
}

// Accepts focus on a child too, since a combo or an edit may hand it to an inner widget. The
// equality test is needed because a widget is not its own ancestor. With no focus widget in the
// application the answer is false.
bool hasFocus(QWidget* w) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

// Builds a script step that fills in the line editor and presses OK. The texts are captured by
// value because the step runs later, when the caller's temporaries are gone. If another dialog is
// up, the reference cast throws.
ModalScript::Step line(const QString& produit, const QString& qte, const QString& prix) {
    return [=](QDialog& d) {
        auto& e = dynamic_cast<TF_Ajouter_Modifier_ACHAT_LIG&>(d);
        e.productBox()->setKey(produit);
        retype(e.quantityBox(), qte);
        retype(e.priceBox(), prix);
        pressOk(e);
    };
}

} // namespace

// Qt Test runs the private slots in their order of declaration, on one shared connection and
// database. Purchases are emptied before each test, but suppliers and products are not, so a test
// that adds one also removes it.
class TstAchat : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb and therefore destroyed before it: the connection goes before the
    // database it uses.
    Data1 data1;
    // Asked for at each use and not kept in a field, because cancelledAfterACut has the connection
    // cut and restored in mid-suite.
    QSqlDatabase db() { return data1.C1(); }
    // A null result reads as 0, so an expected 0 does not tell a null from a zero.
    int count(const QString& sql, const QVariantList& p = {}) {
        return scalar(db(), sql, p).toInt();
    }
    double number(const QString& sql, const QVariantList& p = {}) {
        return scalar(db(), sql, p).toDouble();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        pfixture::site(db());
        // Both events are primed before any test, since anotherWorkstationsLine waits for a row
        // inserted by another attachment to show up by itself.
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_ACHAT"));
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_ACHAT_LIG"));
    }
    // Runs before each test and before each data row. An empty ACHAT is what lets newDocument and
    // cancelledDocument expect the number 1.
    void init() { pfixture::clearPurchases(db()); }

    // Upper-case names; "Fournisseur Utulisé." for a supplier named by a
    // purchase; one with opening balances only goes with them after two Yes.
    void suppliers() {
        TF_Achat screen(data1);
        screen.tabs()->setCurrentIndex(TF_Achat::Fournisseurs);
        {
            // The block limits the life of both scripts, so that the later ones start with no
            // steps or messages left over.
            MessageScript messages;
            ModalScript script({[](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_Fournisseur&>(d);
                retype(e.nameBox(), "sarl béton plus");
                retype(e.mobile1Box(), "0661");
                pressOk(e);
            }});
            QVERIFY(screen.fournisseurCommands()->add());
            QCOMPARE(script.runs()[0].title, QString("Ajouter Fournisseur"));
            QVERIFY(messages.asked().isEmpty());
        }
        // The comparison is exact, so a count of 1 also shows that the typed é was raised to É.
        QCOMPARE(count("SELECT COUNT(*) FROM FOURNISSEUR WHERE FOURNISSEUR = 'SARL BÉTON PLUS'"),
                 1);
        // The list stands on the new supplier after the add; the balance and the removal below act
        // on that current row.
        QCOMPARE(screen.currentSupplier(), QString("SARL BÉTON PLUS"));

        // Opening balances on two projects: two rows named by their project, summed.
        pfixture::opening(db(), "SARL BÉTON PLUS", 1, 1000);
        // Three presses of OK on one editor: two are refused, each putting the focus on the first
        // box still missing, and the third saves.
        ModalScript balance({[](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL&>(d);
            retype(e.amountBox(), "");
            pressOk(e); // both empty: stays, focus on the project
            // A failed check inside a step returns from the lambda only, not from the test; Qt
            // Test still records the failure.
            QVERIFY(e.isVisible() && hasFocus(e.projectBox()));
            e.projectBox()->setKey(2);
            pressOk(e); // the amount still empty
            QVERIFY(e.isVisible() && hasFocus(e.amountBox()));
            // The decimal comma is accepted: 250,5 is stored as 250.5, which with the 1000 already
            // on project 1 makes the 1250.5 awaited below.
            retype(e.amountBox(), "250,5");
            pressOk(e);
        }});
        QVERIFY(screen.soldeCommands()->add());
        QCOMPARE(column(screen.grid(List::Soldes), "PROJET"), (QStringList{"ECOLE", "HOPITAL"}));
        // The list is read again at each try until the sum shows. 1250.5 has an exact binary form,
        // so comparing with == is sound here.
        QVERIFY(test::waitUntil([&] {
            screen.read(List::Suppliers);
            return screen.grid(List::Suppliers)->currentValue("SOLDE_INITIAL").toDouble() == 1250.5;
        }));

        // Used by a purchase: refused, balances kept.
        pfixture::payment(db(), 1, at(2024, 1, 2), "SARL BÉTON PLUS", 1, 5);
        {
            MessageScript refused;
            QVERIFY(!screen.fournisseurCommands()->remove());
            // The whole list is compared: one warning and nothing else, so no confirmation was
            // asked before the refusal.
            QCOMPARE(refused.asked(),
                     (QList<MessageScript::Asked>{{Kind::Warn, "Fournisseur Utulisé."}}));
        }
        pfixture::exec(db(), "DELETE FROM ACHAT");
        // Yes then No keeps him; two Yes delete him and his balances.
        {
            // Answers are used in the order given: Yes to the first question, No to the second,
            // and remove() reports that nothing was deleted.
            MessageScript yesNo({true, false});
            QVERIFY(!screen.fournisseurCommands()->remove());
            QCOMPARE(yesNo.texts().first(), QString("Confirmez la Suppression ?  SARL BÉTON PLUS"));
        }
        MessageScript yes({true, true});
        QVERIFY(screen.fournisseurCommands()->remove());
        QCOMPARE(count("SELECT COUNT(*) FROM FOURNISSEUR WHERE FOURNISSEUR = 'SARL BÉTON PLUS'"),
                 0);
        // No WHERE is needed: init() emptied the table, and both rows written since belong to this
        // supplier.
        QCOMPARE(count("SELECT COUNT(*) FROM FOURNISSEUR_SOLDE_INITIAL"), 0);

        // A supplier named by a purchase keeps his name.
        pfixture::payment(db(), 2, at(2024, 1, 2), "ENACT", 1, 5);
        // The supplier used so far has just been deleted, so another one has to be made current
        // before modify().
        screen.chooseSupplier("ENACT");
        bool locked = false;
        ModalScript modify({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_Fournisseur&>(d);
            // Kept in a variable and checked after modify() returns, so that the editor is closed
            // whatever the value was.
            locked = e.nameBox()->isReadOnly();
            e.reject();
        }});
        screen.fournisseurCommands()->modify();
        QVERIFY(locked);

        // Double-click shows his statement.
        emit screen.grid(List::Suppliers)
            ->rowActivated(screen.grid(List::Suppliers)->currentSourceRow());
        // Activating the row does two things: it brings the statement tab forward and puts the
        // supplier of that row in its chooser.
        QCOMPARE(screen.tabs()->currentIndex(), int(TF_Achat::Situations));
        QCOMPARE(screen.supplierChooser()->key().toString(), QString("ENACT"));
    }

    void products() {
        TF_Produit screen(data1);
        ModalScript script({[](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_Produit&>(d);
            retype(e.nameBox(), "gravier 15/25");
            pressOk(e);
        }});
        QVERIFY(screen.commands()->add());
        QCOMPARE(script.runs()[0].title, QString("Ajouter Produit"));
        QVERIFY(column(screen.grid(), "PRODUIT").contains("GRAVIER 15/25"));
        // The document has to exist before its line, which carries its number. It is the line, not
        // the header, that names the product.
        pfixture::purchase(db(), 1, at(2024, 1, 2), "ENACT", 1);
        pfixture::line(db(), 1, "GRAVIER 15/25", 1, 1);
        QVERIFY(screen.grid()->setCurrentKey({"GRAVIER 15/25"}));
        {
            MessageScript refused;
            QVERIFY(!screen.commands()->remove());
            QCOMPARE(refused.texts(), QStringList{"Produit Utulisé."});
        }
        // Only the header is deleted, yet the product is expected to be free afterwards, so its
        // line has to go along with the header.
        pfixture::exec(db(), "DELETE FROM ACHAT");
        MessageScript yes({true, true});
        QVERIFY(screen.commands()->remove());
        QCOMPARE(count("SELECT COUNT(*) FROM PRODUIT WHERE PRODUIT = 'GRAVIER 15/25'"), 0);
    }

    // A new document: line buttons wait for the project; lines added,
    // changed and deleted keep the header equal to them; OK keeps it.
    void newDocument() {
        TF_Achat screen(data1);
        bool waited = false;
        QString shownNumber;
        // Steps are taken in the order dialogs open, not the order they end. The document opens
        // first and its step is still running when the two adds open the line editors (second and
        // third steps) and modify() opens the fourth.
        ModalScript script({
            [&](QDialog& d) {
                auto& doc = dynamic_cast<TF_Forme_Achat&>(d);
                QVERIFY(doc.okButton()->isVisible());
                shownNumber = doc.numberLabel()->text();
                doc.supplierBox()->setKey("COSIDER");
                // Choosing a supplier alone saves nothing: the line panel stays disabled because a
                // line needs a stored header, and only the project triggers that save.
                waited = !doc.linePanel()->isEnabled() && !doc.isSaved();
                doc.projectBox()->setKey(1); // saved now
                QVERIFY(doc.isSaved() && doc.linePanel()->isEnabled());
                QVERIFY(doc.lineCommands()->add());
                QVERIFY(doc.lineCommands()->add());
                QApplication::setActiveWindow(&doc); // back from the line editors
                // Worked through: 2 x 150 + 1 x 50 = 350, less the discount of 50 is 300, plus 19
                // % (57) gives the net of 357 checked below.
                retype(doc.remiseBox(), "50");
                emit doc.remiseBox()->editingFinished(); // validated
                retype(doc.tauxBox(), "19");
                emit doc.tauxBox()->editingFinished();
                // The box holds an optional number; an empty box becomes 0 here and fails the
                // comparison.
                QCOMPARE(doc.netBox()->value().value_or(0), 357.0);
                // The footer adds up the lines alone, so the discount does not touch it.
                QCOMPARE(doc.lines()->footerText("MONTANT"), QString("350.00"));
                // Changed line: 1 x 50 -> 3 x 50.
                QVERIFY(doc.lines()->setCurrentKey({doc.lines()->rows().value(
                    doc.lines()->rows().findRow({"PRODUIT"}, {"SABLE"}), "ID_LIG")}));
                // The line goes from 50 to 150, which brings the lines to 450 and, less the
                // discount of 50, HT to 400.
                QVERIFY(doc.lineCommands()->modify());
                QCOMPARE(doc.htBox()->value().value_or(0), 400.0);
                QTest::mouseClick(doc.okButton(), Qt::LeftButton);
            },
            line("CIMENT", "2", "150"),
            line("SABLE", "1", "50"),
            [](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_ACHAT_LIG&>(d);
                retype(e.quantityBox(), "3");
                pressOk(e);
            },
        });
        MessageScript messages;
        QVERIFY(screen.addAchat());
        QVERIFY(waited);
        QVERIFY(messages.asked().isEmpty());
        // The number was read before anything was saved; reading the row back under it shows that
        // the number displayed is the one stored.
        const int num = shownNumber.toInt();
        QCOMPARE(num, 1);
        const RowSet a = RowSet::fetch(db(), "SELECT * FROM ACHAT WHERE NUM_ACHAT = ?", {num});
        // TOTAL is the sum of the lines before the discount, HT the sum after it, and NET_A_PAYER
        // adds the tax: 450, 400, then 400 + 76 = 476.
        QCOMPARE(a.value(0, "TOTAL").toDouble(), 450.0);
        QCOMPARE(a.value(0, "HT").toDouble(), 400.0);
        QCOMPARE(a.value(0, "NET_A_PAYER").toDouble(), 476.0);
        QCOMPARE(a.value(0, "FOURNISSEUR").toString(), QString("COSIDER"));
        QCOMPARE(a.value(0, "OPERATION").toString(), QString("Achat"));
        QCOMPARE(a.value(0, "CREE_PAR").toString(), data1.currentUserName());
        QCOMPARE(screen.grid(List::Achats)->currentValue("NUM_ACHAT").toInt(), num);

        // Existing document: Escape keeps it and what was typed; the line
        // deleted takes its amount off.
        ModalScript again({[&](QDialog& d) {
            auto& doc = dynamic_cast<TF_Forme_Achat&>(d);
            // An existing document shows no OK button: it is left with Escape, and that counts as
            // accepted, as the result checked below shows.
            QVERIFY(!doc.okButton()->isVisible());
            MessageScript yes({true, true});
            // The key of a line is its ID_LIG, which the test cannot know in advance, so it is
            // looked up through the product.
            QVERIFY(doc.lines()->setCurrentKey({doc.lines()->rows().value(
                doc.lines()->rows().findRow({"PRODUIT"}, {"CIMENT"}), "ID_LIG")}));
            QVERIFY(doc.lineCommands()->remove());
            QCOMPARE(yes.texts().first(), QString("Confirmez la Suppression ?  CIMENT"));
            QApplication::setActiveWindow(&doc);
            retype(doc.remarkBox(), "livré");
            emit doc.remarkBox()->editingFinished();
            QTest::keyClick(&doc, Qt::Key_Escape);
        }});
        QVERIFY(screen.modifyAchat());
        QCOMPARE(again.runs()[0].result, int(QDialog::Accepted));
        // Only the sand is left: 3 x 50 = 150, less 50 is 100, plus 19 % gives 119.
        QCOMPARE(number("SELECT NET_A_PAYER FROM ACHAT WHERE NUM_ACHAT = ?", {num}), 119.0);
        QCOMPARE(scalar(db(), "SELECT OBSERVATION FROM ACHAT").toString(), QString("livré"));
    }

    // An open document deleted by another workstation: what was typed
    // cannot be saved; that is said, and Escape asks before leaving it.
    void documentDeletedMeanwhile() {
        pfixture::purchase(db(), 3, at(2024, 2, 1), "ENACT", 1);
        // The result of load() is dereferenced unchecked, which holds because the row was inserted
        // just above.
        Record header = *Record::load(db(), "ACHAT", {3});
        TF_Forme_Achat doc(data1, header, false);
        doc.show();
        // Runs on the other attachment, so the open document still holds a header whose row no
        // longer exists.
        tdb.otherExec("DELETE FROM ACHAT WHERE NUM_ACHAT = 3");
        QApplication::setActiveWindow(&doc);
        retype(doc.remiseBox(), "10");
        // The two answers go to the two questions only; the notices that come before them use
        // none.
        MessageScript messages({false, true}); // stay, then leave
        doc.reject();
        QVERIFY(doc.isVisible());
        doc.reject();
        QVERIFY(!doc.isVisible());
        // Each of the two reject() calls gives a pair: the notice that the row was deleted, then
        // the question whether to leave. Hence four messages for two answers.
        QCOMPARE(messages.asked().size(), 4);
        QVERIFY(messages.texts()[0].contains("supprimée"));
        QCOMPARE(messages.asked()[1].kind, Kind::Ask);
        // Neither attempt to save the typed discount brought the deleted row back.
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT"), 0);
    }

    // Annuler or Escape on a new document deletes it with its lines; the
    // number shown is replaced when another workstation takes it.
    void cancelledDocument() {
        TF_Achat screen(data1);
        MessageScript messages;
        ModalScript script({
            [&](QDialog& d) {
                auto& doc = dynamic_cast<TF_Forme_Achat&>(d);
                // The number is only a proposal while the document is unsaved, which is why the
                // insert below can still take it.
                QCOMPARE(doc.numberLabel()->text(), QString("1"));
                tdb.otherExec("INSERT INTO ACHAT (NUM_ACHAT, NUM_PROJET, HT, TAXE_TVA, TVA, "
                              "MODE_REGLEMENT, DATE_ACHAT) VALUES (1, 2, 0, 0, 0, 'Espèces', "
                              "CURRENT_TIMESTAMP)");
                // This choice saves the document: number 1 is refused as taken, the user is told,
                // and the save goes through under 2 within the same call.
                doc.projectBox()->setKey(1);
                QVERIFY(doc.isSaved());
                QCOMPARE(doc.numberLabel()->text(), QString("2"));
                QVERIFY(doc.lineCommands()->add());
                // Escape gives the opposite result from an existing document: on one just created
                // it means cancel, so addAchat() returns false.
                QTest::keyClick(&doc, Qt::Key_Escape);
            },
            line("FER 12", "10", "95"),
        });
        QVERIFY(!screen.addAchat());
        // The change of number is the only message; the cancelled document and its line are
        // removed without a question.
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.texts().first().contains("N° 1 a été pris"));
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT"), 1); // the other workstation's
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT_LIG"), 0);
    }

    // The server cuts the program's attachment after the header and a line
    // are saved; "Annuler" cannot remove the document then: the user is told
    // exactly what stays, and it goes at reconnection, unless another
    // workstation changed it meanwhile (then it is kept, and said).
    void cancelledAfterACut_data() {
        QTest::addColumn<QString>("meanwhile"); // run by another workstation before reconnection
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("said");
        // An empty statement means that nobody touches the document in between. The value of kept
        // serves for both tables, since the document has exactly one line.
        QTest::newRow("unchanged: removed") << "" << 0 << "est supprimé";
        QTest::newRow("changed by another post: kept")
            << "UPDATE ACHAT SET OBSERVATION = 'GARDÉ' WHERE NUM_ACHAT = 1" << 1
            << "modifié entre-temps par un autre poste ; il est gardé";
    }
    void cancelledAfterACut() {
        QFETCH(QString, meanwhile);
        QFETCH(int, kept);
        QFETCH(QString, said);
        // The delay leaves time for the other workstation's statement to run before the program is
        // connected again. data1 is shared, so the setting also holds for the tests that follow.
        data1.setReconnectDelays(300, 300);
        QStringList infos;
        // What becomes of the document after the reconnection comes through this reporter, while
        // the refusal at the moment of cancelling goes to the MessageScript.
        setInfoReporter([&](const QString& t) { infos << t; });
        TF_Achat screen(data1);
        MessageScript messages;
        ModalScript script({
            [&](QDialog& d) {
                auto& doc = dynamic_cast<TF_Forme_Achat&>(d);
                doc.supplierBox()->setKey("ENACT");
                doc.projectBox()->setKey(1);
                QVERIFY(doc.lineCommands()->add());
                // The line must be stored before the cut: it is the one that the message counts,
                // with its total of 1 x 100.
                QCOMPARE(doc.lines()->rows().rowCount(), 1);
                // The program's own attachment number has to be read on its own connection, while
                // that still works. Deleting its row in MON$ATTACHMENTS from the other attachment
                // makes Firebird close it.
                const QVariant id = scalar(db(), "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
                tdb.otherExec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {id});
                QTest::mouseClick(doc.cancelButton(), Qt::LeftButton);
            },
            line("CIMENT", "1", "100"),
        });
        // The document counts as cancelled for the caller, although its rows are still in the
        // database at this point.
        QVERIFY(!screen.addAchat());
        QCOMPARE(messages.texts().size(), 1);
        QCOMPARE(messages.texts().first(),
                 QString("Le serveur est injoignable : le bon N° 1 n'a pas pu être supprimé.\n"
                         "Il reste enregistré pour l'instant, avec sa ligne (total 100.00).\n"
                         "Il sera supprimé dès que la connexion sera rétablie, sauf si un autre "
                         "poste l'a modifié entre-temps."));
        // Has to come before the wait: the pending deletion is decided at reconnection, and by
        // then the document must already differ.
        if (!meanwhile.isEmpty()) tdb.otherExec(meanwhile);
        // Both conditions are needed, as the connection can be back before the fate of the
        // document has been reported.
        QVERIFY(test::waitUntil([&] { return data1.isConnected() && !infos.isEmpty(); }));
        setInfoReporter({});
        QCOMPARE(infos.size(), 1);
        QVERIFY2(infos.first().contains("le bon N° 1") && infos.first().contains(said),
                 qPrintable(infos.first()));
        // Header and line share one fate: both are gone (0) or both are kept (1).
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT"), kept);
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT_LIG"), kept);
    }

    // Every box of the document, and what it computes, within its limits:
    // refused with one message naming the box, nothing stored; a negative
    // quantity (goods returned) is a line like any other.
    void limits_data() {
        QTest::addColumn<QString>("box"); // REMISE, TAXE_TVA or a line "qte x prix"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::addColumn<double>("net");      // NET_A_PAYER stored afterwards
        // The common end of the messages about amounts; the rows put the box or the computed value
        // in front of it.
        const QString amounts = "il doit être compris entre -999 999 999 999.99 et "
                                "999 999 999 999.99.";
        QTest::newRow("rate 1001 %")
            << "TAXE_TVA"
            << "1001"
            << "Le nombre « 1001 » de « TVA (%) » est hors limites : il doit être compris entre "
               "-1 000.00 et 1 000.00."
            << 1000.0;
        // The bound itself is allowed: 1000 % of 1000 is 10000 of tax, so the net is 11000.
        QTest::newRow("rate 1000 %") << "TAXE_TVA"
                                     << "1000"
                                     << "" << 11000.0;
        QTest::newRow("discount 1e15")
            << "REMISE"
            << "1000000000000000"
            << "Le nombre « 1000000000000000 » de « Remise » est hors limites : " + amounts
            << 1000.0;
        // Quantity and price are each accepted, but their product is not: (1e15 - 1) x (1e12 -
        // 0.01) is about 1e27 less 1.1e13, the amount quoted in the message.
        QTest::newRow("line 1e15 x 1e12")
            << "LINE"
            << "999999999999999 x 999999999999,99"
            << "« Montant » (999 999 999 999 989 000 000 000 000.00) est hors limites : " + amounts
            << 1000.0;
        // The line alone is just under the bound; with the 1000 already in the document it makes 1
        // 000 000 000 999. The message therefore names the document's HT and not the line's
        // amount.
        QTest::newRow("a line that takes the net past the bound")
            << "LINE"
            << "1 x 999999999999"
            << "« Montant HT » (1 000 000 000 999.00) est hors limites : " + amounts << 1000.0;
        // -2 x 150 = -300, which brings the 1000 of the document down to 700.
        QTest::newRow("negative quantity: goods returned") << "LINE"
                                                           << "-2 x 150"
                                                           << "" << 700.0;
    }
    // Each row starts from a document with one line of 10 x 100, no discount and no rate, so a
    // refused entry must leave the stored net at 1000.
    void limits() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(double, net);
        pfixture::purchase(db(), 5, at(2024, 2, 1), "ENACT", 1);
        pfixture::line(db(), 5, "CIMENT", 10, 100);
        Record header = *Record::load(db(), "ACHAT", {5});
        TF_Forme_Achat doc(data1, header, false);
        doc.show();
        QApplication::setActiveWindow(&doc);
        MessageScript messages;
        if (box == "LINE") {
            const QStringList parts = typed.split(" x ");
            bool refused = false;
            ModalScript script({[&](QDialog& d) {
                // The step is built and run at once on this dialog, so that what pressing OK did
                // can be looked at right after.
                line("SABLE", parts[0], parts[1])(d);
                refused = d.isVisible();
                // A refused editor is still open; without this reject() its modal loop would not
                // end and add() would not return.
                if (refused) d.reject();
            }});
            // The result is ignored because the data rows expect both outcomes; refused tells them
            // apart.
            doc.lineCommands()->add();
            QCOMPARE(refused, !message.isEmpty());
        } else {
            NumberEdit* edit = box == "REMISE" ? doc.remiseBox() : doc.tauxBox();
            retype(edit, typed);
            emit edit->editingFinished();
            if (!message.isEmpty()) QCOMPARE(edit->text(), typed); // kept for the user
        }
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(number("SELECT NET_A_PAYER FROM ACHAT WHERE NUM_ACHAT = 5"), net);
        // Two lines only when the row adds a valid one; in the other cases the line of the fixture
        // stays alone.
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT_LIG WHERE NUM_ACHAT = 5"),
                 box == "LINE" && message.isEmpty() ? 2 : 1);
        // Hidden and not rejected: reject() would deal again with a value that cannot be saved,
        // and documentDeletedMeanwhile shows that this raises messages.
        doc.hide();
    }

    // A line another workstation changes shows in the open document, totals too.
    void anotherWorkstationsLine() {
        // Discount 0 and rate 10, so the first line of 100 gives a net of 110.
        pfixture::purchase(db(), 7, at(2024, 2, 1), "ENACT", 1, 0, 10);
        pfixture::line(db(), 7, "CIMENT", 1, 100);
        TF_Achat screen(data1);
        // An empty period sets no dates, so the document of February 2024 is in the list whatever
        // the day of the run.
        screen.operationsPeriod()->setPeriod({});
        screen.read(List::Achats);
        QVERIFY(screen.grid(List::Achats)->setCurrentKey({7}));
        bool followed = false;
        ModalScript script({[&](QDialog& d) {
            auto& doc = dynamic_cast<TF_Forme_Achat&>(d);
            QCOMPARE(doc.netBox()->value().value_or(0), 110.0);
            tdb.otherExec("INSERT INTO ACHAT_LIG (NUM_ACHAT, PRODUIT, QTE, PRIX_ACHAT) VALUES "
                          "(7, 'SABLE', 2, 50)");
            // Waits for the row and the total together: 100 + 2 x 50 = 200, plus 10 % is 220. The
            // outcome is only stored, so the document is closed even when the wait fails.
            followed = test::waitUntil([&] {
                return doc.lines()->rows().rowCount() == 2 &&
                       doc.netBox()->value().value_or(0) == 220.0;
            });
            doc.reject();
        }});
        // Closing an existing document with reject() still gives true, as Escape does in
        // newDocument.
        QVERIFY(screen.modifyAchat());
        QVERIFY(followed);
    }

    // A separate payment needs project, account, amount, date and supplier
    // (the focus ends on the last missing); overpaying shows a negative new
    // balance; the statement's double-click opens it with the period copied.
    void separatePayment() {
        pfixture::opening(db(), "COSIDER", 1, 1000);
        TF_Achat screen(data1);
        double after = 0;
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_ACHAT_VERSEMENT&>(d);
            // Clearing the date leaves every required box empty, so the focus lands on the
            // supplier, the last one checked.
            e.dateBox()->clear();
            pressOk(e);
            QVERIFY(e.isVisible() && hasFocus(e.supplierBox()));
            e.supplierBox()->setKey("COSIDER");
            e.dateBox()->setVariant(at(2024, 3, 10, 16));
            emit e.dateBox()->editingFinished();
            // The old balance is there as soon as supplier and date are set, before any project
            // has been chosen.
            QCOMPARE(e.oldBalanceBox()->value().value_or(0), 1000.0);
            retype(e.amountBox(), "1500");
            // Worked out as the amount is typed, before any save: 1000 - 1500 = -500.
            after = e.newBalanceBox()->value().value_or(0);
            pressOk(e);
            QVERIFY(e.isVisible() && hasFocus(e.accountBox())); // project and account missing
            e.projectBox()->setKey(1);
            e.accountBox()->setKey("BNA");
            pressOk(e);
        }});
        QVERIFY(screen.addVersement());
        QCOMPARE(after, -500.0);
        QCOMPARE(script.runs()[0].title, QString("AJOUTER VERSEMENT FOURNISSEUR"));
        const RowSet p = RowSet::fetch(db(), "SELECT * FROM ACHAT");
        QCOMPARE(p.value(0, "OPERATION").toString(), QString("Règlement"));
        QCOMPARE(p.value(0, "VERSEMENT").toDouble(), 1500.0);
        // A payment owes nothing itself: its amount is in VERSEMENT and its net stays 0.
        QCOMPARE(p.value(0, "NET_A_PAYER").toDouble(), 0.0);
        QCOMPARE(p.value(0, "COMPTE1").toString(), QString("BNA"));

        // The statement over March: the payment's row opens its editor.
        screen.chooseSupplier("COSIDER");
        const Period march{QDate(2024, 3, 1), QDate(2024, 3, 31)};
        screen.statementPeriod()->setPeriod(march);
        screen.tabs()->setCurrentIndex(TF_Achat::Situations);
        screen.read(List::Statement);
        DataGrid* st = screen.grid(List::Statement);
        // The opening balance has no row of its own over March, but it is counted: the single row
        // shows 1000 - 1500 = -500.
        QCOMPARE(st->visibleRowCount(), 1);
        QCOMPARE(st->value(0, "SOLDE_GLOBAL").toDouble(), -500.0);
        ModalScript open({[](QDialog& d) {
            QVERIFY(dynamic_cast<TF_Ajouter_Modifier_ACHAT_VERSEMENT*>(&d));
            d.reject();
        }});
        // Cancelling also returns false, so the count of runs below is what shows that the editor
        // really opened.
        QVERIFY(!screen.openStatementRow(0)); // opened, cancelled
        QCOMPARE(open.runs().size(), 1);
        QCOMPARE(screen.operationsPeriod()->period(), march);
        // The opening row opens nothing.
        screen.statementPeriod()->setPeriod({});
        // Without a start date the statement begins with the opening balance as a row, which has
        // no editor behind it.
        screen.read(List::Statement);
        QCOMPARE(st->value(st->visibleRows().first(), "OPERATION").toString(),
                 QString("Solde Initial"));
        QVERIFY(!screen.openStatementRow(st->visibleRows().first()));
    }

    // "Règlement" on a document: the amount becomes its own payment; the
    // balance before it, the document and what remains are shown.
    void paymentOnADocument() {
        pfixture::opening(db(), "ENACT", 1, 200);
        // Net of this document: 2 x 150 + 50 = 350, less 50 is 300, plus 19 % is 357. With the
        // opening 200 that makes 557, and 457 once 100 is paid.
        pfixture::purchase(db(), 9, at(2024, 4, 1), "ENACT", 1, 50, 19);
        pfixture::line(db(), 9, "CIMENT", 2, 150);
        pfixture::line(db(), 9, "SABLE", 1, 50);
        pfixture::exec(db(), "UPDATE ACHAT SET OBSERVATION = 'LIVRAISON CHANTIER' WHERE NUM_ACHAT = 9");
        Record header = *Record::load(db(), "ACHAT", {9});
        TF_Forme_Achat doc(data1, header, false);
        QList<double> shown;
        // Starts as a mark the editor would not show, so that a step that did not run differs from
        // an empty remark.
        QString remarkShown = "?";
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_ACHAT_VERSEMENT2&>(d);
            remarkShown = e.remarkBox()->text();
            e.remarkBox()->setText("chèque 4521");
            retype(e.amountBox(), "100");
            e.accountBox()->setKey("BNA");
            // Here an empty box becomes -1, which none of the four expected amounts equals.
            shown = {e.oldBalanceBox()->value().value_or(-1), e.documentBox()->value().value_or(-1),
                     e.totalBox()->value().value_or(-1), e.newBalanceBox()->value().value_or(-1)};
            pressOk(e);
        }});
        QVERIFY(doc.reglement());
        QCOMPARE(script.runs()[0].title, QString("AJOUTER ACHAT VERSEMENT"));
        QCOMPARE(shown, (QList<double>{200, 357, 557, 457}));
        const RowSet a =
            RowSet::fetch(db(), "SELECT VERSEMENT, COMPTE1, NET_A_PAYER, OBSERVATION FROM ACHAT");
        // The amount and the account are found on the row whose net is 357: a payment made on a
        // document is stored in the document's own row.
        QCOMPARE(a.value(0, 0).toDouble(), 100.0);
        // The payment's remark follows the document's, which stays.
        QCOMPARE(remarkShown, QString());
        QCOMPARE(a.value(0, 3).toString(), QString("LIVRAISON CHANTIER - chèque 4521"));
        QCOMPARE(a.value(0, 1).toString(), QString("BNA"));
        QCOMPARE(a.value(0, 2).toDouble(), 357.0);
    }

    // What a payment pays follows it: paid on a document, that document
    // first; a separate payment, the oldest documents; the list shows what
    // each document was paid and still owes. A document deleted: the
    // payments that paid it pay the others; a payment deleted frees its parts.
    void paymentsPayDocuments() {
        pfixture::purchase(db(), 1, at(2024, 2, 1), "COSIDER", 1);
        pfixture::line(db(), 1, "CIMENT", 6, 100);
        pfixture::purchase(db(), 2, at(2024, 3, 1), "COSIDER", 1);
        pfixture::line(db(), 2, "CIMENT", 4, 100);
        // Gives the share of one payment in each document, keyed by document number; a payment
        // that pays nothing gives an empty map.
        const auto parts = [&](int versement) {
            QMap<int, double> out;
            const RowSet r = RowSet::fetch(
                db(), "SELECT NUM_BON, MONTANT FROM ACHAT_AFFECTATION WHERE NUM_VERSEMENT = ?", {versement});
            for (int i = 0; i < r.rowCount(); ++i)
                out.insert(r.value(i, 0).toInt(), r.value(i, 1).toDouble());
            return out;
        };
        {
            Record header = *Record::load(db(), "ACHAT", {2});
            TF_Forme_Achat doc(data1, header, false);
            ModalScript script({[&](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_ACHAT_VERSEMENT2&>(d);
                retype(e.amountBox(), "150");
                e.accountBox()->setKey("BNA");
                pressOk(e);
            }});
            QVERIFY(doc.reglement());
        }
        // The payment is kept in document 2, so it goes by the number 2 and pays that document,
        // although document 1 is older and unpaid.
        QCOMPARE(parts(2), (QMap<int, double>{{2, 150.0}}));

        TF_Achat screen(data1);
        screen.operationsPeriod()->setPeriod({});
        ModalScript script({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_ACHAT_VERSEMENT&>(d);
            e.supplierBox()->setKey("COSIDER");
            e.projectBox()->setKey(1);
            e.dateBox()->setVariant(at(2024, 3, 10, 16));
            retype(e.amountBox(), "700");
            e.accountBox()->setKey("BNA");
            pressOk(e);
        }});
        QVERIFY(screen.addVersement());
        // The new payment takes number 3. Of its 700, the oldest document takes its full 600 and
        // the remaining 100 goes to document 2, which still owed 400 - 150 = 250.
        QCOMPARE(parts(3), (QMap<int, double>{{1, 600.0}, {2, 100.0}}));
        screen.read(List::Achats);
        DataGrid* g = screen.grid(List::Achats);
        // Nothing for the separate payment: it is no document.
        const auto amounts = [&](const char* field) {
            // A null becomes an empty text, so a row without an amount can be told from one that
            // shows 0.
            QStringList out;
            for (int r : g->visibleRows())
                out << (g->value(r, field).isNull() ? QString() : g->value(r, field).toString());
            return out;
        };
        // Document 2 has received 150 + 100 = 250 of its 400 and still owes 150.
        QCOMPARE(amounts("PAYE"), QStringList({"600", "250", ""}));
        QCOMPARE(amounts("RESTE_DU"), QStringList({"0", "150", ""}));

        // Two questions for each of the two removals.
        MessageScript yes({true, true, true, true});
        QVERIFY(g->setCurrentKey({1}));
        QVERIFY(screen.achatCommands()->remove());
        // With document 1 gone, payment 3 can only go to document 2, up to the 250 that the
        // document's own 150 leaves open; the other 450 pays nothing.
        QCOMPARE(parts(3), (QMap<int, double>{{2, 250.0}}));
        QVERIFY(g->setCurrentKey({3}));
        QVERIFY(screen.achatCommands()->remove());
        // Removing payment 3 takes its share with it and leaves the 150 paid on document 2 itself.
        QCOMPARE(count("SELECT COUNT(*) FROM ACHAT_AFFECTATION"), 1);
        QCOMPARE(parts(2), (QMap<int, double>{{2, 150.0}}));
    }

    // The per-project balances as a spreadsheet, read back by openpyxl.
    void exportReadBack() {
        pfixture::opening(db(), "COSIDER", 2, 1000.5);
        pfixture::payment(db(), 1, at(2024, 1, 9), "ENACT", 1, 250);
        TF_Achat screen(data1);
        QTemporaryDir dir;
        const QString file = dir.filePath("fp.xlsx");
        FileDialogScript files({file});
        // The answer No goes to the question whether to open the file once it is written.
        MessageScript messages({false}); // not opened afterwards
        QVERIFY(screen.exportGrid(List::PerProject));
        QCOMPARE(files.asked().size(), 1);
        QVERIFY(files.asked().first().path.contains("FOURNISSEUR PROJET"));
        QProcess py;
        // The arguments are passed as a list, without a shell, so the path needs no quoting. The
        // script prints each row of the first sheet with its cells joined by a bar; it needs
        // Python 3 with openpyxl on the machine.
        py.start("/usr/bin/python3",
                 {"-c",
                  "import sys, openpyxl\n"
                  "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                  "for r in ws.iter_rows(values_only=True): print('|'.join(str(v) for v in r))",
                  file});
        QVERIFY(py.waitForFinished(30000) && py.exitCode() == 0);
        const QStringList out =
            QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // A title row and at least two balances; this also guards the access to out[0].
        QVERIFY(out.size() >= 3);
        QCOMPARE(out[0], QString("Projet|FOURNISSEUR|SOLDE INITIAL|ACHAT|VERSEMENT|SOLDE"));
        // 0 + 0 - 250 = -250: a payment with no purchase leaves the supplier's balance below zero.
        QVERIFY(out.contains("ECOLE|ENACT|0|0|250|-250"));
        QVERIFY(out.contains("HOPITAL|COSIDER|1000.5|0|0|1000.5"));
    }

    // Creates each screen through the registry by its button's name. Registration has to come
    // first, and as no parent is given the unique_ptr owns the dialog.
    void openedByTheirButtons() {
        registerAchatScreen();
        registerProduitScreen();
        std::unique_ptr<QDialog> achat(ScreenRegistry::create("B_Achat", nullptr));
        QVERIFY(qobject_cast<TF_Achat*>(achat.get()));
        QCOMPARE(achat->windowTitle(), QString("ACHAT"));
        std::unique_ptr<QDialog> produit(ScreenRegistry::create("B_Produit", nullptr));
        QVERIFY(qobject_cast<TF_Produit*>(produit.get()));
        QCOMPARE(produit->windowTitle(), QString("Produits"));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it.
QTEST_MAIN(TstAchat)
#include "tst_achat.moc"
