#pragma once
// The main window F_PRINCIPAL: the ribbon and the tiles that open every work
// area, the archive bar, and the status strip telling which server, database
// and user are in use. Its first showing runs the login.

#include <QMainWindow>
#include <functional>

class QLineEdit;
class QLabel;
class QToolButton;
class QPushButton;
class QFrame;

namespace dalu {

class Data1;
class Ribbon;
class TileArea;

class TF_PRINCIPAL : public QMainWindow {
    Q_OBJECT
public:
    explicit TF_PRINCIPAL(Data1& data, QWidget* parent = nullptr);

    static QString caption(); // "DALU TP - Gestionnaire de Travaux Public"
    // "DALU TP": the program file's name without extension, "_" as spaces.
    static QString applicationName();

    QLineEdit* Serveur() const { return serveur_; }
    QLineEdit* Database() const { return database_; }
    QLineEdit* Utilisateur() const { return utilisateur_; }
    QLabel* self1() const { return version_; }
    QFrame* Panel_ARCHIVE() const { return archive_; }
    QLabel* archiveLabel() const { return archiveText_; }
    QPushButton* B_Fermer_Archive() const { return closeArchive_; }
    QPushButton* Partager_Dossier() const { return share_; }
    Ribbon* ribbon() const { return ribbon_; }
    TileArea* tiles() const { return tiles_; }
    QToolButton* button(const QString& name) const;

    // First showing: the start-up login, the version label, the shortcut.
    void FormShow();
    // The login; `startup` is true at the first showing, where "Fermer" ends
    // the program. Returns true when a user logged in.
    bool appel_user();
    // Asks a user logged in with a temporary password for his own; false
    // when he does not give one.
    bool replaceTemporaryPassword(const QString& typed);
    // Enables the ribbon buttons the current user's permission rows allow.
    // "Utilisateur" stays usable by everyone (without the users' task it
    // changes one's own password); "Taches" follows the users' task.
    void ApplyTaskRights();
    // Shares the working folder on the network (start-up runs it).
    void Partager_DossierClick();
    // Tile guard: opens what the button opens, or "Vous n'êtes pas autorisé".
    void clickTile(const QString& text);
    // Runs the work area of `buttonName`, if one is registered, once the
    // right is checked again (every path to a screen comes here); a refusal
    // says "Vous n'êtes pas autorisé". "B_Utilisateur" without the users'
    // task opens the change of one's own password instead.
    void openScreen(const QString& buttonName);
    // True when the logged-in user may open the screen of `buttonName`: its
    // button was enabled at the login and its task is still held.
    bool mayOpen(const QString& buttonName);
    // "Changer le mot de passe" for the logged-in user.
    void changeOwnPassword();
    // The user of the last successful login (empty before).
    const QString& loggedUser() const { return loggedUser_; }
    // Puts back a login made earlier on this database (leaving an archived
    // copy returns to the user who logged in before opening it).
    void setLoggedUser(const QString& user) { loggedUser_ = user; }

    // How the program ends ("Quitter", a refused start-up login). Tests
    // replace it; the program ends its own process at once.
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
    bool startupLogin() const { return startupLogin_; }
    // Where the desktop shortcut goes (the user's desktop when empty).
    void setDesktopFolder(const QString& folder) { desktopFolder_ = folder; }

signals:
    // The buttons have just been set from the user's rights.
    void rightsApplied();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRibbon();
    void buildTiles();
    void showAbout();

    Data1& data_;
    Ribbon* ribbon_;
    TileArea* tiles_;
    QFrame* archive_;
    QLabel* archiveText_;
    QPushButton* closeArchive_;
    QLineEdit* serveur_;
    QLineEdit* database_;
    QLineEdit* utilisateur_;
    QPushButton* share_;
    QLabel* version_;
    bool shown_ = false;
    bool startupLogin_ = false;
    QString loggedUser_;
    std::function<void()> terminate_;
    QString desktopFolder_;
};

} // namespace dalu
