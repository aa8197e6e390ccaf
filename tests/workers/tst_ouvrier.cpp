// The worker register on the real database and real files: what the editors
// store, the guards of deletions and renames, the opening balances, and the
// documents folder in a program folder of the test's own.

#include "WorkerFixture.h"
#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/OpenFile.h"
#include "platform/AppSettings.h"
#include "shell/ScreenRegistry.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/UpperLineEdit.h"
#include "workers/OuvrierEditors.h"
#include "workers/OuvrierScreen.h"
#include "workers/WorkerDocuments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::pressOk;
using dalu::test::retype;
using Kind = Messages::Kind;

namespace {

ModalScript::Step fillWorker(const QString& name, const QString& type = {},
                             const QString& mobile = {}) {
    return [=](QDialog& d) {
        auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER&>(d);
        retype(e.nameBox(), name);
        if (!type.isEmpty()) retype(e.typeBox(), type);
        if (!mobile.isEmpty()) retype(e.mobile1Box(), mobile);
        pressOk(e);
    };
}

QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->value(r, field).toString();
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstOuvrier : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir program; // the program folder of this run
    QTemporaryDir outside; // where the documents come from

    QSqlDatabase db() { return data1.C1(); }
    int count(const QString& sql, const QVariantList& p = {}) {
        return scalar(db(), sql, p).toInt();
    }
    QString docs(const QString& worker) { return program.path() + "/DOC_OUVRIER/" + worker + "/"; }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(program.isValid() && outside.isValid());
        data1.DIR_DALU_FB = program.path() + "/";
    }

    void init() {
        fixture::site(db());
        QDir(program.path() + "/DOC_OUVRIER").removeRecursively();
    }

    // Name and trade in upper case, the user's stamps; a blank name adds
    // nothing and says nothing; the blanks around a new name go.
    void addWorker() {
        TF_OUVRIER screen(data1);
        MessageScript messages;
        ModalScript script(
            {fillWorker("  karim benali ", "coffreur", "0770 11 22 33"), fillWorker("   ")});
        QVERIFY(screen.workerCommands()->add());
        QVERIFY(!screen.workerCommands()->add());
        QVERIFY(messages.asked().isEmpty());
        QCOMPARE(script.runs()[0].title, QString("Ajouter OUVRIER"));
        const RowSet r = RowSet::fetch(db(), "SELECT * FROM OUVRIER WHERE OUVRIER LIKE 'KARIM%'");
        QCOMPARE(r.rowCount(), 1);
        QCOMPARE(r.value(0, "OUVRIER").toString(), QString("KARIM BENALI"));
        QCOMPARE(r.value(0, "TYPE1").toString(), QString("COFFREUR"));
        QCOMPARE(r.value(0, "MOBILE1").toString(), QString("0770 11 22 33"));
        QCOMPARE(r.value(0, "CREE_PAR").toString(), data1.currentUserName());
        QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER"), 4);
        QCOMPARE(column(screen.workers(), "OUVRIER"),
                 QStringList({"ALI", "KARIM BENALI", "OMAR", "SAID"}));
        QCOMPARE(screen.currentWorker(), QString("KARIM BENALI"));
        QCOMPARE(screen.workers()->footerText("OUVRIER"), QString("4"));
    }

    // A worker named by day work, measured work, a payment or an opening
    // balance stays; only two Yes delete one that nothing names.
    void deletingAWorker() {
        const QList<std::function<void()>> users{
            [&] { fixture::day(db(), 1, fixture::at(2024, 1, 1), "SAID", 1, 1); },
            [&] { fixture::measured(db(), 1, fixture::at(2024, 1, 1), "SAID", 10, 1); },
            [&] { fixture::payment(db(), 1, fixture::at(2024, 1, 1), "SAID", 1, 1); },
            [&] { fixture::opening(db(), "SAID", 2, 0); },
        };
        TF_OUVRIER screen(data1);
        for (const auto& use : users) {
            use();
            QVERIFY(screen.workers()->setCurrentKey({"SAID"}));
            MessageScript refused;
            QVERIFY(!screen.workerCommands()->remove());
            QCOMPARE(refused.asked(),
                     (QList<MessageScript::Asked>{{Kind::Warn, "OUVRIER Utulisé."}}));
            QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER WHERE OUVRIER = 'SAID'"), 1);
            fixture::clearWork(db());
        }
        const QString question = "Confirmez la Suppression ?  SAID";
        for (const QList<bool>& answers : {QList<bool>{false}, QList<bool>{true, false}}) {
            MessageScript no(answers);
            QVERIFY(!screen.workerCommands()->remove());
            QCOMPARE(no.texts().size(), answers.size());
            QCOMPARE(no.texts().last(), question);
            QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER WHERE OUVRIER = 'SAID'"), 1);
        }
        MessageScript yes({true, true});
        QVERIFY(screen.workerCommands()->remove());
        QCOMPARE(yes.texts(), QStringList({question, question}));
        QCOMPARE(column(screen.workers(), "OUVRIER"), QStringList({"ALI", "OMAR"}));
    }

    // A worker nothing names may be renamed; one that a row names keeps his
    // name (the box is read-only, and the database refuses a rename that a
    // row made meanwhile by another workstation would orphan).
    void renamingAWorker() {
        TF_OUVRIER screen(data1);
        fixture::payment(db(), 1, fixture::at(2024, 1, 1), "ALI", 1, 10);
        QVERIFY(screen.workers()->setCurrentKey({"ALI"}));
        bool readOnly = false;
        ModalScript locked({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER&>(d);
            readOnly = e.nameBox()->isReadOnly();
            retype(e.typeBox(), "chef");
            pressOk(e);
        }});
        QVERIFY(screen.workerCommands()->modify());
        QVERIFY(readOnly);
        QCOMPARE(scalar(db(), "SELECT TYPE1 FROM OUVRIER WHERE OUVRIER = 'ALI'").toString(),
                 QString("CHEF"));

        // Unused when the editor opens, used before OK.
        QVERIFY(screen.workers()->setCurrentKey({"SAID"}));
        MessageScript messages;
        QString stayedWith;
        ModalScript race({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER&>(d);
            QVERIFY(!e.nameBox()->isReadOnly());
            retype(e.nameBox(), "said 2");
            tdb.otherExec(
                "INSERT INTO OUVRIER_VERSEMENT (NUM_VERSEMENT, OUVRIER, NUM_PROJET, VERSEMENT) "
                "VALUES (2, 'SAID', 1, 5)");
            pressOk(e);
            stayedWith = e.isVisible() ? e.nameBox()->text() : QString();
            e.reject();
        }});
        QVERIFY(!screen.workerCommands()->modify());
        QCOMPARE(stayedWith, QString("SAID 2"));
        QCOMPARE(messages.asked().size(), 1);
        QVERIFY(messages.texts().first().contains("ne peut pas être changé"));
        QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER WHERE OUVRIER = 'SAID'"), 1);

        // Nothing names OMAR: renamed, and his documents are those of the new
        // name's folder; the old folder stays as it was.
        QVERIFY(QDir().mkpath(docs("OMAR")) && QDir().mkpath(docs("OMAR BIS")));
        QVERIFY(writeFile(docs("OMAR") + "ancien.pdf", "a"));
        QVERIFY(writeFile(docs("OMAR BIS") + "nouveau.pdf", "n"));
        QVERIFY(screen.workers()->setCurrentKey({"OMAR"}));
        QCOMPARE(column(screen.documents(), "Fichier"), QStringList{"ancien.pdf"});
        ModalScript rename({fillWorker("omar bis")});
        QVERIFY(screen.workerCommands()->modify());
        QCOMPARE(screen.currentWorker(), QString("OMAR BIS"));
        QCOMPARE(column(screen.documents(), "Fichier"), QStringList{"nouveau.pdf"});
        QVERIFY(QFile::exists(docs("OMAR") + "ancien.pdf"));
    }

    // An opening balance per project: 0 is an amount, an empty box is not
    // (the focus goes to the empty field, to the project when both are);
    // the list names the project and adds the amounts.
    void openingBalances() {
        TF_OUVRIER screen(data1);
        QVERIFY(screen.workers()->setCurrentKey({"ALI"}));
        bool focusOnProject = false, focusOnAmount = false;
        ModalScript script({
            [&](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL&>(d);
                const auto on = [](QWidget* w) {
                    QWidget* f = QApplication::focusWidget();
                    return f && (f == w || w->isAncestorOf(f));
                };
                retype(e.amountBox(), "");
                pressOk(e);
                focusOnProject = e.isVisible() && on(e.projectBox());
                e.projectBox()->setKey(2);
                pressOk(e);
                focusOnAmount = e.isVisible() && on(e.amountBox());
                retype(e.amountBox(), "0");
                pressOk(e);
            },
            [&](QDialog& d) {
                auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL&>(d);
                e.projectBox()->setKey(1);
                retype(e.amountBox(), "12 500,75");
                pressOk(e);
            },
        });
        QVERIFY(screen.soldeCommands()->add());
        QVERIFY(screen.soldeCommands()->add());
        QCOMPARE(script.runs()[0].title, QString("Ajouter Solde Initial"));
        QVERIFY(focusOnProject);
        QVERIFY(focusOnAmount);
        const RowSet rows = RowSet::fetch(
            db(),
            "SELECT NUM_PROJET, SOLDE_INITIAL FROM OUVRIER_SOLDE_INITIAL WHERE OUVRIER = 'ALI' "
            "ORDER BY NUM_PROJET");
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.value(0, "SOLDE_INITIAL").toDouble(), 12500.75);
        QCOMPARE(rows.value(1, "SOLDE_INITIAL").toDouble(), 0.0);
        QCOMPARE(column(screen.soldes(), "PROJET"), QStringList({"ECOLE", "HOPITAL"}));
        QCOMPARE(screen.soldes()->footerText("SOLDE_INITIAL"), QString("12 500.75"));
        QCOMPARE(screen.soldes()->footerText("PROJET"), QString("2"));

        // Another worker's balances are his own.
        QVERIFY(screen.workers()->setCurrentKey({"OMAR"}));
        QCOMPARE(screen.soldes()->visibleRowCount(), 0);
        QVERIFY(screen.workers()->setCurrentKey({"ALI"}));

        // A second balance on the same project is refused and says so.
        MessageScript duplicate;
        ModalScript again({[&](QDialog& d) {
            auto& e = dynamic_cast<TF_Ajouter_Modifier_OUVRIER_SOLDE_INITIAL&>(d);
            e.projectBox()->setKey(1);
            retype(e.amountBox(), "5");
            pressOk(e);
            QVERIFY(e.isVisible());
            e.reject();
        }});
        QVERIFY(!screen.soldeCommands()->add());
        QCOMPARE(duplicate.asked().size(), 1);
        QVERIFY(duplicate.texts().first().contains("existe déjà"));

        // The question names the project; Yes then No keeps it.
        QVERIFY(screen.soldes()->setCurrentKey({"ALI", 2}));
        MessageScript yesNo({true, false});
        QVERIFY(!screen.soldeCommands()->remove());
        QCOMPARE(yesNo.texts(), QStringList({"Confirmez la Suppression ?  HOPITAL",
                                             "Confirmez la Suppression ?  HOPITAL"}));
        QCOMPARE(count("SELECT COUNT(*) FROM OUVRIER_SOLDE_INITIAL"), 2);
        MessageScript yesYes({true, true});
        QVERIFY(screen.soldeCommands()->remove());
        QCOMPARE(column(screen.soldes(), "PROJET"), QStringList{"ECOLE"});
    }

    // Documents are the files of the worker's folder, copied in, never
    // replaced, readable by the program's user only, grouped by day under no
    // header; deleting asks twice.
    void documents() {
        TF_OUVRIER screen(data1);
        QVERIFY(screen.workers()->setCurrentKey({"ALI"}));
        // No folder yet: an empty list without header, a count of 0.
        QCOMPARE(screen.documents()->visibleRowCount(), 0);
        QCOMPARE(screen.documents()->footerText("Fichier"), QString("0"));
        QVERIFY(screen.documents()->view()->horizontalHeader()->isHidden());

        const QString contrat = outside.path() + "/contrat.pdf";
        const QString carte = outside.path() + "/carte identité.jpg";
        QVERIFY(writeFile(contrat, "CONTRAT V1"));
        QVERIFY(writeFile(carte, "CARTE"));
        {
            FileDialogScript files({contrat, carte, QString()});
            MessageScript messages;
            QVERIFY(screen.addDocument());
            QVERIFY(screen.addDocument());
            QVERIFY(!screen.addDocument()); // cancelled
            QVERIFY(messages.asked().isEmpty());
        }
        QCOMPARE(readFile(docs("ALI") + "contrat.pdf"), QByteArray("CONTRAT V1"));
        QCOMPARE(readFile(docs("ALI") + "carte identité.jpg"), QByteArray("CARTE"));
        // The site's group's papers: every member reads and writes, nobody else.
        QCOMPARE(QFileInfo(docs("ALI")).permissions() & 0x0077, QFileDevice::Permissions(0x0070));
        QCOMPARE(QFileInfo(docs("ALI") + "contrat.pdf").permissions() & 0x0077,
                 QFileDevice::Permissions(0x0060));
        QCOMPARE(QFileInfo(program.path() + "/DOC_OUVRIER").permissions() & 0x0077,
                 QFileDevice::Permissions(0x0070));
        QVERIFY(QFileInfo(docs("ALI")).groupId() == QFileInfo(program.path() + "/DOC_OUVRIER").groupId());
        QCOMPARE(column(screen.documents(), "Fichier"),
                 QStringList({"carte identité.jpg", "contrat.pdf"}));
        QCOMPARE(screen.documents()->footerText("Fichier"), QString("2"));
        // One heading for the day the files were written, never current.
        QCOMPARE(screen.documents()->view()->model()->rowCount(), 3);
        QVERIFY(screen.documents()->isGroupRow(0));
        QCOMPARE(screen.documents()->groupCaption(0),
                 "Date : " + QDate::currentDate().toString("dd/MM/yyyy"));
        QVERIFY(screen.documents()->currentSourceRow() >= 0);

        // The same name again: the file there stays as it was, and it is said.
        QVERIFY(writeFile(contrat, "CONTRAT V2"));
        {
            FileDialogScript files({contrat});
            MessageScript messages;
            QVERIFY(!screen.addDocument());
            QCOMPARE(messages.asked().size(), 1);
            QVERIFY(messages.texts().first().contains("existe déjà"));
        }
        QCOMPARE(readFile(docs("ALI") + "contrat.pdf"), QByteArray("CONTRAT V1"));

        // Double-click opens the file with the desktop.
        QVERIFY(screen.documents()->setCurrentKey({"contrat.pdf"}));
        {
            OpenFileScript opened;
            emit screen.documents()->rowActivated(screen.documents()->currentSourceRow());
            QCOMPARE(opened.opened(), QStringList{docs("ALI") + "contrat.pdf"});
        }

        // Yes then No keeps the file; two Yes delete it.
        {
            MessageScript yesNo({true, false});
            QVERIFY(!screen.removeDocument());
            QCOMPARE(yesNo.texts().first(), QString("Confirmez la Suppression ?  contrat.pdf"));
            QVERIFY(QFile::exists(docs("ALI") + "contrat.pdf"));
        }
        MessageScript yesYes({true, true});
        QVERIFY(screen.removeDocument());
        QVERIFY(!QFile::exists(docs("ALI") + "contrat.pdf"));
        QCOMPARE(column(screen.documents(), "Fichier"), QStringList{"carte identité.jpg"});
    }

    // A name that would leave the documents folder gets no folder: the list
    // stays empty and adding a document says why, asking for no file.
    void namesThatCannotBeFolders() {
        const QStringList names{"..", "...", "A/B", "C\\D", "E:F", QString("G") + QChar(7)};
        for (const QString& n : names)
            fixture::exec(db(), "INSERT INTO OUVRIER (OUVRIER) VALUES (?)", {n});
        QVERIFY(QDir().mkpath(program.path() + "/DOC_OUVRIER/A"));
        QVERIFY(writeFile(program.path() + "/DOC_OUVRIER/A/B", "not his"));
        TF_OUVRIER screen(data1);
        for (const QString& n : names) {
            QVERIFY2(screen.workers()->setCurrentKey({n}), qPrintable(n));
            QCOMPARE(screen.documents()->visibleRowCount(), 0);
            QVERIFY(screen.documentsFolder().isEmpty());
            FileDialogScript files; // no file is asked for
            MessageScript messages;
            QVERIFY(!screen.addDocument());
            QCOMPARE(messages.asked().size(), 1);
            QCOMPARE(messages.asked().first().kind, Kind::Warn);
            QVERIFY(messages.texts().first().contains("ne peut pas servir de nom de dossier"));
        }
        QCOMPARE(QDir(program.path() + "/DOC_OUVRIER")
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"A"});
    }

    // A client post: the documents are the server post's (through its
    // share); those an earlier version kept on this post are copied there
    // once, nothing of the server's replaced.
    void aClientPostUsesTheServersDocuments() {
        QTemporaryDir share;
        AppSettings::setValue("ShareMountRoot", share.path());
        AppSettings::setValue("DocumentsImported", "");
        data1.SERVEUR_DALU_FB = "10.255.254.253"; // another machine
        const auto back = qScopeGuard([&] {
            data1.SERVEUR_DALU_FB.clear();
            AppSettings::setValue("ShareMountRoot", "");
        });
        QVERIFY(QDir().mkpath(share.path() + "/DOC_OUVRIER/ALI"));
        QVERIFY(writeFile(share.path() + "/DOC_OUVRIER/ALI/contrat.pdf", "SERVEUR"));
        QVERIFY(QDir().mkpath(docs("ALI")));
        QVERIFY(writeFile(docs("ALI") + "contrat.pdf", "ANCIEN"));
        QVERIFY(writeFile(docs("ALI") + "permis.pdf", "PERMIS"));
        {
            MessageScript messages;
            TF_OUVRIER screen(data1);
            QVERIFY(screen.workers()->setCurrentKey({"ALI"}));
            QCOMPARE(screen.documentsFolder(), share.path() + "/DOC_OUVRIER/ALI/");
            QCOMPARE(column(screen.documents(), "Fichier"), (QStringList{"contrat.pdf", "permis.pdf"}));
            QCOMPARE(messages.asked().size(), 1);
            QVERIFY2(messages.texts().first().startsWith("1 document(s) des ouvriers de ce poste copié(s)"),
                     qPrintable(messages.texts().first()));
        }
        QCOMPARE(readFile(share.path() + "/DOC_OUVRIER/ALI/contrat.pdf"), QByteArray("SERVEUR"));
        QCOMPARE(readFile(share.path() + "/DOC_OUVRIER/ALI/permis.pdf"), QByteArray("PERMIS"));
        QCOMPARE(readFile(docs("ALI") + "permis.pdf"), QByteArray("PERMIS")); // left as it was
        // Once: a document deleted on the server does not come back.
        QVERIFY(QFile::remove(share.path() + "/DOC_OUVRIER/ALI/permis.pdf"));
        MessageScript none;
        TF_OUVRIER again(data1);
        QVERIFY(again.workers()->setCurrentKey({"ALI"}));
        QCOMPARE(column(again.documents(), "Fichier"), QStringList{"contrat.pdf"});
        QVERIFY(none.asked().isEmpty());
    }

    // Another workstation's workers and balances arrive by event.
    void anotherWorkstationsSavesArrive() {
        TF_OUVRIER screen(data1);
        QVERIFY(screen.workers()->setCurrentKey({"OMAR"}));
        tdb.otherExec("INSERT INTO OUVRIER (OUVRIER) VALUES ('YACINE')");
        QVERIFY(test::waitUntil(
            [&] { return column(screen.workers(), "OUVRIER").contains("YACINE"); }));
        QCOMPARE(screen.currentWorker(), QString("OMAR"));
        tdb.otherExec("INSERT INTO OUVRIER_SOLDE_INITIAL (OUVRIER, NUM_PROJET, SOLDE_INITIAL) "
                      "VALUES ('OMAR', 2, 300)");
        QVERIFY(test::waitUntil([&] { return screen.soldes()->visibleRowCount() == 1; }));
        QCOMPARE(screen.soldes()->footerText("SOLDE_INITIAL"), QString("300.00"));
    }

    void openedByTheOuvriersButton() {
        registerOuvrierScreen();
        std::unique_ptr<QDialog> screen(ScreenRegistry::create("B_OUVRIER", nullptr));
        QVERIFY(qobject_cast<TF_OUVRIER*>(screen.get()));
        QCOMPARE(screen->windowTitle(), QString("OUVRIERS"));
        for (const char* name :
             {"B_Ajoutter_OUVRIER", "B_Modifier_OUVRIER", "B_Suppriner_OUVRIER",
              "B_Ajoutter_OUVRIER_SOLDE_INITIAL", "B_Modifier_OUVRIER_SOLDE_INITIAL",
              "B_Suppriner_OUVRIER_SOLDE_INITIAL", "B_Ajoutter_DOCUMENT", "B_Suppriner_DOCUMENT"})
            QVERIFY2(screen->findChild<QToolButton*>(name), name);
    }
};

QTEST_MAIN(TstOuvrier)
#include "tst_ouvrier.moc"
