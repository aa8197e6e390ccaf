// The users screen and the task list on the real database: users (each a user
// of the server, which keeps his password), "admin"'s protections, permission
// rows and the server's grants that follow them, and tasks.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "shell/TasksScreen.h"
#include "shell/UsersRight.h"
#include "shell/UsersScreen.h"
#include "testlib/TestDatabase.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/RecordCommands.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

using namespace dalu;

namespace {
// Builds the script step that completes the user editor. The name and password are captured by
// value because the step runs later, when the editor opens. The name is typed only if its box is
// enabled, so the step also suits an editor whose name is locked. If OK is refused the editor
// stays open, and the script's next step then acts on that same dialog.
ModalScript::Step fillUser(const QString& name, const QString& password) {
    return [name, password](QDialog& d) {
        auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
        if (e.nameBox()->isEnabled()) e.nameBox()->setText(name);
        e.passwordBox()->setText(password);
        e.okButton()->click();
    };
}
} // namespace

// The test slots run in declaration order on one database and build on each other: addingUsers
// creates karim and sans, renamingAndDisabling must hand karim back under his first name and
// without rights, deletingAdminAsksTwiceAndDeletesNothing removes sans, and the last tests still
// need karim with "Oran2026". Moving or skipping a slot changes what the later ones find.
class TestUsers : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // The screens work through this object and its connection C1, while tdb's own connection plays
    // the other workstation.
    Data1 data1;
    // Reads the first value of any query as an integer, so it serves for VALIDE and SUM as well as
    // for COUNT. A NULL, such as SUM over no rows, comes back as 0.
    int count(const QString& sql, const QVariantList& p = {}) {
        return scalar(data1.C1(), sql, p).toInt();
    }
    // Users of the server are shared by every database: this run's own names.
    const QString sfx = QUuid::createUuid().toString(QUuid::Id128).left(5);
    // Both names are built from sfx, which has to stay declared above them because members are
    // initialised in declaration order.
    const QString karim = "karim" + sfx;
    const QString sans = "sans" + sfx;
    bool logsIn(const QString& user, const QString& password) { return tdb.logsIn(user, password); }
    // The server's grants of `user` on `table` ("I", "U", "D", "S").
    QString grants(const QString& user, const QString& table) {
        // The query fixes the form of the result: TRIM removes the padding of the privilege
        // column, DISTINCT folds repeated grants, and ORDER BY sorts the letters. Delete, insert,
        // select and update together therefore read "DISU", read access alone "S", and no grant at
        // all an empty string.
        const RowSet r =
            RowSet::fetch(data1.C1(),
                          "SELECT DISTINCT TRIM(RDB$PRIVILEGE) FROM RDB$USER_PRIVILEGES WHERE "
                          "RDB$USER = ? AND RDB$RELATION_NAME = ? ORDER BY 1",
                          {user, table});
        QString out;
        for (int i = 0; i < r.rowCount(); ++i)
            out += r.value(i, 0).toString();
        return out;
    }

private slots:
    // The connection must be open before prepareDatabase, which works on C1. The password given
    // here for admin is the one modifyingKeepsAnEmptyPasswordAndAdminsName types again and checks.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY2(security::prepareDatabase(data1.C1(), "Admin-essai-1", &error), qPrintable(error));
    }

    void cleanupTestCase() {
        // karim is listed under both his names because a run that stops inside
        // renamingAndDisabling can leave either one on the server. Each drop has its own try, so a
        // name that no longer exists does not keep the others from being dropped.
        for (const QString& u : {karim, sans, karim + "2"}) {
            try {
                security::dropUser(data1.C1(), u);
            } catch (const DbError&) {
            }
        }
    }

    // Every caption of the user editor reads whole ("Mot de passe :").
    void editorCaptionsAreWhole() {
        TF_Utilisateur screen(data1);
        bool checked = false;
        ModalScript script({[&](QDialog& d) {
            for (QLabel* l : d.findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty()) {
                    // A label narrower than its size hint would show its text cut off.
                    QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
                    // Records that the password caption was really met. Without it, a dialog in
                    // which no label was found would pass the loop unnoticed.
                    checked = checked || l->text() == "Mot de passe :";
                }
            // A picture of the editor is saved only when the variable names a folder; an ordinary
            // run writes nothing.
            if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS"))
                d.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") + "/utilisateur.png");
            d.reject();
        }});
        // The step ends with reject, so add() reports that nothing was added.
        QVERIFY(!screen.commands()->add());
        QVERIFY(checked);
    }

    void addingUsers() {
        TF_Utilisateur screen(data1);
        // Eight steps serve five calls of add(): one for karim, one for the blank name, two for
        // the name already used (OK, then Annuler), three for the missing and the short password
        // (OK, OK, Annuler), and one for sans. Adding or removing a step shifts all those after
        // it.
        ModalScript script({fillUser(karim, "Oran2026"), fillUser("   ", "x"),
                            fillUser(karim, "autre1"), [](QDialog& d) { d.reject(); },
                            fillUser(sans, ""), fillUser(sans, "court"),
                            [](QDialog& d) { d.reject(); }, fillUser(sans, "Sans-2026")});
        QVERIFY(screen.commands()->add());
        QVERIFY(!screen.commands()->add()); // a blank name is dropped
        {
            // A name already used: said, and the editor stays open until Annuler.
            MessageScript messages;
            // The refused OK leaves the editor open, and it is the following reject step that
            // makes add() return false.
            QVERIFY(!screen.commands()->add());
            QCOMPARE(messages.texts(),
                     QStringList{"« " + karim +
                                 " » existe déjà : choisissez un autre nom."});
        }
        {
            // A new user needs a password, of six characters at least.
            MessageScript messages;
            QVERIFY(!screen.commands()->add());
            // One message for the empty password and one for "court", which has five characters,
            // one less than the minimum.
            QCOMPARE(messages.texts().size(), 2);
            QVERIFY(messages.texts().first().startsWith("Tapez un mot de passe d'au moins 6"));
        }
        QVERIFY(screen.commands()->add());
        QCOMPARE(script.runs().first().title, QString("Ajouter UTILISATEUR"));
        // The server keeps the passwords: the first karim stays.
        QVERIFY(logsIn(karim, "Oran2026"));
        // The refused second add must not have replaced the password of the user already there.
        QVERIFY(!logsIn(karim, "autre1"));
        QVERIFY(logsIn(sans, "Sans-2026"));
        // admin, karim and sans: the blank name and the duplicate left no row.
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR"), 3);
        QCOMPARE(screen.users()->rows().rowCount(), 3);
        // A new user reads, and writes nothing until a right is ticked.
        QCOMPARE(grants(karim, "ACHAT"), QString("S"));
    }

    void modifyingKeepsAnEmptyPasswordAndAdminsName() {
        TF_Utilisateur screen(data1);
        QVERIFY(screen.users()->setCurrentKey({karim}));
        // An empty password is refused for a new user, but here, with the name unchanged, it means
        // that the present one is kept.
        ModalScript script({fillUser(karim, "")});
        screen.commands()->modify();
        QVERIFY(logsIn(karim, "Oran2026"));
        QCOMPARE(script.runs().first().title, QString("Modifier UTILISATEUR"));

        QVERIFY(screen.users()->setCurrentKey({"admin"}));
        // Noted inside the step and verified after modify(), since a QVERIFY in the lambda would
        // leave only the lambda and not the test.
        bool nameLocked = false;
        ModalScript admin({[&](QDialog& d) {
            auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
            nameLocked = !e.nameBox()->isEnabled() && !e.activeBox()->isEnabled();
            // The same password as in initTestCase, so admin's login stays as it was for the rest
            // of the run.
            e.passwordBox()->setText("Admin-essai-1");
            e.okButton()->click();
        }});
        screen.commands()->modify();
        QVERIFY(nameLocked);
        QVERIFY(logsIn("admin", "Admin-essai-1"));
    }

    // Renamed, a user is a new user of the server (with the password typed)
    // and keeps his rights; disabled, the server refuses his login.
    void renamingAndDisabling() {
        TF_Utilisateur screen(data1);
        // Written by SQL so that karim holds a right before he is renamed. The checks below look
        // for this row, and for the server grants that go with it, under the new name.
        exec(data1.C1(),
             "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) VALUES (?, 'B_Achat', 1)",
             {karim});
        QVERIFY(screen.users()->setCurrentKey({karim}));
        // Five steps for four calls of modify(): the rename without a password takes two (OK, then
        // Annuler), then come the rename with one, the disabling and the enabling.
        ModalScript script({fillUser(karim + "2", ""), [](QDialog& d) { d.reject(); },
                            fillUser(karim + "2", "Renomme-1"),
                            [](QDialog& d) {
                                auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
                                e.activeBox()->setChecked(false);
                                e.okButton()->click();
                            },
                            [](QDialog& d) {
                                auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
                                e.activeBox()->setChecked(true);
                                e.okButton()->click();
                            }});
        {
            MessageScript messages; // a new name needs a password: said, the editor stays
            QVERIFY(!screen.commands()->modify());
            QCOMPARE(messages.texts().size(), 1);
        }
        QVERIFY(screen.commands()->modify());
        // The old name is gone from the server, not kept beside the new one.
        QVERIFY(!logsIn(karim, "Oran2026"));
        QVERIFY(logsIn(karim + "2", "Renomme-1"));
        QCOMPARE(
            count(
                "SELECT VALIDE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ? AND TACHE = 'B_Achat'",
                {karim + "2"}),
            1);
        QCOMPARE(grants(karim + "2", "ACHAT"), QString("DISU"));

        // The list is keyed by name, so the renamed user has to be selected under his new key.
        QVERIFY(screen.users()->setCurrentKey({karim + "2"}));
        QVERIFY(screen.commands()->modify());
        QVERIFY(!logsIn(karim + "2", "Renomme-1"));
        // Disabling takes away even the read access that a new user starts with.
        QCOMPARE(grants(karim + "2", "ACHAT"), QString());
        QVERIFY(screen.commands()->modify());
        // No password was typed when he was enabled again, so the one from the rename must still
        // be valid.
        QVERIFY(logsIn(karim + "2", "Renomme-1"));
        // Back to the name the next tests use.
        ModalScript back({fillUser(karim, "Oran2026")});
        // Going back to the first name is a rename too, so the step has to supply the password
        // again.
        QVERIFY(screen.commands()->modify());
        QVERIFY(logsIn(karim, "Oran2026"));
        // permissionRows expects karim to start without any permission row.
        exec(data1.C1(), "DELETE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ?", {karim});
    }

    // Two posts administer the same user: the other deletes him while this
    // one's editor is open. The save is refused and said; no server user
    // comes back under his name, and his rights do not either.
    void anotherPostDeletesTheUserBeingEdited() {
        const QString duo = "duo" + sfx;
        // The new user becomes visible to the other connection only once this transaction is
        // committed, and that connection has to delete him below.
        data1.C1().transaction();
        security::addUser(data1.C1(), duo, "Duo-2026", {"B_Achat"}, false);
        data1.C1().commit();
        TF_Utilisateur screen(data1);
        // Tried repeatedly, because the screen may not list the new user at once.
        QVERIFY(test::waitUntil([&] { return screen.users()->setCurrentKey({duo}); }));
        QStringList said;
        // The deletion runs inside the step, that is after modify() has opened the editor and
        // before OK is pressed. This order produces the conflict.
        ModalScript script({[&](QDialog& d) {
            QSqlDatabase other = tdb.other();
            other.transaction();
            exec(other, "DELETE FROM UTILISATEUR WHERE UTILISATEUR = ?", {duo});
            security::dropUser(other, duo);
            // Row and server user go in one transaction, committed before the click, so that the
            // save meets a row already deleted.
            other.commit();
            MessageScript messages;
            auto& e = static_cast<TF_Ajouter_Modifier_UTILISATEUR&>(d);
            e.passwordBox()->setText("Remis-2026");
            e.okButton()->click();
            // Copied out because the MessageScript ends with the step, while the checks come after
            // modify() has returned.
            said = messages.texts();
            d.reject();
        }});
        QVERIFY(!screen.commands()->modify());
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first(), Record::failureText(Record::Failure::Deleted));
        // "Remis-2026" would open if the save had created the server user again, "Duo-2026" if the
        // deletion had not reached the server.
        QVERIFY(!logsIn(duo, "Remis-2026"));
        QVERIFY(!logsIn(duo, "Duo-2026"));
        QVERIFY(!security::userExists(data1.C1(), duo));
        // The other post's SQL deletes only from UTILISATEUR, yet the B_Achat row given to this
        // user at his creation must be gone as well.
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ?", {duo}), 0);
        QCOMPARE(grants(duo, "ACHAT"), QString());
    }

    void deletingAdminAsksTwiceAndDeletesNothing() {
        TF_Utilisateur screen(data1);
        QVERIFY(screen.users()->setCurrentKey({"admin"}));
        // Yes to both questions. The third text is the refusal, which comes only after the second
        // yes.
        MessageScript answers({true, true});
        screen.commands()->remove();
        QCOMPARE(answers.texts(), QStringList({"Confirmez la Suppression ?  admin",
                                               "Confirmez la Suppression ?  admin",
                                               "L'utilisateur admin ne peut pas être supprimé."}));
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'admin'"), 1);

        QVERIFY(screen.users()->setCurrentKey({sans}));
        // A yes followed by a no must leave the user in place: both confirmations count.
        MessageScript yesNo({true, false});
        screen.commands()->remove();
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = ?", {sans}), 1);
        MessageScript yesYes({true, true});
        screen.commands()->remove();
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = ?", {sans}), 0);
        // Gone from the server too.
        QVERIFY(!logsIn(sans, "Sans-2026"));
        QVERIFY(!security::userExists(data1.C1(), sans));
    }

    void permissionRows() {
        TF_Utilisateur screen(data1);
        screen.resize(900, 500);
        screen.show();
        // The click further down is aimed at a cell's position on screen, which needs a window
        // that is really shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.users()->setCurrentKey({karim}));
        QCOMPARE(screen.rights()->rows().rowCount(), 0); // a new user has no rows yet
        // One right is granted before the missing tasks are added, to show that the button
        // completes the list without touching a row already there.
        exec(data1.C1(), "INSERT INTO UTILISATEUR_TACHE VALUES (?, 'B_PROJET', 1)", {karim});
        screen.addTasksButton()->click();
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ?", {karim}),
                 count("SELECT COUNT(*) FROM TACHE"));
        QCOMPARE(
            count(
                "SELECT VALIDE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ? AND TACHE = 'B_PROJET'",
                {karim}),
            1);
        // The sum stays 1: B_PROJET keeps its tick, and the rows just added arrive with VALIDE at
        // 0.
        QCOMPARE(count("SELECT SUM(VALIDE) FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ?", {karim}),
                 1);

        // Ticking "SELECT" saves at once, and the server grants what it allows.
        DataGrid* g = screen.rights();
        QVERIFY(g->setCurrentKey({karim, "B_Achat"}));
        QTableView* v = g->view();
        const QModelIndex cell = v->currentIndex().siblingAtColumn(g->columnIndex("VALIDE"));
        // The cell must be inside the viewport, otherwise the centre of its rectangle would lie
        // outside the visible area and the click would miss it.
        v->scrollTo(cell);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell).center());
        QCOMPARE(
            count(
                "SELECT VALIDE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ? AND TACHE = 'B_Achat'",
                {karim}),
            1);
        // Up to the tick karim had only "S" on ACHAT; the B_Achat right adds delete, insert and
        // update.
        QCOMPARE(grants(karim, "ACHAT"), QString("DISU"));

        // Another workstation's change of a right shows without reopening.
        tdb.otherExec(
            "UPDATE UTILISATEUR_TACHE SET VALIDE = 0 WHERE UTILISATEUR = ? AND TACHE = 'B_Achat'",
            {karim});
        // The change arrives by an event, so it is waited for. The row is looked up anew on each
        // try, and its value is read only if it was found.
        QVERIFY(test::waitUntil([&] {
            const int r = g->rows().findRow({"TACHE"}, {"B_Achat"});
            return r >= 0 && g->rows().value(r, "VALIDE").toInt() == 0;
        }));
        // And a user added elsewhere appears in the list, in name order whatever the case.
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('yasmine')");
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('Walid')");
        QVERIFY(test::waitUntil(
            [&] { return screen.users()->rows().findRow({"UTILISATEUR"}, {"Walid"}) >= 0; }));
        QStringList names;
        for (int r = 0; r < screen.users()->rows().rowCount(); ++r)
            names << screen.users()->rows().value(r, "UTILISATEUR").toString();
        // Ignoring case, the order is admin, karim, Walid, yasmine, so two names remain from Walid
        // on. An order by character code would put the capital W before admin and leave four.
        QCOMPARE(names.mid(names.indexOf("Walid")), (QStringList{"Walid", "yasmine"}));
    }

    void taskList() {
        TF_Tache screen(data1);
        ModalScript script({[](QDialog& d) {
                                static_cast<TF_Ajouter_Modifier_TACHE&>(d).nameBox()->setText(
                                    "B_Parametres");
                                static_cast<RecordDialog&>(d).okButton()->click();
                            },
                            [](QDialog& d) {
                                static_cast<TF_Ajouter_Modifier_TACHE&>(d).nameBox()->setText("  ");
                                static_cast<RecordDialog&>(d).okButton()->click();
                            }});
        QVERIFY(screen.commands()->add());
        // A name made of spaces closes the editor without a row. No reject step follows, so an
        // editor left open would find no step to close it.
        QVERIFY(!screen.commands()->add());
        QCOMPARE(script.runs().first().title, QString("Ajouter TACHE"));
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE WHERE TACHE = 'B_Parametres'"), 1);
        // The search ignores case and finds text inside the name: "param" matches "B_Parametres"
        // and no other task.
        screen.searchBox()->setText("param");
        QCOMPARE(screen.grid()->visibleRowCount(), 1);

        // A task's permission rows stay when it is deleted.
        exec(data1.C1(), "INSERT INTO UTILISATEUR_TACHE VALUES (?, 'B_Parametres', 1)", {karim});
        QVERIFY(screen.grid()->setCurrentKey({"B_Parametres"}));
        MessageScript answers({true, true});
        QVERIFY(screen.commands()->remove());
        QCOMPARE(answers.texts().first(), QString("Confirmez la Suppression ?  B_Parametres"));
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE WHERE TACHE = 'B_Parametres'"), 0);
        // The remaining row is the one inserted for karim just above.
        QCOMPARE(count("SELECT COUNT(*) FROM UTILISATEUR_TACHE WHERE TACHE = 'B_Parametres'"), 1);

        // A task registered elsewhere appears in the list.
        tdb.otherExec("INSERT INTO TACHE (TACHE) VALUES ('B_Repare_Base')");
        screen.searchBox()->clear();
        QVERIFY(test::waitUntil(
            [&] { return screen.grid()->rows().findRow({"TACHE"}, {"B_Repare_Base"}) >= 0; }));
    }

    // A user who holds the users' task until another workstation withdraws
    // it: every change reads the right again (before any event arrives), and
    // the event alone locks an open screen. Without it the screens show
    // nothing.
    void aWithdrawnRightLocksTheScreens() {
        exec(data1.C1(), "INSERT INTO UTILISATEUR (UTILISATEUR) VALUES ('gerant')");
        exec(data1.C1(), "INSERT INTO UTILISATEUR_TACHE VALUES ('gerant', 'B_Utilisateur', 1)");
        // Only a name is passed and no password, so gerant needs no server user. The call is
        // repeated until data1 accepts him, as his row was written by plain SQL.
        QVERIFY(test::waitUntil([&] { return data1.setCurrentUser("gerant"); }));
        // A failed QVERIFY leaves the function at once, so the return to admin is tied to the
        // scope. Declared before the screens, the guard runs after they are destroyed.
        const auto asAdmin = qScopeGuard([&] { data1.setCurrentUser("admin"); });
        const QString grant =
            "UPDATE UTILISATEUR_TACHE SET VALIDE = ? WHERE UTILISATEUR = 'gerant' "
            "AND TACHE = 'B_Utilisateur'";

        TF_Utilisateur users(data1);
        TF_Tache tasks(data1);
        QVERIFY(users.right()->allowed() && tasks.right()->allowed());
        QVERIFY(users.users()->setCurrentKey({karim}));
        const int taskCount = count("SELECT COUNT(*) FROM TACHE");

        tdb.otherExec(grant, {0});
        // Summed after the withdrawal, so that the withdrawal itself does not count as a
        // difference when the sum is compared again below.
        const int rights = count("SELECT SUM(VALIDE) FROM UTILISATEUR_TACHE");
        MessageScript messages;
        ModalScript noEditor; // an editor opening would abort the test
        QVERIFY(!users.commands()->modify());
        QVERIFY(!users.commands()->add());
        // setRight and addMissingTasks are called directly, without going through the grid or the
        // button, to show that the methods themselves check the right.
        users.setRight(0, true);
        users.addMissingTasks();
        QVERIFY(!tasks.commands()->add());
        // One refusal for each of the five attempts: modify, add, setRight, addMissingTasks, and
        // add on the task list.
        QCOMPARE(messages.texts(), QStringList(5, UsersRight::refusal()));
        QVERIFY(logsIn(karim, "Oran2026"));
        QCOMPARE(count("SELECT SUM(VALIDE) FROM UTILISATEUR_TACHE"), rights);
        QCOMPARE(count("SELECT COUNT(*) FROM TACHE"), taskCount);
        for (QDialog* screen : {static_cast<QDialog*>(&users), static_cast<QDialog*>(&tasks)})
            for (QToolButton* b : screen->findChildren<QToolButton*>())
                if (b->objectName().startsWith("B_"))
                    QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Losing the right also empties both lists, so an open screen no longer shows what it had
        // read.
        QCOMPARE(users.users()->rows().rowCount(), 0);
        QCOMPARE(tasks.grid()->rows().rowCount(), 0);
        QVERIFY(!users.rights()->isEnabled() && !users.addTasksButton()->isEnabled());

        // Granted again: a new screen opens; withdrawn, its event locks it.
        tdb.otherExec(grant, {1});
        // Needs no waiting, because a new screen reads the right while it is being built.
        TF_Utilisateur again(data1);
        QVERIFY(again.right()->allowed() && again.users()->rows().rowCount() > 0);
        tdb.otherExec(grant, {0});
        // Nothing is clicked or called on this screen, so only the event can have locked it.
        QVERIFY(test::waitUntil([&] { return !again.right()->allowed(); }));
        QCOMPARE(again.users()->rows().rowCount(), 0);

        // Opened without the task: nothing read.
        TF_Utilisateur refused(data1);
        // The right is still withdrawn from the step before, so this screen is refused from its
        // construction on.
        QVERIFY(!refused.right()->allowed());
        QCOMPARE(refused.users()->rows().rowCount(), 0);
        QVERIFY(messages.texts().size() == 5); // opening itself says nothing
    }
};

// The macro creates the application object before TestUsers, so the members of the test are built
// with Qt already running.
QTEST_MAIN(TestUsers)
#include "tst_users.moc"
