#include "app/PostInstallation.h"

#include "app/ConfigFile.h"
#include "app/LoadingWindow.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "maintenance/Backup.h"
#include "platform/AppSettings.h"
#include "platform/RunAndWait.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <grp.h>
#include <stdexcept>
#include <unistd.h>

namespace dalu {

// ---------------------------------------------------------------- dialog

TF_Installation::TF_Installation(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TF_Installation"));
    setWindowTitle(QStringLiteral("INSTALLATION DALU TP"));
    auto* column = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Installation de DALU TP"), this);
    header->setObjectName(QStringLiteral("Header"));
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("background: #1c3661; color: white; padding: 12px;"));
    QFont big = header->font();
    big.setPointSize(15);
    big.setBold(true);
    header->setFont(big);
    column->addWidget(header);

    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("RG"));
    auto* choices = new QVBoxLayout(box);
    rg_ = new QButtonGroup(this);
    const char* items[] = {"Poste Serveur", "Poste Client"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(items[i]), box);
        rg_->addButton(radio, i);
        choices->addWidget(radio);
    }
    rg_->button(1)->setChecked(true);
    column->addWidget(box);

    auto* form = new QFormLayout;
    ip_ = new QLineEdit(QStringLiteral("192.168.1.123"), this);
    ip_->setObjectName(QStringLiteral("IP_Serveur"));
    ip_->setAlignment(Qt::AlignCenter);
    ip_->setMaxLength(253);
    ip_->installEventFilter(this);
    form->addRow(QStringLiteral("IP de Serveur"), ip_);
    dba_ = new QLineEdit(this);
    dba_->setObjectName(QStringLiteral("MotDePasseBase"));
    dba_->setEchoMode(QLineEdit::Password);
    archive_ = new QLineEdit(this);
    archive_->setObjectName(QStringLiteral("MotDePasseArchives"));
    archive_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Mot de passe de la base (SYSDBA)"), dba_);
    form->addRow(QStringLiteral("Mot de passe des archives"), archive_);
    column->addLayout(form);
    auto* note = new QLabel(QStringLiteral("Poste client : les deux mots de passe affichés à "
                                           "l'installation du poste serveur."),
                            this);
    note->setWordWrap(true);
    column->addWidget(note);

    auto* buttons = new QHBoxLayout;
    next_ = new QPushButton(QStringLiteral("Suivant"), this);
    next_->setObjectName(QStringLiteral("B_Suivant"));
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    cancel_->setObjectName(QStringLiteral("B_Anuller"));
    buttons->addStretch();
    buttons->addWidget(next_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    connect(next_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The passwords of the server post concern a client post only.
    const auto follow = [this] {
        dba_->setEnabled(!serverPost());
        archive_->setEnabled(!serverPost());
    };
    connect(rg_, &QButtonGroup::idToggled, this, follow);
    follow();
    EnterAsTab::install(this);
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

QRadioButton* TF_Installation::item(int index) const {
    return static_cast<QRadioButton*>(rg_->button(index));
}

bool TF_Installation::serverPost() const { return rg_->checkedId() == 0; }

QString TF_Installation::address() const { return ip_->text().trimmed(); }

bool TF_Installation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ip_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            next_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Installation::done(int result) {
    if (result == QDialog::Accepted && !serverPost()) {
        const QString problem = PostInstallation::addressProblem(address());
        if (!problem.isEmpty()) {
            Messages::warn(problem);
            ip_->setFocus();
            return;
        }
        if ((dba_->text().isEmpty() && !AppSettings::hasDbaPassword()) ||
            (archive_->text().isEmpty() && AppSettings::archivePassword().isEmpty())) {
            Messages::warn(QStringLiteral("Tapez les deux mots de passe donnés à l'installation du "
                                          "poste serveur."));
            (dba_->text().isEmpty() ? dba_ : archive_)->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

// ---------------------------------------------------------- installation

namespace {

const QString kServerProgram = QStringLiteral("ServerProgram");
const QString kInstallServer = QStringLiteral("InstallServerCommand");
const QString kAlignPassword = QStringLiteral("AlignPasswordCommand");
const QString kServerConfig = QStringLiteral("ServerConfigCommand");
const QString kFirewall = QStringLiteral("FirewallCommand");
const QString kTimer = QStringLiteral("TimerCommand");

QString serverProgram() {
    return AppSettings::value(kServerProgram, QStringLiteral("/usr/sbin/fbguard"));
}

bool writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    f.write(text.toUtf8());
    return f.commit();
}

// The database server writes in BASE as its own user: the folder goes to its
// group when this user may give it (the package makes the site's users
// members), else it stays as made and the server's refusal will say so.
void openToTheServer(const QString& folder) {
    if (const group* g = ::getgrnam("firebird"))
        if (::chown(QFile::encodeName(folder).constData(), uid_t(-1), g->gr_gid) == 0)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::WriteGroup | QFileDevice::ExeGroup);
}

} // namespace

PostInstallation::PostInstallation(const QString& programFolder, const QString& adminTool)
    : folder_(QDir::cleanPath(QDir(programFolder).absolutePath())), admin_(adminTool) {}

bool PostInstallation::needed() const {
    return !QFileInfo::exists(serverProgram()) ||
           !QFileInfo::exists(ConfigFile::pathIn(folder_));
}

QString PostInstallation::addressProblem(const QString& address) {
    if (address.isEmpty()) return QStringLiteral("Tapez l'adresse du poste serveur.");
    if (!QHostAddress(address).isNull()) return {};
    static const QRegularExpression host(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (host.match(address).hasMatch()) return {};
    return QStringLiteral("Adresse du serveur invalide : « %1 ». Tapez une adresse IP "
                          "(192.168.1.20) ou un nom de machine, sans espace ni guillemet.")
        .arg(address);
}

int PostInstallation::auxPort() {
    bool ok = false;
    const int port = AppSettings::value(QStringLiteral("RemoteAuxPort"), QString()).toInt(&ok);
    return ok && port > 1024 && port < 65536 && port != 3050 ? port : 3051;
}

QString PostInstallation::defaultCommand(const QString& setting) {
    if (setting == kInstallServer)
        return QStringLiteral("pkexec apt-get install -y firebird3.0-server");
    if (setting == kAlignPassword)
        return QStringLiteral("pkexec \"{ADMIN}\" align-password \"{BASE}\" --stdin");
    if (setting == kServerConfig)
        return QStringLiteral("pkexec \"{ADMIN}\" configure-server --aux-port {AUXPORT}");
    if (setting == kFirewall)
        return QStringLiteral("pkexec ufw allow proto tcp from any to any port 3050,{AUXPORT} "
                              "comment DALU_TP");
    if (setting == kTimer)
        return QStringLiteral("systemctl --user enable --now dalu-sauvegarde.timer");
    return {};
}

QString PostInstallation::command(const QString& setting) const {
    QString c = AppSettings::value(setting, defaultCommand(setting));
    c.replace(QStringLiteral("{ADMIN}"), admin_);
    c.replace(QStringLiteral("{P}"), folder_);
    c.replace(QStringLiteral("{BASE}"), folder_ + QStringLiteral("/BASE"));
    c.replace(QStringLiteral("{AUXPORT}"), QString::number(auxPort()));
    return c;
}

QString PostInstallation::timerFolder() {
    return AppSettings::value(
        QStringLiteral("SystemdUserFolder"),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/systemd/user"));
}

QString PostInstallation::serviceUnit() const {
    bool ok = false;
    int keep = AppSettings::value(QStringLiteral("BackupKeep"), QString()).toInt(&ok);
    if (!ok || keep < 1) keep = 7;
    return QStringLiteral("[Unit]\nDescription=DALU TP : sauvegarde de la base\n\n"
                          "[Service]\nType=oneshot\n"
                          "ExecStart=\"%1\" backup --label AUTO --keep %2 --program-folder \"%3\"\n")
        .arg(admin_)
        .arg(keep)
        .arg(folder_);
}

QString PostInstallation::timerUnit() {
    return QStringLiteral("[Unit]\nDescription=DALU TP : sauvegarde quotidienne\n\n"
                          "[Timer]\nOnCalendar=%1\nPersistent=true\n\n"
                          "[Install]\nWantedBy=timers.target\n")
        .arg(AppSettings::value(QStringLiteral("BackupSchedule"), QStringLiteral("daily")));
}

bool PostInstallation::runStep(const QString& setting, const QString& what, const QByteArray& input) {
    const QString line = command(setting);
    if (line.trimmed().isEmpty()) return true; // a site that turned the step off
    try {
        const int code = RunAndWaitChecked(line, input);
        if (code == 0) return true;
        warnings_ << QStringLiteral("%1 : échec (code %2) de « %3 »").arg(what).arg(code).arg(line);
    } catch (const std::runtime_error& e) {
        warnings_ << QStringLiteral("%1 : « %2 » ne démarre pas (%3)")
                         .arg(what, line, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

bool PostInstallation::stop(const QString& why) {
    ShowLoading(false);
    QString text = QStringLiteral("Installation interrompue : ") + why;
    if (!warnings_.isEmpty()) text += QStringLiteral("\n\n") + warnings_.join(QLatin1Char('\n'));
    Messages::error(text);
    return false;
}

bool PostInstallation::run(StartupValues& values) {
    if (!needed()) return true;
    if (folder_.contains(QLatin1Char('"')) || admin_.contains(QLatin1Char('"')))
        return stop(QStringLiteral("le dossier du programme ne peut pas contenir de guillemets."));
    warnings_.clear();

    // The database server, which the package normally brings.
    if (!QFileInfo::exists(serverProgram())) {
        ShowLoading(true);
        runStep(kInstallServer, QStringLiteral("Installation du serveur de base de données"));
        ShowLoading(false);
        if (!QFileInfo::exists(serverProgram()))
            return stop(QStringLiteral("le serveur de base de données n'est pas installé (%1).")
                            .arg(serverProgram()));
    }
    // A post set up before, whose server program was missing: nothing more.
    if (QFileInfo::exists(ConfigFile::pathIn(folder_))) return true;

    TF_Installation dialog;
    if (Modal::exec(dialog) != QDialog::Accepted) return false;
    return dialog.serverPost() ? installServer(values) : installClient(dialog, values);
}

bool PostInstallation::installClient(const TF_Installation& dialog, StartupValues& values) {
    values.server = dialog.address();
    values.database = ConfigFile::defaultDatabase();
    if (!dialog.dbaPasswordBox()->text().isEmpty())
        AppSettings::setDbaPassword(dialog.dbaPasswordBox()->text());
    if (!dialog.archivePasswordBox()->text().isEmpty())
        AppSettings::setArchivePassword(dialog.archivePasswordBox()->text());
    return true;
}

bool PostInstallation::installServer(StartupValues& values) {
    ShowLoading(true);
    const QDir program(folder_);
    for (const char* sub : {"ARCHIVE", "BASE", "Updates"})
        if (!program.mkpath(QString::fromLatin1(sub)))
            return stop(QStringLiteral("le dossier %1 ne peut pas être créé.")
                            .arg(program.filePath(QString::fromLatin1(sub))));
    openToTheServer(program.filePath(QStringLiteral("BASE")));

    // Secrets: drawn here, never built into the program; a second
    // installation keeps those of the first (its archives stay readable).
    QStringList shown;
    if (!AppSettings::hasDbaPassword()) {
        const QString dba = AppSettings::randomPassword();
        if (!runStep(kAlignPassword, QStringLiteral("Mot de passe de l'administrateur de la base"),
                     dba.toUtf8() + '\n'))
            return stop(QStringLiteral("le mot de passe de l'administrateur de la base n'a pas "
                                       "pu être réglé sur le serveur."));
        AppSettings::setDbaPassword(dba);
        shown << QStringLiteral("  administrateur de la base (SYSDBA) : ") + dba;
    }
    if (AppSettings::archivePassword().isEmpty()) {
        const QString archive = AppSettings::randomPassword();
        AppSettings::setArchivePassword(archive);
        shown << QStringLiteral("  archives : ") + archive;
    }

    // The empty database, never over an existing one.
    const QString base = program.filePath(QStringLiteral("BASE/BASE_TP.FDB"));
    const QString vide = program.filePath(QStringLiteral("ARCHIVE/VIDE.zip"));
    ConnectionSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.database = base;
    s.password = AppSettings::dbaPassword();
    if (!QFileInfo::exists(base)) {
        bool restored = false;
        if (QFileInfo::exists(vide)) {
            try {
                backup::restore(vide, AppSettings::archivePassword(), fbsvc::Login::of(s), base);
                restored = true;
            } catch (const backup::BackupError& e) {
                warnings_ << QStringLiteral("VIDE.zip ne se restaure pas (%1) : base vide créée "
                                            "à neuf.")
                                 .arg(e.text());
            }
        }
        if (!restored) {
            try {
                DatabaseCreator::create(s);
            } catch (const DbError& e) {
                return stop(QStringLiteral("la base vide %1 n'a pas pu être créée : %2")
                                .arg(base, e.text()));
            }
        }
    }
    if (!QFileInfo::exists(vide)) {
        // The empty database's archive, made while the database is still empty.
        backup::Request r;
        r.login = fbsvc::Login::of(s);
        r.database = base;
        r.folder = program.filePath(QStringLiteral("ARCHIVE"));
        r.label = QStringLiteral("VIDE");
        r.name = QStringLiteral("VIDE");
        r.password = AppSettings::archivePassword();
        try {
            backup::make(r);
        } catch (const backup::BackupError& e) {
            warnings_ << QStringLiteral("VIDE.zip n'a pas pu être écrite : ") + e.text();
        }
    }

    // The database server opened to the other posts, and its two ports.
    runStep(kServerConfig, QStringLiteral("Ouverture du serveur aux autres postes"));
    runStep(kFirewall, QStringLiteral("Règle du pare-feu (ports 3050 et %1)").arg(auxPort()));
    // The daily unattended backup.
    const QString units = timerFolder();
    if (!writeText(units + QStringLiteral("/dalu-sauvegarde.service"), serviceUnit()) ||
        !writeText(units + QStringLiteral("/dalu-sauvegarde.timer"), timerUnit()))
        warnings_ << QStringLiteral("Sauvegarde quotidienne : %1 ne peut pas être écrit.").arg(units);
    else
        runStep(kTimer, QStringLiteral("Sauvegarde quotidienne"));

    values.server = QStringLiteral("127.0.0.1");
    values.database = base;
    ShowLoading(false);

    QString text = QStringLiteral("Poste serveur installé dans %1.").arg(folder_);
    if (!shown.isEmpty())
        text += QStringLiteral("\n\nNotez ces mots de passe : ils ne seront plus affichés, et "
                               "chaque poste client les demande à son installation.\n") +
                shown.join(QLatin1Char('\n'));
    if (!warnings_.isEmpty())
        text += QStringLiteral("\n\nÀ reprendre :\n") + warnings_.join(QLatin1Char('\n'));
    Messages::info(text);
    return true;
}

} // namespace dalu
