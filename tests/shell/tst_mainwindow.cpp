// The main window with its ribbon and tiles, the login and the task rights,
// on the real database.

#include "app/Screens.h"
#include "data/Data1.h"
#include "data/RowSet.h"
#include "maintenance/UpdateWindow.h"
#include "platform/DesktopShortcut.h"
#include "platform/FolderShare.h"
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/PasswordDialog.h"
#include "data/DbError.h"
#include "data/Security.h"
#include "shell/Ribbon.h"
#include "shell/ScreenRegistry.h"
#include "shell/TileArea.h"
#include "testlib/TestDatabase.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

using namespace dalu;

namespace {
const QStringList kTaskButtons{"B_PROJET",
                               "B_Situation_Projet",
                               "B_Situations_Impayees",
                               "B_Produit",
                               "B_TRAVAUX",
                               "B_OUVRIER",
                               "B_TRAVAUX_OUVRIER",
                               "B_Les_Comptes",
                               "B_Encaisse_Decaisse",
                               "B_RECAP_G",
                               "B_ETAT_PRODUIT",
                               "B_Achat",
                               "B_Bons_Impayes",
                               "B_IDENTITE",
                               "B_Sauvgarger_Base",
                               "B_Restore_base",
                               "B_Restore_base_Principal",
                               "B_Journal"};

// Each user's password on the server (admin's is the one every suite gives him).
QString pw(const QString& user) {
    return user == QLatin1String("admin") ? QStringLiteral("Admin-essai-1") : QStringLiteral("Mdp-") + user;
}

// A login step: choose `user`, type each password in turn (by default his
// own); the last one must open.
ModalScript::Step logIn(const QString& user, QStringList passwords = {}) {
    if (passwords.isEmpty()) passwords << pw(user);
    return [user, passwords](QDialog& d) {
        auto& login = static_cast<TF_User&>(d);
        login.CH()->setCurrentText(user);
        if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS"))
            login.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") + "/connexion.png");
        for (const QString& p : passwords) {
            login.PASS()->setText(p);
            login.tryLogin();
        }
    };
}

const QString kRefused = QStringLiteral("Vous n'êtes pas autorisé");

// Fills the three boxes of "Changer le mot de passe" and presses OK.
void typePasswords(TF_Changer_Mot_De_Passe& d, const QString& old, const QString& typed,
                   const QString& confirmed) {
    d.oldBox()->setText(old);
    d.newBox()->setText(typed);
    d.confirmBox()->setText(confirmed);
    d.okButton()->click();
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    Data1 data1;
    QTemporaryDir desktop;
    int terminated = 0;

    std::unique_ptr<TF_PRINCIPAL> window() {
        auto w = std::make_unique<TF_PRINCIPAL>(data1);
        w->setTerminate([this] { ++terminated; });
        w->setDesktopFolder(desktop.path());
        return w;
    }
    // A user of the database and of the server, with his password.
    void addUser(const QString& name, const QString& pass, const QStringList& granted = {},
                 const QStringList& refused = {}) {
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR) VALUES (?)", {name});
        for (const QString& t : granted)
            tdb.otherExec("INSERT INTO UTILISATEUR_TACHE VALUES (?, ?, 1)", {name, t});
        for (const QString& t : refused)
            tdb.otherExec("INSERT INTO UTILISATEUR_TACHE VALUES (?, ?, 0)", {name, t});
        security::createUser(tdb.other(), name, pass.isEmpty() ? pw(name) : pass);
        security::applyRights(tdb.other(), name);
        QVERIFY(test::waitUntil([&] { return data1.UTILISATEUR().findRow({"UTILISATEUR"}, {name}) >= 0; }));
    }
    bool logsIn(const QString& user, const QString& password) { return tdb.logsIn(user, password); }
    QStringList enabledTaskButtons(const TF_PRINCIPAL& w) {
        QStringList out;
        for (const QString& b : kTaskButtons)
            if (w.button(b)->isEnabled()) out << b;
        return out;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY2(security::prepareDatabase(data1.C1(), pw("admin"), &error), qPrintable(error));
        addUser("nadia", "", {"B_PROJET"}, QStringList(kTaskButtons).mid(1));
        addUser("sans", "");
        addUser("omar", "Secret");
        addUser("acheteur", "", {"B_Achat"});
        addUser("gerant", "", {"B_Utilisateur"});
        addUser("lina", "Ancien1");
        addUser("recrue", "Provisoire1", {"B_PROJET"});
    }

    // A login connects as the user: each test starts again from the
    // database owner's connection, as the suite's set-up has it.
    void init() {
        terminated = 0;
        if (data1.isOwnerConnection()) return;
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
    }

    void cleanupTestCase() {
        for (const char* u : {"nadia", "sans", "omar", "acheteur", "gerant", "lina", "recrue"}) {
            try {
                security::dropUser(tdb.other(), u);
            } catch (const DbError&) {
            }
        }
    }

    void ribbonAsDeclared() {
        auto w = window();
        QStringList tabs;
        for (int t = 0; t < w->ribbon()->tabCount(); ++t) tabs << w->ribbon()->tabCaption(t);
        QCOMPARE(tabs, QStringList({"Fichier", "Projet", "ACHAT", "TRAVEAU", "Trésorerie", "RECAP",
                                    "SAUVG & RESTO", "A propos ", "ADMINISTRATEUR"}));
        QVERIFY(!w->ribbon()->isTabVisible(8));
        QStringList first;
        for (QToolButton* b : w->ribbon()->buttons(0)) first << b->text();
        QCOMPARE(first, QStringList({"Quitter", "Changer Utulisateur", "Utilisateur  ", "Journal", "Identité", "Paramétres"}));
        QStringList enabled;
        for (auto it = w->ribbon()->allButtons().cbegin(); it != w->ribbon()->allButtons().cend(); ++it)
            if (it.value()->isEnabled()) enabled << it.key();
        enabled.sort();
        QCOMPARE(enabled, QStringList({"B_Changer_Utulisateur", "B_Mise_a_Jour", "B_Quitter",
                                       "B_Utilisateur", "B_a_propos", "Taches"}));
        QVERIFY(w->Panel_ARCHIVE()->isHidden());
    }

    void startupLoginShowsVersionAndShortcut() {
        auto w = window();
        ModalScript script({logIn("admin")});
        w->show();
        QVERIFY(test::waitUntil([&] { return script.stepsLeft() == 0; }));
        QVERIFY(w->startupLogin());
        QCOMPARE(w->self1()->text(), QString("Version: 1.0.0.0 De 15/12/2026  "));
        QCOMPARE(terminated, 0);
        QCOMPARE(enabledTaskButtons(*w), kTaskButtons); // admin has every right
        QVERIFY(w->ribbon()->isCollapsed());
        QVERIFY(QFile::exists(desktop.filePath("tst mainwindow.desktop")));
    }

    // A user without rights: every tile refuses, the users one included, and
    // so does every direct call (what a shortcut would do); "Utilisateur"
    // opens his own password, never the users screen.
    void withoutRightsNoPathReachesAScreen() {
        auto w = window();
        ModalScript script({logIn("admin"), logIn("sans")});
        w->appel_user();
        w->appel_user(); // from every right to a user without permission rows
        QCOMPARE(data1.currentUserName(), QString("sans"));
        QCOMPARE(enabledTaskButtons(*w), QStringList());
        for (const char* free : {"B_Quitter", "B_Changer_Utulisateur", "B_Utilisateur", "B_Mise_a_Jour", "B_a_propos"})
            QVERIFY2(w->button(free)->isEnabled(), free);
        QVERIFY(!w->button("Taches")->isEnabled());
        for (QToolButton* tile : w->tiles()->tiles()) {
            MessageScript messages;
            w->clickTile(tile->text());
            QCOMPARE(messages.texts(), QStringList{kRefused});
        }
        for (const char* name : {"Taches", "B_PROJET", "B_Achat", "B_Restore_base_Principal"}) {
            MessageScript messages;
            w->openScreen(name);
            QCOMPARE(messages.texts(), QStringList{kRefused});
        }
        QCOMPARE(script.names(), QStringList({"F_User", "F_User"})); // nothing else ran

        script.then(ModalScript::reject());
        script.then(ModalScript::reject());
        w->button("B_Utilisateur")->click();
        w->openScreen("B_Utilisateur");
        QCOMPARE(script.names().mid(2),
                 QStringList({"TF_Changer_Mot_De_Passe", "TF_Changer_Mot_De_Passe"}));
    }

    // "admin" whatever its rows say, or a user granted the users' task.
    void theUsersTaskOpensTheUsersScreenAndTheTaskList_data() {
        QTest::addColumn<QString>("user");
        QTest::newRow("admin") << "admin";
        QTest::newRow("granted") << "gerant";
    }
    void theUsersTaskOpensTheUsersScreenAndTheTaskList() {
        QFETCH(QString, user);
        auto w = window();
        ModalScript script(
            {logIn(user), ModalScript::reject(), ModalScript::reject(), ModalScript::reject()});
        MessageScript messages;
        w->appel_user();
        QVERIFY(w->button("B_Utilisateur")->isEnabled() && w->button("Taches")->isEnabled());
        w->button("B_Utilisateur")->click();
        w->clickTile("UTILISATEURS");
        w->openScreen("Taches");
        QCOMPARE(script.names(),
                 QStringList({"F_User", "F_Utilisateur", "F_Utilisateur", "F_Tache"}));
        QVERIFY(messages.texts().isEmpty());
    }

    // "Mise à Jour", which no right governs, shows the update window made at
    // start-up, without running it modally.
    void theUpdateButtonShowsTheUpdateWindow() {
        auto w = window();
        UpdateSetup setup;
        setup.programFile = QCoreApplication::applicationFilePath();
        setup.serverAddress = "127.0.0.1";
        auto* updates = new TF_Telecharger_Mise_a_Jour(setup, w.get());
        TF_Telecharger_Mise_a_Jour::registerAction(updates);
        ModalScript script({logIn("sans")});
        w->appel_user();
        QVERIFY(!updates->isVisible());
        w->button("B_Mise_a_Jour")->click();
        QVERIFY(updates->isVisible());
        QCOMPARE(updates->windowModality(), Qt::NonModal);
        QCOMPARE(updates->windowTitle(), QString("Télécharger Mise a Jour"));
        QCOMPARE(script.names(), QStringList{"F_User"});
        updates->close(); // only hidden: it lives as long as the program
        QVERIFY(!updates->isVisible());
        w->button("B_Mise_a_Jour")->click();
        QVERIFY(updates->isVisible());
    }

    // Another workstation withdraws a right after the login: the button is
    // still enabled, but the screen no longer opens.
    void aRightWithdrawnElsewhereIsCheckedAgain() {
        auto w = window();
        int opened = 0;
        ScreenRegistry::add("B_PROJET", [&](QWidget* parent) {
            ++opened;
            return new QDialog(parent);
        });
        ModalScript script({logIn("nadia")});
        w->appel_user();
        QVERIFY(w->button("B_PROJET")->isEnabled());
        tdb.otherExec("UPDATE UTILISATEUR_TACHE SET VALIDE = 0 WHERE UTILISATEUR = 'nadia' AND "
                      "TACHE = 'B_PROJET'");
        MessageScript messages;
        w->button("B_PROJET")->click();
        w->clickTile("PROJET");
        QCOMPARE(messages.texts(), QStringList({kRefused, kRefused}));
        QCOMPARE(opened, 0);
        tdb.otherExec("UPDATE UTILISATEUR_TACHE SET VALIDE = 1 WHERE UTILISATEUR = 'nadia' AND "
                      "TACHE = 'B_PROJET'");
    }

    // From the user box of the status strip: the old password is checked, a
    // confirmation that differs is refused, and the dialog keeps what was
    // typed until the change is stored, for this user only.
    void anyUserChangesHisOwnPassword() {
        auto w = window();
        ModalScript script({logIn("lina", {"Ancien1"})});
        w->appel_user();
        QStringList kept;
        script.then([&](QDialog& d) {
            auto& p = static_cast<TF_Changer_Mot_De_Passe&>(d);
            QCOMPARE(p.windowTitle(), QString("Changer le mot de passe"));
            QCOMPARE(p.user(), QString("lina"));
            typePasswords(p, "ancien1", "Nouveau2", "Nouveau2"); // letter case matters
            kept << p.oldBox()->text() + "|" + p.newBox()->text() + "|" + p.confirmBox()->text();
            typePasswords(p, "Ancien1", "Nouveau2", "Nouveau3");
            kept << p.oldBox()->text() + "|" + p.newBox()->text() + "|" + p.confirmBox()->text();
            QVERIFY(p.isVisible() && p.result() == 0);
            typePasswords(p, "Ancien1", "Nouveau2", "Nouveau2");
        });
        MessageScript messages;
        QTest::mouseClick(w->Utilisateur(), Qt::LeftButton);
        QCOMPARE(script.stepsLeft(), 0);
        QCOMPARE(messages.texts(), QStringList({TF_Changer_Mot_De_Passe::wrongOldMessage(),
                                                TF_Changer_Mot_De_Passe::mismatchMessage(),
                                                "Le mot de passe est changé."}));
        QCOMPARE(kept, QStringList({"ancien1|Nouveau2|Nouveau2", "Ancien1|Nouveau2|Nouveau3"}));
        // The server keeps the new one; the others' are untouched.
        QVERIFY(logsIn("lina", "Nouveau2"));
        QVERIFY(!logsIn("lina", "Ancien1"));
        QVERIFY(logsIn("omar", "Secret"));
        QVERIFY(logsIn("admin", pw("admin")));

        // The new password opens the login; the old one no longer does.
        MessageScript refusals;
        bool oldRefused = false;
        ModalScript again({[&](QDialog& d) {
            auto& login = static_cast<TF_User&>(d);
            login.CH()->setCurrentText("lina");
            login.PASS()->setText("Ancien1");
            login.tryLogin();
            oldRefused = login.isVisible() && login.result() == 0;
            login.PASS()->setText("Nouveau2");
            login.tryLogin();
        }});
        QVERIFY(w->appel_user());
        QVERIFY(oldRefused);
        QCOMPARE(data1.currentUserName(), QString("lina"));
    }

    // A password the administrator handed over is replaced at the login,
    // before anything else; refusing to replace it closes the program.
    void aTemporaryPasswordIsReplacedAtLogin() {
        security::setPassword(tdb.other(), "recrue", "Provisoire1", true);
        auto w = window();
        QString prefilled;
        ModalScript script({logIn("recrue", {"Provisoire1"}), [&](QDialog& d) {
                                auto& p = static_cast<TF_Changer_Mot_De_Passe&>(d);
                                prefilled = p.oldBox()->text();
                                if (qEnvironmentVariableIsSet("DALU_SCREENSHOTS"))
                                    p.grab().save(qEnvironmentVariable("DALU_SCREENSHOTS") +
                                                  "/mot-de-passe-provisoire.png");
                                typePasswords(p, "Provisoire1", "Provisoire1", "Provisoire1");
                                typePasswords(p, "Provisoire1", "Choisi-22", "Choisi-22");
                            }});
        MessageScript messages;
        QVERIFY(w->appel_user());
        QCOMPARE(script.stepsLeft(), 0);
        QCOMPARE(prefilled, QString("Provisoire1"));
        QCOMPARE(messages.texts().size(), 3);
        QVERIFY(messages.texts()[0].startsWith("Votre mot de passe vous a été donné"));
        QCOMPARE(messages.texts()[1], QString("Le nouveau mot de passe doit être différent de l'ancien."));
        QCOMPARE(messages.texts()[2], QString("Le mot de passe est changé."));
        QVERIFY(!data1.mustChangePassword());
        QVERIFY(logsIn("recrue", "Choisi-22"));
        QCOMPARE(enabledTaskButtons(*w), QStringList{"B_PROJET"});

        // Given again, and not replaced: the program closes.
        security::setPassword(tdb.other(), "recrue", "Provisoire1", true);
        ModalScript refused({logIn("recrue", {"Provisoire1"}), ModalScript::reject()});
        MessageScript closing;
        QVERIFY(!w->appel_user());
        QCOMPARE(terminated, 1);
        QVERIFY(closing.texts().contains("Le mot de passe n'a pas été changé : le programme se ferme."));
    }

    // admin's password is never emptied: an empty new password is refused.
    void adminsPasswordIsNeverEmptied() {
        auto w = window();
        ModalScript script({logIn("admin"), [](QDialog& d) {
                                auto& p = static_cast<TF_Changer_Mot_De_Passe&>(d);
                                typePasswords(p, pw("admin"), "", "");
                                p.reject();
                            }});
        MessageScript messages;
        w->appel_user();
        w->changeOwnPassword();
        QCOMPARE(script.names(), QStringList({"F_User", "TF_Changer_Mot_De_Passe"}));
        QCOMPARE(messages.texts(), QStringList{"Saisissez le nouveau mot de passe."});
        QVERIFY(logsIn("admin", pw("admin")));
        QVERIFY(!logsIn("admin", ""));
    }

    // The hidden "ADMINISTRATEUR" tab: the arrow keys, Ctrl+Tab, the wheel
    // and a change made in code all stop at the last visible tab.
    void theHiddenTabCannotBeReached() {
        auto w = window();
        Ribbon* ribbon = w->ribbon();
        QTabBar* bar = ribbon->tabBar();
        const int last = ribbon->tabCount() - 2; // "A propos "
        QVERIFY(!ribbon->isTabVisible(last + 1));
        const auto wheelDown = [bar] {
            QWheelEvent e(QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &e);
        };
        const auto hiddenPageShown = [&] { return w->button("Taches")->isVisibleTo(w.get()); };
        w->ribbon()->findChild<QStackedWidget*>("RibbonPages")->show();

        bar->setCurrentIndex(last - 1);
        QTest::keyClick(bar, Qt::Key_Right); // the keys do move the tab
        QCOMPARE(ribbon->currentTab(), last);
        QTest::keyClick(bar, Qt::Key_Right);
        QTest::keyClick(bar, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(ribbon->currentTab(), last);

        bar->setCurrentIndex(last - 1);
        wheelDown(); // and so does the wheel
        QCOMPARE(ribbon->currentTab(), last);
        wheelDown();
        QCOMPARE(ribbon->currentTab(), last);

        bar->setCurrentIndex(last + 1);
        QCOMPARE(ribbon->currentTab(), last);
        QVERIFY(!hiddenPageShown());
        QVERIFY(w->button("B_a_propos")->isVisibleTo(w.get()));
    }

    void aGrantedTaskOpensItsButtonAndTile() {
        auto w = window();
        int opened = 0;
        ScreenRegistry::add("B_PROJET", [&](QWidget* parent) {
            ++opened;
            auto* d = new QDialog(parent);
            d->setObjectName("TF_PROJET");
            return d;
        });
        ModalScript script({logIn("nadia"), ModalScript::reject()});
        w->appel_user();
        QCOMPARE(enabledTaskButtons(*w), QStringList{"B_PROJET"});
        MessageScript messages;
        w->clickTile("PROJET");
        QCOMPARE(opened, 1);
        QCOMPARE(script.names().last(), QString("TF_PROJET"));
        w->clickTile("RECAP");
        QCOMPARE(messages.texts(), QStringList{"Vous n'êtes pas autorisé"});

        // A right on B_Achat governs both the button and the tile: the tile
        // opens the purchases screen, nothing refused.
        ScreenRegistry::add("B_Achat", [](QWidget* parent) {
            auto* d = new QDialog(parent);
            d->setObjectName("TF_Achat");
            return d;
        });
        ModalScript again({logIn("acheteur"), ModalScript::reject()});
        w->appel_user();
        QCOMPARE(enabledTaskButtons(*w), QStringList{"B_Achat"});
        MessageScript none;
        w->clickTile("ACHAT");
        QCOMPARE(again.names().last(), QString("TF_Achat"));
        QVERIFY(none.texts().isEmpty());
    }

    // The server refuses a wrong password: said in French, the box emptied,
    // the dialog kept for another try.
    void wrongPasswordEmptiesTheBoxAndKeepsTheDialog() {
        auto w = window();
        MessageScript messages;
        bool keptOpen = false;
        ModalScript script({[&](QDialog& d) {
            auto& login = static_cast<TF_User&>(d);
            login.CH()->setCurrentText("omar");
            for (const char* wrong : {"secret", "SECRET", "Secret "}) {
                login.PASS()->setText(wrong);
                login.tryLogin();
                keptOpen = login.isVisible() && login.PASS()->text().isEmpty() && login.result() == 0;
                if (!keptOpen) return;
            }
            login.PASS()->setText("Secret");
            login.tryLogin();
        }});
        QVERIFY(w->appel_user());
        QVERIFY(keptOpen);
        QCOMPARE(data1.currentUserName(), QString("omar"));
        QCOMPARE(data1.connectedUser(), QString("omar")); // the program's connection is his
        QCOMPARE(messages.texts().size(), 3);
        QVERIFY(messages.texts().first().startsWith("Nom d'utilisateur ou mot de passe incorrect"));
    }

    void cancelledLogins() {
        auto w = window();
        ModalScript script({logIn("nadia"), [](QDialog& d) {
                                static_cast<TF_User&>(d).CH()->setCurrentText("omar");
                                static_cast<TF_User&>(d).Anuller()->click();
                            }});
        w->appel_user();
        QCOMPARE(enabledTaskButtons(*w), QStringList{"B_PROJET"});
        // "Changer Utulisateur" cancelled: the previous user and rights stay.
        w->button("B_Changer_Utulisateur")->click();
        QCOMPARE(data1.currentUserName(), QString("nadia"));
        QCOMPARE(enabledTaskButtons(*w), QStringList{"B_PROJET"});
        QCOMPARE(terminated, 0);
        QVERIFY(!w->startupLogin());

        // The start-up login cancelled ends the program.
        ModalScript closing({ModalScript::reject()});
        w->FormShow();
        QCOMPARE(terminated, 1);
        w->button("B_Quitter")->click();
        QCOMPARE(terminated, 2);
    }

    void aboutBoxNamesTheProgram() {
        auto w = window();
        QString text;
        ModalScript script({[&](QDialog& d) {
            text = d.findChild<QLabel*>("Version")->text();
            d.accept();
        }});
        w->button("B_a_propos")->click();
        QCOMPARE(script.names(), QStringList{"TF_A_propos"});
        QCOMPARE(text, QString("Version : 1.0.0.0"));
    }

    void shortcutAndShareCommands() {
        QTemporaryDir dir;
        const QString exe = dir.filePath("Mes Programmes/DALU_TP");
        QVERIFY(DesktopShortcut::create(exe, dir.path()));
        QFile f(dir.filePath("DALU TP.desktop"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(f.readAll());
        QVERIFY(entry.contains("Name=DALU TP\n"));
        QVERIFY(entry.contains("Exec=\"" + exe + "\"\n"));
        QVERIFY(entry.contains("Comment=Shortcut to DALU TP\n"));
        QCOMPARE(FolderShare::command("/opt/DALU_TP", "Everyone:R"),
                 QStringList({"net", "usershare", "add", "DALU_TP", "/opt/DALU_TP", "DALU TP",
                              "Everyone:R", "guest_ok=n"}));
        QVERIFY(FolderShare::command("/tmp/a;b", "Everyone:R").isEmpty());
    }

    // The program's own registrations (those main() makes): every ribbon
    // button and tile the administrator's rights allow opens a screen or
    // runs a routine; each screen is made on this database. The window
    // handles its own buttons (leaving, changing user, the users and their
    // tasks, "A propos"); the update window registers "Mise à Jour" once it
    // exists.
    void theProgramsScreensOpenForEveryAllowedButton() {
        registerProgramScreens();
        auto w = window();
        ModalScript login({logIn("admin")});
        QVERIFY(w->appel_user());
        const QStringList own{"B_Quitter", "B_Changer_Utulisateur", "B_Utilisateur", "Taches",
                              "B_a_propos", "B_Mise_a_Jour"};
        QStringList names;
        for (QToolButton* b : w->ribbon()->findChildren<QToolButton*>())
            if (b->objectName().startsWith("B_") || b->objectName() == "Taches")
                if (b->isEnabled() && !own.contains(b->objectName())) names << b->objectName();
        for (QToolButton* tile : w->tiles()->tiles()) {
            const QString guard = tile->property("guard").toString();
            QVERIFY2(w->button(guard), qPrintable(tile->text()));
            if (w->button(guard)->isEnabled() && !own.contains(guard) && !names.contains(guard))
                names << guard;
        }
        QVERIFY(names.size() > 15);
        MessageScript messages; // a screen that cannot read says so: recorded, never waited on
        QStringList nothing;
        for (const QString& name : names) {
            if (ScreenRegistry::hasAction(name)) continue;
            std::unique_ptr<QDialog> screen(ScreenRegistry::create(name, w.get()));
            if (!screen) nothing << name;
        }
        QCOMPARE(nothing, QStringList());
        QCOMPARE(messages.texts(), QStringList());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
