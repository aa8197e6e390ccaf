/*
 * Builds the main window from a ribbon, tiles and a status strip, and decides what the logged user
 * may open. The first show queues FormShow, which logs in through appel_user; an accepted login
 * sets loggedUser_, and ApplyTaskRights then switches the ribbon buttons. A button's object name
 * ties the parts together: it is the task looked up in TACHE, the guard of a tile and the key
 * given to ScreenRegistry. Clicks lead to openScreen, which has mayOpen check the stored rights
 * again for work screens, since a button's state only reflects the rights when they were last
 * applied.
 */
#include "shell/MainWindow.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "data/Services.h"
#include "platform/DesktopShortcut.h"
#include "platform/FolderShare.h"
#include "platform/VersionInfo.h"
#include "shell/AboutBox.h"
#include "shell/LoginDialog.h"
#include "shell/PasswordDialog.h"
#include "shell/Ribbon.h"
#include "shell/ScreenRegistry.h"
#include "shell/TasksScreen.h"
#include "shell/TileArea.h"
#include "shell/UsersRight.h"
#include "shell/UsersScreen.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {

QLineEdit* statusBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    // Keeps the box out of the tab order; it only displays text.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// The name becomes the button's object name and must match the task's name in TACHE for a right to
// govern it. `enabled` is the state before any rights are applied.
struct ButtonDef {
    const char* name;
    const char* caption;
    bool enabled;
    QStyle::StandardPixmap icon;
};

struct TabDef {
    const char* caption;
    std::vector<ButtonDef> buttons;
};

const std::vector<TabDef>& ribbonDefinition() {
    using S = QStyle;
    // Built on the first call and kept. "ADMINISTRATEUR" has to stay the last tab, because
    // buildRibbon hides the last one by position. Buttons that start enabled are usable before
    // rights are known; the others wait for ApplyTaskRights.
    static const std::vector<TabDef> tabs = {
        {"Fichier",
         {{"B_Quitter", "Quitter", true, S::SP_DialogCloseButton},
          {"B_Changer_Utulisateur", "Changer Utulisateur", true, S::SP_BrowserReload},
          {"B_Utilisateur", "Utilisateur  ", true, S::SP_DirHomeIcon},
          {"B_Journal", "Journal", false, S::SP_FileDialogListView},
          {"B_IDENTITE", "Identité", false, S::SP_FileDialogInfoView},
          {"B_Parametres", "Paramétres", false, S::SP_FileDialogDetailedView}}},
        {"Projet",
         {{"B_PROJET", "Projet", false, S::SP_DirIcon},
          {"B_Situation_Projet", "Situation Projet", false, S::SP_FileDialogContentsView},
          {"B_Situations_Impayees", "Situations Impayées", false, S::SP_MessageBoxWarning}}},
        {"ACHAT",
         {{"B_Achat", "Achat (F6)", false, S::SP_DriveFDIcon},
          {"B_Produit", "Produits (F4)", false, S::SP_FileIcon},
          {"B_Bons_Impayes", "Bons Impayés", false, S::SP_MessageBoxWarning}}},
        {"TRAVEAU",
         {{"B_TRAVAUX", "Traveau", false, S::SP_FileDialogListView},
          {"B_OUVRIER", "Ouvriers", false, S::SP_DirHomeIcon},
          {"B_TRAVAUX_OUVRIER", "Traveau Ouvriers", false, S::SP_FileDialogNewFolder}}},
        {"Trésorerie",
         {{"B_Les_Comptes", "Comptes", false, S::SP_DriveHDIcon},
          {"B_Encaisse_Decaisse", "Frais", false, S::SP_ArrowRight}}},
        {"RECAP",
         {{"B_RECAP_G", "Recap", false, S::SP_FileDialogDetailedView},
          {"B_ETAT_PRODUIT", "ETAT PRODUIT", false, S::SP_FileDialogContentsView},
          {"B_TVA_Mensuelle", "TVA Mensuelle", false, S::SP_FileDialogInfoView}}},
        {"SAUVG & RESTO",
         {{"B_Sauvgarger_Base", "Sauvegarder", false, S::SP_DialogSaveButton},
          {"B_Restore_base", "Restaurer", false, S::SP_DialogOpenButton},
          {"B_Restore_base_Principal", "Restaurer Base Principal", false, S::SP_DialogResetButton},
          {"B_Repare_Base", "Réparer la Base", false, S::SP_DialogApplyButton}}},
        {"A propos ",
         {{"B_Mise_a_Jour", "Mise à Jour", true, S::SP_ArrowDown},
          {"B_a_propos", "A propos ", true, S::SP_MessageBoxInformation}}},
        {"ADMINISTRATEUR", {{"Taches", "Taches", true, S::SP_FileDialogListView}}},
    };
    return tabs;
}

} // namespace

QString TF_PRINCIPAL::caption() {
    return QStringLiteral("DALU TP - Gestionnaire de Travaux Public");
}

QString TF_PRINCIPAL::applicationName() {
    return DesktopShortcut::displayName(QCoreApplication::applicationFilePath()).toUpper();
}

// terminate_ holds the action that ends the program. The quit button, an abandoned startup login
// and a temporary password left unchanged all go through it.
TF_PRINCIPAL::TF_PRINCIPAL(Data1& data, QWidget* parent)
    : QMainWindow(parent), data_(data), terminate_([] { Killer_PID(); }) {
    setObjectName(QStringLiteral("F_PRINCIPAL"));
    setWindowTitle(caption());
    // A demonstration site is never taken for the real one.
    auto title = [this] {
        setWindowTitle(data_.isDemonstration()
                           ? caption() + QStringLiteral(" — DÉMONSTRATION (données fictives)")
                           : caption());
    };
    title();
    // Set again on each connection, since it is the connected database that tells whether the site
    // is a demonstration.
    connect(&data_, &Data1::connected, this, title);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ribbon_ = new Ribbon(central);
    column->addWidget(ribbon_);

    archive_ = new QFrame(central);
    archive_->setObjectName(QStringLiteral("Panel_ARCHIVE"));
    archive_->setStyleSheet(QStringLiteral("#Panel_ARCHIVE { background: yellow; }"));
    auto* archiveRow = new QHBoxLayout(archive_);
    archiveText_ = new QLabel(archive_);
    QFont big = archiveText_->font();
    big.setPointSize(16);
    big.setBold(true);
    archiveText_->setFont(big);
    archiveText_->setStyleSheet(QStringLiteral("color: black;"));
    closeArchive_ = new QPushButton(QStringLiteral("Fermer L'Archive"), archive_);
    closeArchive_->setObjectName(QStringLiteral("B_Fermer_Archive"));
    archiveRow->addWidget(archiveText_, 1);
    archiveRow->addWidget(closeArchive_);
    archive_->hide();
    column->addWidget(archive_);

    tiles_ = new TileArea(central);
    column->addWidget(tiles_, 1);
    setCentralWidget(central);

    QStatusBar* strip = statusBar();
    serveur_ = statusBox(QStringLiteral("Serveur"), strip);
    database_ = statusBox(QStringLiteral("Database"), strip);
    utilisateur_ = statusBox(QStringLiteral("Utilisateur"), strip);
    serveur_->setMinimumWidth(160);
    database_->setMinimumWidth(320);
    utilisateur_->setMinimumWidth(160);
    strip->addWidget(serveur_, 1);
    strip->addWidget(database_, 3);
    strip->addWidget(utilisateur_, 1);
    share_ = new QPushButton(QStringLiteral("Partager"), strip);
    share_->setObjectName(QStringLiteral("Partager_Dossier"));
    share_->hide();
    version_ = new QLabel(strip);
    version_->setObjectName(QStringLiteral("self1"));
    version_->setStyleSheet(QStringLiteral("color: blue; background: #c0c0c0; padding: 2px 4px;"));
    strip->addPermanentWidget(version_);

    buildRibbon();
    buildTiles();

    connect(share_, &QPushButton::clicked, this, &TF_PRINCIPAL::Partager_DossierClick);
    connect(&data, &Data1::connected, this, [this](const QString& server, const QString& database) {
        serveur_->setText(server);
        database_->setText(database);
    });
    connect(&data, &Data1::currentUserChanged, utilisateur_, &QLineEdit::setText);
    // The strip says the server is unreachable for as long as it is.
    connect(&data, &Data1::connectionLost, this, [this] {
        serveur_->setStyleSheet(QStringLiteral("color: white; background: #c03030;"));
        serveur_->setText(serveur_->text() + QStringLiteral(" : injoignable, reconnexion…"));
    });
    connect(&data, &Data1::reconnected, this, [this] { serveur_->setStyleSheet(QString()); });
    // The signal above reports later changes only, so the name already current is written here.
    utilisateur_->setText(data.currentUserName());
    // A click on the user's name changes his password.
    utilisateur_->setToolTip(QStringLiteral("Changer le mot de passe"));
    utilisateur_->setCursor(Qt::PointingHandCursor);
    // A QLineEdit has no clicked signal, so the click is caught in eventFilter.
    utilisateur_->installEventFilter(this);
}

bool TF_PRINCIPAL::eventFilter(QObject* watched, QEvent* event) {
    if (watched == utilisateur_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        changeOwnPassword();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TF_PRINCIPAL::buildRibbon() {
    for (const TabDef& tab : ribbonDefinition()) {
        const int t = ribbon_->addTab(QString::fromUtf8(tab.caption));
        for (const ButtonDef& b : tab.buttons) {
            QToolButton* button =
                ribbon_->addButton(t, QString::fromLatin1(b.name), QString::fromUtf8(b.caption),
                                   style()->standardIcon(b.icon), b.enabled);
            // The lambda keeps its own copy of the name, which outlives this loop. Every ribbon
            // button leads to openScreen this way, with its name as the only argument.
            const QString name = button->objectName();
            connect(button, &QToolButton::clicked, this, [this, name] { openScreen(name); });
        }
    }
    ribbon_->setTabVisible(ribbon_->tabCount() - 1, false); // "ADMINISTRATEUR"
}

void TF_PRINCIPAL::buildTiles() {
    using Sz = TileArea::Size;
    struct Tile {
        // A tile names the ribbon button that guards it and has no screen of its own. Texts must
        // be unique across both groups, because clickTile finds the guard from the text alone.
        int group;
        const char* text;
        const char* guard;
        Sz size;
        QColor color;
    };
    const Tile defs[] = {
        {0, "PROJET", "B_PROJET", Sz::ExtraLarge, QColor(0, 114, 198)},
        {0, "SITUATION DE PROJET", "B_Situation_Projet", Sz::ExtraLarge, QColor(0, 138, 0)},
        {0, "PRODUITS", "B_Produit", Sz::Large, QColor(210, 71, 38)},
        {0, "ACHAT", "B_Achat", Sz::ExtraLarge, QColor(130, 60, 160)},
        {0, "TRAVEAU D'OUVRIER", "B_TRAVAUX_OUVRIER", Sz::ExtraLarge, QColor(0, 130, 153)},
        {0, "COMPTS", "B_Les_Comptes", Sz::Regular, QColor(218, 83, 44)},
        {0, "IDENTITÉ", "B_IDENTITE", Sz::Regular, QColor(96, 60, 186)},
        {1, "FRAIS", "B_Encaisse_Decaisse", Sz::ExtraLarge, QColor(190, 30, 45)},
        {1, "OUVRIERS", "B_OUVRIER", Sz::ExtraLarge, QColor(0, 120, 110)},
        {1, "UTILISATEURS", "B_Utilisateur", Sz::Large, QColor(45, 85, 150)},
        {1, "RECAP", "B_RECAP_G", Sz::ExtraLarge, QColor(227, 162, 26)},
        {1, "TRAVAUX", "B_TRAVAUX", Sz::ExtraLarge, QColor(30, 113, 69)},
        {1, "SAUVEGARDER", "B_Sauvgarger_Base", Sz::Regular, QColor(80, 80, 80)},
        {1, "RESTAURER", "B_Restore_base", Sz::Regular, QColor(120, 120, 120)},
    };
    for (const Tile& t : defs)
        tiles_->addTile(t.group, QString::fromUtf8(t.text), QString::fromLatin1(t.guard), t.size,
                        t.color);
    connect(tiles_, &TileArea::tileClicked, this,
            [this](const QString& text, const QString&) { clickTile(text); });
}

QToolButton* TF_PRINCIPAL::button(const QString& name) const {
    return ribbon_->button(name);
}

void TF_PRINCIPAL::clickTile(const QString& text) {
    const QString name = tiles_->guardOf(text);
    QToolButton* guard = button(name);
    // A tile whose guard is not on the ribbon does nothing.
    if (!guard) return;
    // The right is checked here too: the users tile opens the users screen
    // or nothing, never the password dialog its button falls back to.
    if (!guard->isEnabled() || !mayOpen(name)) {
        Messages::info(UsersRight::refusal());
        return;
    }
    // Goes on through the button's own click, so tile and button follow one path; openScreen then
    // checks the right a second time.
    guard->click();
}

bool TF_PRINCIPAL::mayOpen(const QString& name) {
    QToolButton* b = button(name);
    // Nothing opens before a login, nor when Data1's current user is no longer the one who logged
    // in here.
    if (!b || loggedUser_.isEmpty() || data_.currentUserName() != loggedUser_) return false;
    // The users screen and the task list: the users' task, as stored now.
    if (name == UsersRight::task() || name == QLatin1String("Taches"))
        return b->isEnabled() && UsersRight::heldBy(data_, loggedUser_);
    if (!b->isEnabled()) return false;
    try {
        // A button a task governs: the right as stored now (another
        // workstation may have withdrawn it since the login).
        if (scalar(data_.C1(), QStringLiteral("SELECT COUNT(*) FROM TACHE WHERE TACHE = ?"), {name})
                .toInt() == 0)
            return true;
        data_.reloadUTILISATEUR_TACHE();
    } catch (const DbError& e) {
        reportError(e.text());
        // When the rights can't be read the answer is no.
        return false;
    }
    return data_.taskAllowed(name);
}

void TF_PRINCIPAL::changeOwnPassword() {
    // The same test as in mayOpen: the dialog is for the person logged in and does not open for
    // another current user.
    if (loggedUser_.isEmpty() || data_.currentUserName() != loggedUser_) return;
    TF_Changer_Mot_De_Passe dialog(data_, loggedUser_, this);
    Modal::exec(dialog);
}

void TF_PRINCIPAL::openScreen(const QString& name) {
    // Quitting, switching user and the about box come before any check of rights, so they work
    // even when nobody is logged in.
    if (name == QLatin1String("B_Quitter")) {
        terminate_();
        return;
    }
    if (name == QLatin1String("B_Changer_Utulisateur")) {
        // Giving up this login must return to the window and not end the program, as it does at
        // startup.
        startupLogin_ = false;
        appel_user();
        return;
    }
    if (name == QLatin1String("B_a_propos")) {
        showAbout();
        return;
    }
    if (name == UsersRight::task() && !mayOpen(name)) {
        // Without the users' task, "Utilisateur" is one's own password.
        changeOwnPassword();
        return;
    }
    if (!mayOpen(name)) {
        Messages::info(UsersRight::refusal());
        return;
    }
    // Some names stand for an action and not a dialog; when one has run there is no screen to
    // create.
    if (ScreenRegistry::runAction(name, this)) return;
    // Every work area: created for this use, run modally, destroyed.
    QDialog* screen = nullptr;
    if (name == QLatin1String("B_Utilisateur"))
        screen = new TF_Utilisateur(data_, this);
    else if (name == QLatin1String("Taches"))
        screen = new TF_Tache(data_, this);
    else
        screen = ScreenRegistry::create(name, this);
    // Null when no dialog comes from the registry, as when a factory refuses the user; the
    // journal's factory has already shown its own message by then.
    if (!screen) return;
    Modal::exec(*screen);
    // The window is the parent, so without this each screen opened would stay in memory until the
    // program ends.
    delete screen;
}

void TF_PRINCIPAL::showAbout() {
    TF_A_propos about(applicationName(), ownVersionInfo().version, this);
    Modal::exec(about);
}

void TF_PRINCIPAL::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window can get further show events, for example when it is restored; the login at startup
    // must run once.
    if (shown_) return;
    shown_ = true;
    // After the window is on screen, from the event loop.
    QTimer::singleShot(0, this, &TF_PRINCIPAL::FormShow);
}

void TF_PRINCIPAL::FormShow() {
    startupLogin_ = true;
    // On refusal appel_user has already called terminate_, so neither the version nor the shortcut
    // is dealt with.
    if (!appel_user()) return;
    const VerInfo v = ownVersionInfo();
    version_->setText(QStringLiteral("Version: ") + v.version + QStringLiteral(" De ") +
                      v.description + QStringLiteral("  "));
    DesktopShortcut::create(QCoreApplication::applicationFilePath(), desktopFolder_);
}

bool TF_PRINCIPAL::appel_user() {
    ribbon_->collapse();
    // Kept so that a cancelled dialog can make this user current again.
    const QString previous = data_.currentUserName();
    TF_User login(data_, applicationName(), ownVersionInfo().version, this);
    login.PASS()->clear();
    if (Modal::exec(login) == QDialog::Accepted) {
        // The dialog connected as the chosen user: he is the current one.
        const QString chosen = login.CH()->currentText().trimmed();
        const QString typed = login.temporaryPassword();
        login.PASS()->clear();
        data_.setCurrentUser(chosen);
        // If Data1 did not take the chosen user, loggedUser_ stays empty, and mayOpen then refuses
        // every name.
        loggedUser_ = data_.currentUserName() == chosen ? chosen : QString();
        // Comes before ApplyTaskRights: no screen is unlocked for a user who still has a temporary
        // password.
        if (data_.mustChangePassword() && !replaceTemporaryPassword(typed)) {
            terminate_();
            return false;
        }
        ApplyTaskRights();
        return true;
    }
    if (!previous.isEmpty()) data_.setCurrentUser(previous);
    // At startup there is no session to go back to, so a cancelled login ends the program. When
    // switching users, false only means that nothing changed.
    if (startupLogin_) terminate_();
    return false;
}

bool TF_PRINCIPAL::replaceTemporaryPassword(const QString& typed) {
    // The password an administrator handed over is known to him: its holder
    // chooses his own before anything else, or the program closes.
    Messages::info(QStringLiteral("Votre mot de passe vous a été donné par l'administrateur : "
                                  "choisissez le vôtre avant de continuer."));
    // Takes the user from the connection, because loggedUser_ can be empty at this point.
    TF_Changer_Mot_De_Passe change(data_, data_.connectedUser(), this);
    // The old password was typed a moment ago, so it is filled in and the cursor goes straight to
    // the new one.
    change.oldBox()->setText(typed);
    change.newBox()->setFocus();
    if (Modal::exec(change) == QDialog::Accepted) return true;
    Messages::warn(QStringLiteral("Le mot de passe n'a pas été changé : le programme se ferme."));
    return false;
}

void TF_PRINCIPAL::ApplyTaskRights() {
    try {
        // Rights as stored now, not as last re-read.
        data_.reloadUTILISATEUR_TACHE();
        const RowSet tasks = RowSet::fetch(data_.C1(), QStringLiteral("SELECT TACHE FROM TACHE"));
        for (int r = 0; r < tasks.rowCount(); ++r) {
            const QString task = tasks.value(r, 0).toString();
            // Tasks without a ribbon button are skipped. Buttons without a task keep the state
            // they had.
            if (QToolButton* b = button(task)) b->setEnabled(data_.taskAllowed(task));
        }
        const RowSet& rights = data_.UTILISATEUR_TACHE();
        for (int r = 0; r < rights.rowCount(); ++r) {
            const QVariant valide = rights.value(r, QStringLiteral("VALIDE"));
            // Only a VALIDE of 1 grants anything; this pass switches buttons on and never off.
            if (valide.isNull() || valide.toInt() != 1) continue;
            if (QToolButton* b = button(rights.value(r, QStringLiteral("TACHE")).toString()))
                b->setEnabled(true);
        }
        // Stays enabled whatever the loops decided, because without the users' task openScreen
        // turns it into the change of one's own password.
        if (QToolButton* b = button(UsersRight::task())) b->setEnabled(true);
        // "Taches" has no right of its own here: it follows the users' task, as it does in
        // mayOpen.
        if (QToolButton* b = button(QStringLiteral("Taches")))
            b->setEnabled(data_.taskAllowed(UsersRight::task()));
        emit rightsApplied();
    } catch (const DbError& e) {
        // Rights unknown: only the buttons no right governs stay usable.
        static const QStringList free{"B_Quitter", "B_Changer_Utulisateur", "B_Utilisateur",
                                      "B_Mise_a_Jour", "B_a_propos"};
        // Buttons outside the list are switched off, including any that an earlier login had
        // enabled, and rightsApplied is not emitted.
        for (auto it = ribbon_->allButtons().cbegin(); it != ribbon_->allButtons().cend(); ++it)
            if (!free.contains(it.key())) it.value()->setEnabled(false);
        reportError(e.text());
    }
}

void TF_PRINCIPAL::Partager_DossierClick() {
    // Shares the process's current directory, which need not be the folder of the executable.
    FolderShare::share(QDir::currentPath());
}

} // namespace dalu
