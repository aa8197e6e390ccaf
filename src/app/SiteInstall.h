#pragma once
// The steps of the installation of a post that need the system's rights, run
// as root by the set-up tool ("dalu_admin install-server" and
// "install-client"). The installation dialog starts the tool through pkexec;
// a site's administrator may run it by hand (sudo). One code path for both.
//
// A server post gets:
// - the database server's account (firebird) in the site's group, and the
//   server restarted when the running one lacks that membership or its
//   configuration changed (opened to every address, events on a fixed port);
// - ARCHIVE, Updates and DOC_OUVRIER (the workers' documents) owned by root
//   and the site's group, group-writable and setgid (every member writes
//   there, new files keep the group; DOC_OUVRIER closed to others); BASE owned by the server's account and the group, not readable by
//   others; the program folder itself and the programs stay root's;
// - the empty database made as the server's administrator (whose password
//   stays in the server package's root-only file), prepared for its users
//   with admin's password (read on the standard input, never empty);
// - its empty-database archive, under the site's archive password, which is
//   kept only once that archive is made (post-wide file, root and the group);
// - the firewall rule for the local networks only, the daily backup timer;
// - the configuration file beside the program.
// Every change is said as it is made, so that a failure half-way still lists
// what was done; a failed command is reported with its own output.

#include <QString>
#include <QStringList>
#include <functional>

namespace dalu::siteinstall {

struct ServerOptions {
    QString programFolder = QStringLiteral("/opt/DALU_TP");
    QString adminPassword;   // admin's, in the new database; never empty
    QString archivePassword; // given (an existing site's); empty: kept or drawn
    QString group = QStringLiteral("dalu_tp");
    QString serverAccount = QStringLiteral("firebird");
    QString server = QStringLiteral("127.0.0.1");
    int port = 3050;
    int auxPort = 3051;
    QString conf = QStringLiteral("/etc/firebird/3.0/firebird.conf");
    QString sysdbaFile = QStringLiteral("/etc/firebird/3.0/SYSDBA.password");
    QString postFile;        // empty: AppSettings::postFilePath()
    // Commands (no shell; "no" or empty turns a step off). {ACCOUNT},
    // {GROUP}, {FROM} (a network, one run per network), {AUXPORT}.
    QString joinCommand = QStringLiteral("adduser {ACCOUNT} {GROUP}");
    QString restartCommand = QStringLiteral("systemctl restart firebird3.0");
    QString firewallCommand = QStringLiteral(
        "ufw allow proto tcp from {FROM} to any port 3050,{AUXPORT} comment DALU_TP");
    QString timerCommand = QStringLiteral("systemctl enable --now dalu-sauvegarde.timer");
    // The networks the firewall opens to; empty: this machine's private ones.
    QStringList networks;
};

struct ClientOptions {
    QString programFolder = QStringLiteral("/opt/DALU_TP");
    QString serverAddress;
    QString archivePassword; // empty: the post keeps the one it has
    QString group = QStringLiteral("dalu_tp");
    QString postFile;        // empty: AppSettings::postFilePath()
};

// `say` receives each change made to the system, in French, as it is made.
using Say = std::function<void(const QString&)>;

// Empty on success, else why the installation stopped (with the failed
// command's own output).
QString installServer(const ServerOptions& o, const Say& say);
QString installClient(const ClientOptions& o, const Say& say);

// Empty for an address a post may be given (a host name or an IP address),
// else why not, in French.
QString addressProblem(const QString& address);

// The private IPv4 networks of this machine ("192.168.1.0/24"), loopback
// excepted.
QStringList localNetworks();

// ISC_PASSWORD of a file written like the server package's SYSDBA.password.
QString passwordInFile(const QString& path);

// firebird.conf with `key` set to `value` (an empty value: "key ="); other
// lines untouched.
QString setConfValue(QString text, const QString& key, const QString& value);

// Opens the server to the other posts in `conf`: every address, events on
// `auxPort`. The former file is kept once as "<conf>.avant-dalu". Sets
// `changed`; empty or why not.
QString openServer(const QString& conf, int auxPort, bool* changed);

} // namespace dalu::siteinstall
