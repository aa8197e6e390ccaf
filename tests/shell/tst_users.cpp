// The users screen and the task list on the real database: users, their
// password verifiers, "admin"'s protections, permission rows and tasks.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "shell/PasswordVerifier.h"
#include "shell/TasksScreen.h"
#include "shell/UsersRight.h"
#include "shell/UsersScreen.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/RecordCommands.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace dalu;

namespace {
ModalScript::Step fillUser(const QString& name, const QString& password) {
    return [name, password](QDialog& d) {
        auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
        if (e.nameBox()->isEnabled()) e.nameBox()->setText(name);
        e.passwordBox()->setText(password);
        e.okButton()->click();
    };
}
} // namespace

class TestUsers : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    int count(const QString& sql, const QVariantList& p = {}) { return scalar(data1.C1(), sql, p).toInt(); }
    QString pass(const QString& user) {
        return scalar(data1.C1(), "SELECT PASS FROM UTILISATEUR WHERE UTILISATEUR = ?", {user}).toString();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
    }

    // Every caption of the user editor reads whole ("Mot de passe :").
    void editorCaptionsAreWhole() {
        TF_Utilisateur screen(data1);
        bool checked = false;
        ModalScript script({[&](QDialog& d) {
            for (QLabel* l : d.findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty()) {
                    QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
                    checked = checked || l->text() == "Mot de passe :";
                }
            if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS"))
                d.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") + "/utilisateur.png");
            d.reject();
        }});
        QVERIFY(!screen.commands()->add());
        QVERIFY(checked);
    }

    void addingUsers() {
        TF_Utilisateur screen(data1);
        ModalScript script({fillUser("karim", "Oran2026"), fillUser("   ", "x"), fillUser("karim", "autre"),
                            [](QDialog& d) { d.reject(); }, fillUser("sans", "")});
        QVERIFY(screen.commands()->add());
        QVERIFY(!screen.commands()->add()); // a blank name is dropped
        {
            // A name already used: said, and the editor stays open until Annuler.
            MessageScript messages;
            QVERIFY(!screen.commands()->add());
            QCOMPARE(messages.texts(),
                     QStringList{"« karim » existe déjà : choisissez un autre numéro ou un autre nom."});
        }
        QVERIFY(screen.commands()->add());
        QCOMPARE(script.runs().first().title, QString("Ajouter UTILISATEUR"));
        QVERIFY(PasswordVerifier::isVerifier(pass("karim")));
        QVERIFY(PasswordVerifier::matches(pass("karim"), "Oran2026")); // the first karim stays
        QCOMPARE(pass("sans"), QString());
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR"), 3);
        QCOMPARE(screen.users()->rows().rowCount(), 3);
        QCOMPARE(screen.users()->displayText(screen.users()->rows().findRow({"UTILISATEUR"}, {"karim"}), 1)
                     .contains("Oran"), false);
    }

    void modifyingKeepsAnEmptyPasswordAndAdminsName() {
        TF_Utilisateur screen(data1);
        const QString before = pass("karim");
        QVERIFY(screen.users()->setCurrentKey({"karim"}));
        ModalScript script({fillUser("karim", "")});
        screen.commands()->modify();
        QCOMPARE(pass("karim"), before);
        QCOMPARE(script.runs().first().title, QString("Modifier UTILISATEUR"));

        QVERIFY(screen.users()->setCurrentKey({"admin"}));
        bool nameLocked = false;
        ModalScript admin({[&](QDialog& d) {
            auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
            nameLocked = !e.nameBox()->isEnabled();
            e.passwordBox()->setText("Chef!");
            e.okButton()->click();
        }});
        screen.commands()->modify();
        QVERIFY(nameLocked);
        QVERIFY(PasswordVerifier::matches(pass("admin"), "Chef!"));
        exec(data1.C1(), "UPDATE UTILISATEUR SET PASS = '' WHERE UTILISATEUR = 'admin'");
    }

    void deletingAdminAsksTwiceAndDeletesNothing() {
        TF_Utilisateur screen(data1);
        QVERIFY(screen.users()->setCurrentKey({"admin"}));
        MessageScript answers({true, true});
        screen.commands()->remove();
        QCOMPARE(answers.texts(), QStringList({"Confirmez la Suppression ?  admin", "Confirmez la Suppression ?  admin",
                                               "L'utilisateur admin ne peut pas être supprimé."}));
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'admin'"), 1);

        QVERIFY(screen.users()->setCurrentKey({"sans"}));
        MessageScript yesNo({true, false});
        screen.commands()->remove();
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'sans'"), 1);
        MessageScript yesYes({true, true});
        screen.commands()->remove();
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'sans'"), 0);
    }

    void permissionRows() {
        TF_Utilisateur screen(data1);
        screen.resize(900, 500);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.users()->setCurrentKey({"karim"}));
        QCOMPARE(screen.rights()->rows().rowCount(), 0); // a new user has no rows yet
        exec(data1.C1(), "INSERT INTO UTILISATEUR_TACHE VALUES ('karim', 'B_PROJET', 1)");
        screen.addTasksButton()->click();
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = 'karim'"),
                 count("SELECT COUNT(*) FROM TACHE"));
        QCOMPARE(count("SELECT VALIDE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = 'karim' AND TACHE = 'B_PROJET'"), 1);
        QCOMPARE(count("SELECT SUM(VALIDE) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = 'karim'"), 1);

        // Ticking "SELECT" saves at once.
        DataGrid* g = screen.rights();
        QVERIFY(g->setCurrentKey({"karim", "B_RECAP_G"}));
        QTableView* v = g->view();
        const QModelIndex cell = v->currentIndex().siblingAtColumn(g->columnIndex("VALIDE"));
        v->scrollTo(cell);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell).center());
        QCOMPARE(count("SELECT VALIDE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = 'karim' AND TACHE = 'B_RECAP_G'"), 1);

        // Another workstation's change of a right shows without reopening.
        tdb.otherExec("UPDATE UTILISATEUR_TACHE SET VALIDE = 0 WHERE UTILISATEUR = 'karim' AND TACHE = 'B_RECAP_G'");
        QVERIFY(test::waitUntil([&] {
            const int r = g->rows().findRow({"TACHE"}, {"B_RECAP_G"});
            return r >= 0 && g->rows().value(r, "VALIDE").toInt() == 0;
        }));
        // And a user added elsewhere appears in the list, in name order whatever the case.
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('yasmine')");
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('Walid')");
        QVERIFY(test::waitUntil([&] { return screen.users()->rows().findRow({"UTILISATEUR"}, {"Walid"}) >= 0; }));
        QStringList names;
        for (int r = 0; r < screen.users()->rows().rowCount(); ++r)
            names << screen.users()->rows().value(r, "UTILISATEUR").toString();
        QCOMPARE(names.mid(names.indexOf("Walid")), (QStringList{"Walid", "yasmine"}));
    }

    void taskList() {
        TF_Tache screen(data1);
        ModalScript script({[](QDialog& d) {
                                static_cast<TF_Ajouter_Modifier_TACHE&>(d).nameBox()->setText("B_Parametres");
                                static_cast<RecordDialog&>(d).okButton()->click();
                            },
                            [](QDialog& d) {
                                static_cast<TF_Ajouter_Modifier_TACHE&>(d).nameBox()->setText("  ");
                                static_cast<RecordDialog&>(d).okButton()->click();
                            }});
        QVERIFY(screen.commands()->add());
        QVERIFY(!screen.commands()->add());
        QCOMPARE(script.runs().first().title, QString("Ajouter TACHE"));
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE WHERE TACHE = 'B_Parametres'"), 1);
        screen.searchBox()->setText("param");
        QCOMPARE(screen.grid()->visibleRowCount(), 1);

        // A task's permission rows stay when it is deleted.
        exec(data1.C1(), "INSERT INTO UTILISATEUR_TACHE VALUES ('karim', 'B_Parametres', 1)");
        QVERIFY(screen.grid()->setCurrentKey({"B_Parametres"}));
        MessageScript answers({true, true});
        QVERIFY(screen.commands()->remove());
        QCOMPARE(answers.texts().first(), QString("Confirmez la Suppression ?  B_Parametres"));
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE WHERE TACHE = 'B_Parametres'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE TACHE = 'B_Parametres'"), 1);

        // A task registered elsewhere appears in the list.
        tdb.otherExec("INSERT INTO TACHE (TACHE) VALUES ('B_Repare_Base')");
        screen.searchBox()->clear();
        QVERIFY(test::waitUntil([&] { return screen.grid()->rows().findRow({"TACHE"}, {"B_Repare_Base"}) >= 0; }));
    }

    // A user who holds the users' task until another workstation withdraws
    // it: every change reads the right again (before any event arrives), and
    // the event alone locks an open screen. Without it the screens show
    // nothing.
    void aWithdrawnRightLocksTheScreens() {
        exec(data1.C1(), "INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('gerant')");
        exec(data1.C1(), "INSERT INTO UTILISATEUR_TACHE VALUES ('gerant', 'B_Utilisateur', 1)");
        QVERIFY(test::waitUntil([&] { return data1.setCurrentUser("gerant"); }));
        const auto asAdmin = qScopeGuard([&] { data1.setCurrentUser("admin"); });
        const QString grant =
            "UPDATE UTILISATEUR_TACHE SET VALIDE = ? WHERE UTILISATEUR = 'gerant' "
            "AND TACHE = 'B_Utilisateur'";

        TF_Utilisateur users(data1);
        TF_Tache tasks(data1);
        QVERIFY(users.right()->allowed() && tasks.right()->allowed());
        QVERIFY(users.users()->setCurrentKey({"karim"}));
        const QString karim = pass("karim");
        const int taskCount = count("SELECT COUNT(*) FROM TACHE");

        tdb.otherExec(grant, {0});
        const int rights = count("SELECT SUM(VALIDE) FROM UTILISATEUR_TACHE");
        MessageScript messages;
        ModalScript noEditor; // an editor opening would abort the test
        QVERIFY(!users.commands()->modify());
        QVERIFY(!users.commands()->add());
        users.setRight(0, true);
        users.addMissingTasks();
        QVERIFY(!tasks.commands()->add());
        QCOMPARE(messages.texts(), QStringList(5, UsersRight::refusal()));
        QCOMPARE(pass("karim"), karim);
        QCOMPARE(count("SELECT SUM(VALIDE) FROM UTILISATEUR_TACHE"), rights);
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE"), taskCount);
        for (QDialog* screen : {static_cast<QDialog*>(&users), static_cast<QDialog*>(&tasks)})
            for (QToolButton* b : screen->findChildren<QToolButton*>())
                if (b->objectName().startsWith("B_"))
                    QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(users.users()->rows().rowCount(), 0);
        QCOMPARE(tasks.grid()->rows().rowCount(), 0);
        QVERIFY(!users.rights()->isEnabled() && !users.addTasksButton()->isEnabled());

        // Granted again: a new screen opens; withdrawn, its event locks it.
        tdb.otherExec(grant, {1});
        TF_Utilisateur again(data1);
        QVERIFY(again.right()->allowed() && again.users()->rows().rowCount() > 0);
        tdb.otherExec(grant, {0});
        QVERIFY(test::waitUntil([&] { return !again.right()->allowed(); }));
        QCOMPARE(again.users()->rows().rowCount(), 0);

        // Opened without the task: nothing read.
        TF_Utilisateur refused(data1);
        QVERIFY(!refused.right()->allowed());
        QCOMPARE(refused.users()->rows().rowCount(), 0);
        QVERIFY(messages.texts().size() == 5); // opening itself says nothing
    }
};

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
