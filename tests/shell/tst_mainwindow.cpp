// The main window with its ribbon and tiles, the login and the task rights,
// on the real database.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "platform/DesktopShortcut.h"
#include "platform/FolderShare.h"
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/PasswordVerifier.h"
#include "shell/Ribbon.h"
#include "shell/ScreenRegistry.h"
#include "shell/TileArea.h"
#include "testlib/TestDatabase.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace dalu;

namespace {
const QStringList kTaskButtons{"B_PROJET",  "B_Situation_Projet", "B_Produit",        "B_TRAVAUX",
                               "B_OUVRIER", "B_TRAVAUX_OUVRIER",  "B_Les_Comptes",    "B_Encaisse_Decaisse",
                               "B_RECAP_G", "B_ETAT_PRODUIT",     "B_Achat",          "B_IDENTITE",
                               "B_Sauvgarger_Base", "B_Restore_base"};

// A login step: choose `user`, type each password in turn; the last one must open.
ModalScript::Step logIn(const QString& user, QStringList passwords = {""}) {
    return [user, passwords](QDialog& d) {
        auto& login = static_cast<TF_User&>(d);
        login.CH()->setCurrentText(user);
        for (const QString& p : passwords) {
            login.PASS()->setText(p);
            login.tryLogin();
        }
    };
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
    void addUser(const QString& name, const QString& pass, const QStringList& granted = {},
                 const QStringList& refused = {}) {
        tdb.otherExec("INSERT INTO UTILISATEUR (UTILISATEUR, PASS) VALUES (?, ?)", {name, pass});
        for (const QString& t : granted)
            tdb.otherExec("INSERT INTO UTILISATEUR_TACHE VALUES (?, ?, 1)", {name, t});
        for (const QString& t : refused)
            tdb.otherExec("INSERT INTO UTILISATEUR_TACHE VALUES (?, ?, 0)", {name, t});
        QVERIFY(test::waitUntil([&] { return data1.UTILISATEUR().findRow({"UTILISATEUR"}, {name}) >= 0; }));
    }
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
        addUser("nadia", "", {"B_PROJET"}, QStringList(kTaskButtons).mid(1));
        addUser("sans", "");
        addUser("omar", "Secret");
        addUser("ancien", "motdepasse");
        addUser("acheteur", "", {"B_Achat"});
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
        QCOMPARE(first, QStringList({"Quitter", "Changer Utulisateur", "Utilisateur  ", "Identité", "Paramétres"}));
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

    void withoutRightsOnlyTheFreeButtonsAndTheUsersTileWork() {
        auto w = window();
        ModalScript script({logIn("admin"), logIn("sans")});
        w->appel_user();
        w->appel_user(); // from every right to a user without permission rows
        QCOMPARE(data1.currentUserName(), QString("sans"));
        QCOMPARE(enabledTaskButtons(*w), QStringList());
        for (const char* free : {"B_Quitter", "B_Changer_Utulisateur", "B_Utilisateur", "B_Mise_a_Jour", "B_a_propos"})
            QVERIFY2(w->button(free)->isEnabled(), free);
        for (QToolButton* tile : w->tiles()->tiles()) {
            if (tile->text() == "UTILISATEURS") continue;
            MessageScript messages;
            w->clickTile(tile->text());
            QCOMPARE(messages.texts(), QStringList{"Vous n'êtes pas autorisé"});
        }
        MessageScript messages;
        script.then(ModalScript::reject());
        w->clickTile("UTILISATEURS");
        QVERIFY(messages.texts().isEmpty());
        QCOMPARE(script.names().last(), QString("F_Utilisateur"));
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

        // A right on B_Achat governs both the button and the tile.
        ModalScript again({logIn("acheteur")});
        w->appel_user();
        QCOMPARE(enabledTaskButtons(*w), QStringList{"B_Achat"});
        MessageScript none;
        w->clickTile("ACHAT"); // no purchases screen yet: nothing opens, nothing refused
        QVERIFY(none.texts().isEmpty());
    }

    void wrongPasswordEmptiesTheBoxAndKeepsTheDialog() {
        auto w = window();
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
    }

    void aClearTextPasswordBecomesAVerifier() {
        auto w = window();
        ModalScript script({logIn("ancien", {"motdepasse"})});
        QVERIFY(w->appel_user());
        const QString stored =
            scalar(data1.C1(), "SELECT PASS FROM UTILISATEUR WHERE UTILISATEUR = 'ancien'").toString();
        QVERIFY(PasswordVerifier::isVerifier(stored));
        QVERIFY(!stored.contains("motdepasse"));
        QVERIFY(test::waitUntil([&] {
            const int r = data1.UTILISATEUR().findRow({"UTILISATEUR"}, {"ancien"});
            return PasswordVerifier::isVerifier(data1.UTILISATEUR().value(r, "PASS").toString());
        }));
        ModalScript second({logIn("ancien", {"Motdepasse", "motdepasse"})});
        QVERIFY(w->appel_user());
        QCOMPARE(data1.currentUserName(), QString("ancien"));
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
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
