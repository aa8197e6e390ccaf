#pragma once
// The installation of a post, at the first start of the program on a machine:
// the database server (when missing), the choice of a server or a client post
// (TF_Installation), and on the server post the program's folders, the
// secrets, the empty database and its archive, the database server opened to
// the other posts (binding and fixed events port), the firewall rule for both
// ports and the daily unattended backup. What needs the system's rights runs
// as commands kept as settings (run through RunAndWaitChecked), so that a site
// can adapt them; secrets go to them on their standard input, never on their
// command line.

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
    QLineEdit* dbaPasswordBox() const { return dba_; }
    QLineEdit* archivePasswordBox() const { return archive_; }
    QPushButton* B_Suivant() const { return next_; }
    QPushButton* B_Anuller() const { return cancel_; }

    bool serverPost() const;
    QString address() const; // as typed, without surrounding blanks

    // "Suivant" on a client post needs a valid address and, unless this post
    // has them already, the two passwords of the server post; otherwise one
    // message and the dialog stays open with what was typed.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* rg_;
    QLineEdit* ip_;
    QLineEdit* dba_;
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
    // tool, {P} the program folder, {BASE} its database folder, {AUXPORT} the
    // events port.
    QString command(const QString& setting) const;
    static QString defaultCommand(const QString& setting);
    // The events port of the server post (setting "RemoteAuxPort", 3051).
    static int auxPort();

    // The daily backup's systemd user units.
    static QString timerFolder();
    QString serviceUnit() const;
    static QString timerUnit();

private:
    bool installServer(StartupValues& values);
    bool installClient(const TF_Installation& dialog, StartupValues& values);
    // Runs a command kept as a setting; a failure is noted as a warning and
    // false returned.
    bool runStep(const QString& setting, const QString& what, const QByteArray& input = {});
    bool stop(const QString& why);

    QString folder_;
    QString admin_;
    QStringList warnings_;
};

} // namespace dalu
