#include "maintenance/ArchiveMode.h"

#include "ui/LoadingWindow.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "maintenance/ArchiveDialogs.h"
#include "maintenance/Backup.h"
#include "maintenance/Unattended.h"
#include "platform/AppSettings.h"
#include "platform/NetworkPath.h"
#include "platform/RunAside.h"
#include "shell/MainWindow.h"
#include "shell/ScreenRegistry.h"
#include "shell/TileArea.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace dalu {

namespace {

const QString kBackup = QStringLiteral("B_Sauvgarger_Base");
const QString kOpen = QStringLiteral("B_Restore_base");
const QString kReplace = QStringLiteral("B_Restore_base_Principal");

const QString kNoPassword =
    QStringLiteral("Le mot de passe des archives n'est pas réglé sur ce poste (réglage "
                   "ArchivePassword) : demandez-le à l'administrateur du poste serveur.");

// The server's backup and restore services, as the logged-in user with the
// role the server asks for them; SYSDBA only where this post holds its
// password (the server post's maintenance).
fbsvc::Login loginTo(const Data1& data, const QString& server) {
    fbsvc::Login l;
    const ConnectionSettings s = data.currentSettings();
    if (AppSettings::dbaPassword().isEmpty() && !s.password.isEmpty() &&
        s.user != QLatin1String("SYSDBA")) {
        l.user = s.user;
        l.password = s.password;
        l.role = QStringLiteral("RDB$ADMIN");
    } else {
        l.password = AppSettings::dbaPassword();
    }
    l.server = server;
    l.connectTimeout = AppSettings::connectTimeout();
    return l;
}

bool samePath(const QString& a, const QString& b) {
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The server post is the one configured with "127.0.0.1"; any other
// address is a client post's, whose files are the server's.
bool isLocal(const QString& server) {
    return server == QLatin1String("127.0.0.1");
}

// The copy goes through the server that serves it, with the credentials
// that opened it (its owner's); a local file it cannot drop (damaged,
// server gone) is removed when nothing holds it.
void dropCopy(ConnectionSettings s, const QString& copy) {
    s.database = copy;
    try {
        fb::dropDatabase(s);
    } catch (const DbError&) {
        if (isLocal(s.server)) QFile::remove(copy);
    }
}

} // namespace

ArchiveMode::ArchiveMode(TF_PRINCIPAL& window, Data1& data)
    : QObject(&window), window_(window), data_(data) {
    setObjectName(QStringLiteral("ArchiveMode"));
    connect(window.B_Fermer_Archive(), &QPushButton::clicked, this,
            &ArchiveMode::B_Fermer_ArchiveClick);
    // Rights given back by a login never reopen the backups on a copy.
    connect(&window, &TF_PRINCIPAL::rightsApplied, this, [this] {
        if (isOpen())
            setButtons(false);
        else
            showPendingNotice();
    });
}

ArchiveMode& ArchiveMode::attach(TF_PRINCIPAL& window, Data1& data) {
    if (ArchiveMode* existing = of(&window)) return *existing;
    return *new ArchiveMode(window, data);
}

ArchiveMode* ArchiveMode::of(QObject* window) {
    return window ? window->findChild<ArchiveMode*>(QStringLiteral("ArchiveMode"),
                                                    Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void ArchiveMode::registerActions() {
    const auto route = [](void (ArchiveMode::*routine)()) {
        return [routine](QWidget* parent) {
            if (ArchiveMode* mode = of(parent)) (mode->*routine)();
        };
    };
    ScreenRegistry::addAction(kBackup, route(&ArchiveMode::Sauvgarger_Base_FB));
    ScreenRegistry::addAction(kOpen, route(&ArchiveMode::Restore_base_FB_Archive));
    ScreenRegistry::addAction(kReplace, route(&ArchiveMode::Restore_base_FB));
}

QString ArchiveMode::networkFolder() const {
    return NetworkPath::of(data_.SERVEUR_DALU_FB, data_.DIR_DALU_FB, QStringLiteral("ARCHIVE"));
}

QString ArchiveMode::archiveFolder() const {
    return NetworkPath::resolve(networkFolder(), data_.DIR_DALU_FB);
}

QString ArchiveMode::noticeFile(const QString& archiveFolder) {
    return unattended::noticeFile(archiveFolder);
}

void ArchiveMode::setButtons(bool enabled) {
    for (const QString& name : {kBackup, kOpen})
        if (QToolButton* b = window_.button(name)) b->setEnabled(enabled);
    for (QToolButton* tile : window_.tiles()->tiles()) {
        const QString guard = tile->property("guard").toString();
        if (guard == kBackup || guard == kOpen) tile->setEnabled(enabled);
    }
}

void ArchiveMode::showPendingNotice() {
    if (window_.loggedUser().isEmpty() || !data_.taskAllowed(kBackup)) return;
    // The archive folder's notice, and the one the daily backup's service
    // leaves on this post when the archive folder refused it.
    QString text;
    for (const QString& file : {noticeFile(archiveFolder()), noticeFile(unattended::alertFolder())}) {
        QFile f(file);
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) continue;
        const QString part = QString::fromUtf8(f.readAll()).trimmed();
        f.close();
        // Shown once: whoever sees it first takes it away.
        if (QFile::remove(file) && !part.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + part;
    }
    if (!text.isEmpty())
        Messages::warn(QStringLiteral("Sauvegardes automatiques en échec depuis la dernière "
                                      "connexion :\n") +
                       text);
}

void ArchiveMode::Sauvgarger_Base_FB() {
    if (isOpen()) return;
    if (!data_.isConnected()) {
        Messages::error(QStringLiteral("La base n'est pas connectée : sauvegarde impossible."));
        return;
    }
    const QString password = AppSettings::archivePassword();
    if (password.isEmpty()) {
        Messages::error(kNoPassword);
        return;
    }
    const QString folder = archiveFolder();
    if (!QDir().mkpath(folder)) {
        Messages::error(QStringLiteral("Le dossier des archives %1 est inaccessible : vérifiez que "
                                       "le partage du poste serveur est monté.")
                            .arg(folder));
        return;
    }
    TF_Sauvgarder_Archive dialog(folder, &window_);
    if (Modal::exec(dialog) != QDialog::Accepted) return;

    backup::Request r;
    r.login = loginTo(data_, data_.SERVEUR_DALU_FB);
    r.database = data_.BASE_DALU_FB;
    r.folder = folder;
    r.label = dialog.label();
    r.password = password;
    backup::Made made;
    QString failure;
    ShowLoading(true);
    try {
        RunAside([&] { made = backup::make(r); });
    } catch (const backup::BackupError& e) {
        failure = e.text();
    }
    ShowLoading(false);
    if (!failure.isEmpty()) {
        Messages::error(failure);
        return;
    }
    Messages::info(QStringLiteral("Sauvegarde terminée : %1 (%2)\nDossier : %3")
                       .arg(QFileInfo(made.path).fileName(), backup::sizeText(made.archiveSize),
                            QFileInfo(made.path).absolutePath()));
}

void ArchiveMode::Restore_base_FB_Archive() {
    if (isOpen()) return;
    if (!data_.isConnected()) {
        Messages::error(QStringLiteral("La base n'est pas connectée : ouverture d'archive "
                                       "impossible."));
        return;
    }
    const QString password = AppSettings::archivePassword();
    if (password.isEmpty()) {
        Messages::error(kNoPassword);
        return;
    }
    TF_Liste_Archive list(archiveFolder(), &window_);
    if (Modal::exec(list) != QDialog::Accepted) return;
    const QString name = list.chosenName();
    const QString zip = QDir(list.folder()).filePath(name + QStringLiteral(".zip"));

    QString why;
    const QString user = data_.currentUserName();
    const QString copy = backup::copyPath(data_.C1().databaseName(), user, &why);
    if (copy.isEmpty()) {
        Messages::error(why);
        return;
    }
    if (samePath(copy, data_.BASE_DALU_FB)) return; // never the working database
    // The copy is served by the site's server, beside the working database:
    // the site's users log in to it as to the working one (a post's own
    // server knows none of them). On the server post that is this post.
    const QString server = data_.SERVEUR_DALU_FB;
    // Who restores the copy owns it, and drops it.
    const fbsvc::Login restorer = loginTo(data_, server);
    ConnectionSettings owner;
    owner.server = restorer.server;
    owner.port = restorer.port;
    owner.user = restorer.user;
    owner.password = restorer.password;

    // The copy is made while the working database stays connected: a
    // failure leaves this post where it was.
    QString failure;
    ShowLoading(true);
    try {
        RunAside([&] {
            // Left by an earlier run (the program ended in archive mode).
            if (!isLocal(server) || QFileInfo::exists(copy)) dropCopy(owner, copy);
            const QString folder = QFileInfo(copy).path();
            if (isLocal(server) && !QFileInfo::exists(folder) && QDir().mkpath(folder))
                // This post's database server writes the copy there (it is
                // in the program folder's group).
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::WriteGroup | QFileDevice::ExeGroup);
            backup::restore(zip, password, restorer, copy);
        });
    } catch (const backup::BackupError& e) {
        failure = e.text();
    }
    if (failure.isEmpty()) {
        ConnectionSettings s = data_.settings();
        s.server = server;
        s.database = copy;
        QString error;
        if (!data_.connectC1(s, &error)) {
            failure = QStringLiteral("La copie de l'archive ne s'ouvre pas : ") + error;
            dropCopy(owner, copy);
            QString back;
            if (!data_.connectC1(&back)) failure += QStringLiteral("\n") + back;
        }
    }
    ShowLoading(false);
    if (!failure.isEmpty()) {
        Messages::error(QStringLiteral("Ouverture de l'archive %1 impossible ; le poste reste sur "
                                       "la base de travail.\n")
                            .arg(name) +
                        failure);
        return;
    }

    copy_ = copy;
    copyOwner_ = owner;
    userBefore_ = window_.loggedUser();
    // The archive as the user knows it (its name and when it was made),
    // not a path; and that what is changed here is not kept.
    QString made = QFileInfo(zip).lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    QString title = name;
    static const QRegularExpression stamp(
        QStringLiteral("^(.*?)_*(\\d{4})-(\\d{2})-(\\d{2})_+(\\d{2})-(\\d{2})$"));
    if (const auto m = stamp.match(name); m.hasMatch()) {
        title = m.captured(1).isEmpty() ? name : m.captured(1);
        made = QStringLiteral("%1/%2/%3 %4:%5")
                   .arg(m.captured(4), m.captured(3), m.captured(2), m.captured(5), m.captured(6));
    }
    window_.archiveLabel()->setText(
        QStringLiteral(" Archive ---> %1 du %2  (consultation : les modifications faites dans "
                       "l'archive ne seront pas conservées)")
            .arg(title, made));
    window_.archiveLabel()->setToolTip(networkFolder() + name);
    window_.Panel_ARCHIVE()->show();
    setButtons(false);
    // The users and rights stored in the copy.
    window_.appel_user();
    setButtons(false);
}

void ArchiveMode::leaveCopy() {
    const QString copy = copy_;
    copy_.clear();
    data_.disconnectC1();
    if (!copy.isEmpty() && !samePath(copy, data_.BASE_DALU_FB)) dropCopy(copyOwner_, copy);
}

void ArchiveMode::B_Fermer_ArchiveClick() {
    window_.Panel_ARCHIVE()->hide();
    window_.archiveLabel()->clear();
    leaveCopy();
    QString error;
    if (!data_.connectC1(&error)) {
        Messages::error(QStringLiteral("Retour à la base de travail impossible : ") + error);
        return;
    }
    // The login made on the working database before the archive was opened.
    if (!userBefore_.isEmpty() && data_.setCurrentUser(userBefore_))
        window_.setLoggedUser(userBefore_);
    userBefore_.clear();
    setButtons(true);
    window_.ApplyTaskRights();
}

void ArchiveMode::Restore_base_FB() {
    if (isOpen()) return;
    if (!NetworkPath::isThisMachine(data_.SERVEUR_DALU_FB)) {
        Messages::error(QStringLiteral("La base principale se remplace depuis le poste serveur."));
        return;
    }
    const QString password = AppSettings::archivePassword();
    if (password.isEmpty()) {
        Messages::error(kNoPassword);
        return;
    }
    TF_Liste_Archive list(archiveFolder(), &window_);
    if (Modal::exec(list) != QDialog::Accepted) return;
    const QString name = list.chosenName();
    if (!Messages::ask(QStringLiteral("Remplacer la base principale par l'archive %1 ?\nLa base "
                                      "actuelle sera gardée sous un autre nom.")
                           .arg(name)))
        return;
    const QString zip = QDir(list.folder()).filePath(name + QStringLiteral(".zip"));
    const QString working = data_.BASE_DALU_FB;

    QString kept;
    QString failure;
    ShowLoading(true);
    data_.disconnectC1();
    try {
        RunAside([&] {
            kept = backup::replaceDatabase(zip, password, loginTo(data_, data_.SERVEUR_DALU_FB),
                                           working);
        });
    } catch (const backup::BackupError& e) {
        failure = e.text();
    }
    QString error;
    const bool back = data_.connectC1(&error);
    ShowLoading(false);
    if (!failure.isEmpty()) {
        Messages::error(failure + (back ? QString() : QStringLiteral("\n") + error));
        return;
    }
    if (!back) {
        Messages::error(QStringLiteral("Base remplacée, mais la connexion échoue : ") + error);
        return;
    }
    Messages::info(QStringLiteral("Base principale remplacée par l'archive %1.\nL'ancienne base "
                                  "est gardée : %2")
                       .arg(name, kept));
}

} // namespace dalu
