#pragma once
// The installation of a post, at the first start of the program on a machine:
// the database server (when missing), the choice of a server or a client post
// (TF_Installation), then the set-up tool's privileged steps, run as root
// through pkexec ("dalu_admin install-server" or "install-client", see
// app/SiteInstall.h): the same code a site's administrator runs by hand. The
// commands are kept as settings so that a site can adapt them; secrets go to
// them on their standard input, never on their command line. The closing
// message lists every change the tool made to the system, the failed
// command's own output, and the archive password once it is in effect.

#include "app/Startup.h"

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dalu {

class TF_Installation : public QDialog {
    Q_OBJECT
public:
    explicit TF_Installation(QWidget* parent = nullptr);

    QButtonGroup* RG() const { return rg_; }
    QRadioButton* item(int index) const;
    QLineEdit* IP_Serveur() const { return ip_; }
    // Server post: admin's password in the new database, typed twice.
    QLineEdit* adminPasswordBox() const { return admin_; }
    QLineEdit* adminConfirmBox() const { return confirm_; }
    // Client post: the site's archive password (shown at the server post's
    // installation).
    QLineEdit* archivePasswordBox() const { return archive_; }
    QPushButton* B_Suivant() const { return next_; }
    QPushButton* B_Anuller() const { return cancel_; }

    bool serverPost() const;
    QString address() const; // as typed, without surrounding blanks

    // "Suivant" on a server post needs admin's password, not empty, typed
    // twice the same; on a client post a valid address and, unless this post
    // has it already, the archive password. Otherwise one message and the
    // dialog stays open with what was typed.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* rg_;
    QLineEdit* ip_;
    QLineEdit* admin_;
    QLineEdit* confirm_;
    QLineEdit* archive_;
    QPushButton* next_;
    QPushButton* cancel_;
};

class PostInstallation {
public:
    // `programFolder` is where the program and its configuration file live;
    // `adminTool` is the set-up tool beside the program.
    PostInstallation(const QString& programFolder, const QString& adminTool);

    // True while the database server is missing or this post was never set
    // up (no configuration file in the program folder).
    bool needed() const;

    // Step 4 of start-up; may change the start-up values. False when the
    // installation was cancelled or stopped on a failure (said).
    bool run(StartupValues& values);

    // Empty for an address a post may be given (a host name or an IP
    // address), else why not.
    static QString addressProblem(const QString& address);

    // The command kept as `setting`, placeholders filled: {ADMIN} the set-up
    // tool, {P} the program folder, {AUXPORT} the events port, {ADDRESS} the
    // server's address (checked by addressProblem() before).
    QString command(const QString& setting, const QString& address = {}) const;
    static QString defaultCommand(const QString& setting);
    // The events port of the server post (setting "RemoteAuxPort", 3051).
    static int auxPort();

    // What the closing message adds to a failed step's output: how to get
    // past a missing or refused pkexec.
    static QString hintFor(const QString& output);

private:
    bool installServer(const TF_Installation& dialog, StartupValues& values);
    bool installClient(const TF_Installation& dialog, StartupValues& values);
    // Runs the set-up tool's step kept as `setting`; its output in `output`.
    bool runStep(const QString& setting, const QByteArray& input, QString* output,
                 const QString& address = {});
    bool stop(const QString& why);

    QString folder_;
    QString admin_;
};

} // namespace dalu
