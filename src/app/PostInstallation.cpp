/*
 * Sets up a post when the program starts. run() installs the database server if its program is
 * missing, asks in TF_Installation whether this is a server or a client post, and runs the
 * matching set-up command. The command lines come from settings or defaults; command() fills in
 * their placeholders and runStep() starts them, with passwords passed on standard input. The
 * configuration file is the sign of a finished set-up, tested by both needed() and run().
 * StartupValues change only when a set-up chosen in the dialog succeeds.
 */
#include "app/PostInstallation.h"

#include "app/ConfigFile.h"
#include "ui/LoadingWindow.h"
#include "app/SiteInstall.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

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
    // The loop index becomes the button's id, 0 for the server post and 1 for the client post.
    // serverPost() and item() rely on these numbers, so the order of the items matters.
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
    // Lets eventFilter() see Enter before the address box does.
    ip_->installEventFilter(this);
    form->addRow(QStringLiteral("IP de Serveur"), ip_);
    // The three boxes belong to the dialog; the members only point to them. Their text stays
    // readable after the dialog closes, as long as the dialog object lives.
    const auto secret = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setEchoMode(QLineEdit::Password);
        return box;
    };
    admin_ = secret("MotDePasseAdmin");
    confirm_ = secret("ConfirmationAdmin");
    archive_ = secret("MotDePasseArchives");
    form->addRow(QStringLiteral("Mot de passe de admin"), admin_);
    form->addRow(QStringLiteral("Confirmation"), confirm_);
    form->addRow(QStringLiteral("Mot de passe des archives"), archive_);
    column->addLayout(form);
    auto* note = new QLabel(QStringLiteral("Poste serveur : le mot de passe de l'utilisateur admin "
                                           "du programme. Poste client : le mot de passe des "
                                           "archives affiché à l'installation du poste serveur."),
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
    // accept() ends in the virtual done(), so the checks there run before the dialog closes.
    connect(next_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // admin's password concerns the server post, the archives' a client post.
    const auto follow = [this] {
        // A disabled box keeps its text, so switching the post back and forth loses nothing.
        // done() looks only at the boxes of the chosen post.
        admin_->setEnabled(serverPost());
        confirm_->setEnabled(serverPost());
        archive_->setEnabled(!serverPost());
    };
    // A change of choice signals twice, for the button turned off and the one turned on. follow()
    // reads the state afresh each time, so the last call settles it.
    connect(rg_, &QButtonGroup::idToggled, this, follow);
    // The client post was checked before the connection existed, so the first state has to be
    // applied by hand.
    follow();
    EnterAsTab::install(this);
    // Comes last because the size hint must count every row. The width is at least 420; the 0 sets
    // no minimum height.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

QRadioButton* TF_Installation::item(int index) const {
    // The cast holds because the constructor puts nothing but radio buttons in the group. An index
    // other than 0 or 1 gives null.
    return static_cast<QRadioButton*>(rg_->button(index));
}

bool TF_Installation::serverPost() const { return rg_->checkedId() == 0; }

QString TF_Installation::address() const { return ip_->text().trimmed(); }

// Enter in the address box moves the focus to the next button and goes no further, so it does not
// accept the dialog by itself. Return and the keypad's Enter are two different keys in Qt.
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

// Both buttons come through here. Returning without calling QDialog::done() keeps the dialog open
// for a correction; a cancelled dialog skips the checks and closes.
void TF_Installation::done(int result) {
    if (result == QDialog::Accepted && serverPost()) {
        // The passwords are compared as typed, blanks included. The same test catches an empty
        // password and a mismatch; the message then tells them apart.
        if (admin_->text().isEmpty() || admin_->text() != confirm_->text()) {
            Messages::warn(admin_->text().isEmpty()
                               ? QStringLiteral("Tapez le mot de passe de admin : il ne peut pas "
                                                "être vide.")
                               : QStringLiteral("Les deux mots de passe de admin ne sont pas les "
                                                "mêmes : tapez-les à nouveau."));
            confirm_->clear();
            admin_->setFocus();
            return;
        }
    }
    if (result == QDialog::Accepted && !serverPost()) {
        // The address is checked here because command() later puts it into the command line
        // without quotes.
        const QString problem = PostInstallation::addressProblem(address());
        if (!problem.isEmpty()) {
            Messages::warn(problem);
            ip_->setFocus();
            return;
        }
        // The box may stay empty when the settings already hold an archive password.
        if (archive_->text().isEmpty() && AppSettings::archivePassword().isEmpty()) {
            Messages::warn(QStringLiteral("Tapez le mot de passe des archives donné à "
                                          "l'installation du poste serveur."));
            archive_->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

// ---------------------------------------------------------- installation

namespace {

// These are setting names. For the three commands the same name also selects the default in
// defaultCommand(), so a new step needs its name in both uses.
const QString kServerProgram = QStringLiteral("ServerProgram");
const QString kInstallServer = QStringLiteral("InstallServerCommand");
const QString kSetupServer = QStringLiteral("SetupServerCommand");
const QString kSetupClient = QStringLiteral("SetupClientCommand");

// The presence of this file is the test for an installed database server. The setting lets a
// machine with another layout name its own path.
QString serverProgram() {
    return AppSettings::value(kServerProgram, QStringLiteral("/usr/sbin/fbguard"));
}

// The changes the set-up tool said it made ("MODIFIÉ : ..."), and the rest
// of what it said.
void splitOutput(const QString& output, QStringList* changes, QStringList* rest) {
    // The prefix is 10 characters long, counted in QString units where É is one, hence mid(10):
    // "MODIFIÉ : /etc/x" becomes "  - /etc/x". Change the prefix and the number together.
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("MODIFIÉ : ")))
            *changes << QStringLiteral("  - ") + line.mid(10);
        else
            *rest << line;
    }
}

} // namespace

// The folder is made absolute and loses its trailing separator and any "..": "/opt/DALU_TP/"
// becomes "/opt/DALU_TP". Paths can then be built by adding "/BASE/...", and the commands do not
// depend on the current folder.
PostInstallation::PostInstallation(const QString& programFolder, const QString& adminTool)
    : folder_(QDir::cleanPath(QDir(programFolder).absolutePath())), admin_(adminTool) {}

// One missing file is enough. With the configuration present but the server program missing, run()
// installs the package and asks nothing.
bool PostInstallation::needed() const {
    return !QFileInfo::exists(serverProgram()) ||
           !QFileInfo::exists(ConfigFile::pathIn(folder_));
}

QString PostInstallation::addressProblem(const QString& address) {
    return siteinstall::addressProblem(address);
}

// A setting that is not a number, lies outside 1025 to 65535, or equals 3050, the usual Firebird
// port, gives 3051. So "3060" is used as it is, while "80" and "3050" both become 3051.
int PostInstallation::auxPort() {
    bool ok = false;
    const int port = AppSettings::value(QStringLiteral("RemoteAuxPort"), QString()).toInt(&ok);
    return ok && port > 1024 && port < 65536 && port != 3050 ? port : 3051;
}

// The set-up steps need root, which pkexec asks for. Passwords are announced by the -stdin options
// instead of being written here, because a process's arguments can be read by other users of the
// machine. An unknown setting gives an empty command.
QString PostInstallation::defaultCommand(const QString& setting) {
    if (setting == kInstallServer)
        return QStringLiteral("pkexec apt-get install -y firebird3.0-server");
    if (setting == kSetupServer)
        return QStringLiteral("pkexec \"{ADMIN}\" install-server \"{P}\" --aux-port {AUXPORT} "
                              "--admin-password-stdin --archive-password-stdin");
    if (setting == kSetupClient)
        return QStringLiteral("pkexec \"{ADMIN}\" install-client {ADDRESS} \"{P}\" "
                              "--archive-password-stdin");
    return {};
}

// A command taken from the settings goes through the same replacements, so it may use the same
// placeholders. A step without {ADDRESS} can leave the address empty.
QString PostInstallation::command(const QString& setting, const QString& address) const {
    QString c = AppSettings::value(setting, defaultCommand(setting));
    c.replace(QStringLiteral("{ADMIN}"), admin_);
    c.replace(QStringLiteral("{P}"), folder_);
    c.replace(QStringLiteral("{AUXPORT}"), QString::number(auxPort()));
    c.replace(QStringLiteral("{ADDRESS}"), address);
    return c;
}

// Recognises two kinds of failure by the words in the output: pkexec or the tool not found, which
// needs "pkexec" and one of four phrases together, and a refused authorisation. Other output gives
// an empty hint, which the callers leave out of their message.
QString PostInstallation::hintFor(const QString& output) {
    if (output.contains(QStringLiteral("pkexec")) &&
        (output.contains(QStringLiteral("execvp")) || output.contains(QStringLiteral("No such file")) ||
         output.contains(QStringLiteral("not found")) || output.contains(QStringLiteral("introuvable"))))
        return QStringLiteral("pkexec est absent ou ne trouve pas l'outil d'installation : installez "
                              "le paquet pkexec (apt install pkexec), ou faites cette étape en "
                              "root : sudo %1 (voir « Installer un site » dans le README).")
            .arg(QStringLiteral("dalu_admin install-server /opt/DALU_TP --admin-password-stdin"));
    if (output.contains(QStringLiteral("Not authorized")) ||
        output.contains(QStringLiteral("Request dismissed")) ||
        output.contains(QStringLiteral("No authentication agent")))
        return QStringLiteral("pkexec a refusé l'étape : elle demande le mot de passe d'un "
                              "administrateur de la machine (membre du groupe sudo), dans une "
                              "session graphique. Sans session graphique : sudo dalu_admin "
                              "install-server /opt/DALU_TP --admin-password-stdin.");
    return {};
}

// True only when the command ran and returned 0. A non-zero code and a failure to start both add a
// line to `output`, after what the command printed, so the caller has one text to show. That line
// quotes the command but not `input`, which may hold passwords. `output` must not be null.
bool PostInstallation::runStep(const QString& setting, const QByteArray& input, QString* output,
                               const QString& address) {
    const QString line = command(setting, address);
    try {
        const int code = RunAndWaitChecked(line, input, output);
        if (code == 0) return true;
        *output += QStringLiteral("\n(« %1 » : code %2)").arg(line).arg(code);
    } catch (const std::runtime_error& e) {
        *output += QStringLiteral("« %1 » ne démarre pas : %2").arg(line, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// Hides the loading window before the message appears, and returns false so that callers can write
// `return stop(...)`.
bool PostInstallation::stop(const QString& why) {
    ShowLoading(false);
    Messages::error(QStringLiteral("Installation interrompue : ") + why);
    return false;
}

// True means that the program may go on starting. It also comes back true with `values` untouched
// when there was nothing to install, or when the configuration file already existed.
bool PostInstallation::run(StartupValues& values) {
    if (!needed()) return true;
    // The default commands put both paths between double quotes; a quote inside a path would end
    // the argument early and change the command.
    if (folder_.contains(QLatin1Char('"')) || admin_.contains(QLatin1Char('"')))
        return stop(QStringLiteral("le dossier du programme ne peut pas contenir de guillemets."));

    // The database server, which the package normally brings.
    if (!QFileInfo::exists(serverProgram())) {
        ShowLoading(true);
        QString output;
        // The step's result is ignored on purpose: what counts is whether the server program
        // exists afterwards. An installer that reports an error but left the program in place does
        // not stop the set-up; one that reports success without it does.
        runStep(kInstallServer, {}, &output);
        ShowLoading(false);
        if (!QFileInfo::exists(serverProgram()))
            return stop(QStringLiteral("le serveur de base de données n'est pas installé (%1).%2")
                            .arg(serverProgram(), output.trimmed().isEmpty()
                                                      ? QString()
                                                      : QStringLiteral("\n\n") + output.trimmed()));
    }
    // A post set up before, whose server program was missing: nothing more.
    if (QFileInfo::exists(ConfigFile::pathIn(folder_))) return true;

    TF_Installation dialog;
    // Cancelling is the user's choice, so it gives false without an error message.
    if (Modal::exec(dialog) != QDialog::Accepted) return false;
    return dialog.serverPost() ? installServer(dialog, values) : installClient(dialog, values);
}

bool PostInstallation::installClient(const TF_Installation& dialog, StartupValues& values) {
    ShowLoading(true);
    QString output;
    // The password is sent as one line. It is empty when done() accepted an empty box because the
    // settings already held one.
    const bool ok = runStep(kSetupClient, dialog.archivePasswordBox()->text().toUtf8() + '\n',
                            &output, dialog.address());
    ShowLoading(false);
    QStringList changes;
    QStringList rest;
    // Separates the changes from the other lines so that each is shown under its own heading;
    // hintFor() still gets the whole output.
    splitOutput(output, &changes, &rest);
    if (!ok) {
        QString text = QStringLiteral("l'installation du poste client a échoué :\n") + rest.join(QLatin1Char('\n'));
        if (const QString hint = hintFor(output); !hint.isEmpty()) text += QStringLiteral("\n\n") + hint;
        // A failed step may have changed the system already, and nothing here undoes it, so the
        // user is told what was done.
        if (!changes.isEmpty())
            text += QStringLiteral("\n\nChangements faits avant l'échec :\n") + changes.join(QLatin1Char('\n'));
        return stop(text);
    }
    // Set after the failure branch has returned, so a failed installation leaves the caller's
    // values as they were.
    values.server = dialog.address();
    values.database = folder_ + QStringLiteral("/BASE/BASE_TP.FDB");
    return true;
}

bool PostInstallation::installServer(const TF_Installation& dialog, StartupValues& values) {
    ShowLoading(true);
    // admin's password, then the archive password this user kept before
    // (a site installed by an earlier version), on the standard input only.
    const QByteArray input = dialog.adminPasswordBox()->text().toUtf8() + '\n' +
                             AppSettings::value(QStringLiteral("ArchivePassword"), QString()).toUtf8() + '\n';
    QString output;
    // The input is two lines; the second is empty when the settings hold no archive password. The
    // address is left out, as the default server command has no place for it.
    const bool ok = runStep(kSetupServer, input, &output);
    ShowLoading(false);
    QStringList changes;
    QStringList rest;
    splitOutput(output, &changes, &rest);

    // Unlike the client's, this message is built for both outcomes, because the changes and the
    // archive password are shown after a failure too. The value of `ok` decides at the end whether
    // it appears as an error or as information.
    QString text = ok ? QStringLiteral("Poste serveur installé dans %1.").arg(folder_)
                      : QStringLiteral("Installation interrompue : l'installation du poste serveur "
                                       "a échoué :\n") +
                            rest.join(QLatin1Char('\n'));
    if (!ok)
        if (const QString hint = hintFor(output); !hint.isEmpty()) text += QStringLiteral("\n\n") + hint;
    text += QStringLiteral("\n\nChangements apportés au système :\n") +
            (changes.isEmpty() ? QStringLiteral("  (aucun)") : changes.join(QLatin1Char('\n')));
    // Shown after every run, failed ones included, once it is in effect: a
    // run taken up again after a failure shows it too.
    const QString archive = AppSettings::archivePassword();
    // Without an archive password in the settings the paragraph is left out, as can happen when
    // the step failed early.
    if (!archive.isEmpty())
        text += QStringLiteral("\n\nNotez le mot de passe des archives : chaque poste client le "
                               "demande à son installation.\n  archives : ") +
                archive;
    if (!ok) {
        Messages::error(text);
        return false;
    }
    Messages::info(text);
    // The database server runs on this same machine, so the address typed in the dialog is not
    // used for a server post.
    values.server = QStringLiteral("127.0.0.1");
    values.database = folder_ + QStringLiteral("/BASE/BASE_TP.FDB");
    return true;
}

} // namespace dalu
