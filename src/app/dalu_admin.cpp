// Set-up and maintenance tool of a post: aligns the database server's
// administrator password with this post's setting, draws the post's secrets,
// creates empty databases, and runs the unattended backups and the restores.
// Passwords are read from the settings file or from the standard input, never
// from the command line.

#include "app/ConfigFile.h"
#include "app/SiteInstall.h"
#include "app/DemoSite.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "data/Upgrades.h"
#include "maintenance/Backup.h"
#include "maintenance/Unattended.h"
#include "maintenance/UpdateInstall.h"
#include "maintenance/UpdateSignature.h"
#include "platform/AppSettings.h"
#include "platform/ExecutableName.h"
#include "platform/NetworkPath.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace dalu;

namespace {

// Both read and rewritten: alignPassword takes the current password from this file, and
// rememberDebianPassword puts the new one back into it.
const char* kDebianPasswordFile = "/etc/firebird/3.0/SYSDBA.password";

QString debianPassword() { return siteinstall::passwordInFile(QString::fromLatin1(kDebianPasswordFile)); }

// Debian's maintenance scripts read the password there; keep it in step.
void rememberDebianPassword(const QString& password) {
    // Without a readable file there is nothing to keep in step, for instance when the server
    // package is not installed here; the function then leaves quietly.
    QFile f(QString::fromLatin1(kDebianPasswordFile));
    if (!f.open(QIODevice::ReadOnly)) return;
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    // With the multiline option, ^ and $ match at each line's ends, so the ISC_PASSWORD line alone
    // is replaced and the rest of the file goes back as it was read.
    text.replace(QRegularExpression(QStringLiteral("^ISC_PASSWORD=.*$"),
                                    QRegularExpression::MultilineOption),
                 QStringLiteral("ISC_PASSWORD=\"") + password + QStringLiteral("\""));
    // QSaveFile writes beside the file and replaces it at commit(), so an interrupted write leaves
    // the former password file whole.
    QSaveFile out(QString::fromLatin1(kDebianPasswordFile));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text.toUtf8());
        out.commit();
    }
}

// Makes the server's SYSDBA password equal to the wanted one, which comes from this post's
// settings or, with fromInput, from the standard input. The wanted password is tried first, so a
// second run changes nothing and still returns 0. Otherwise the password in the Debian file must
// open the server, as changing a password needs a login with the current one. Returns 1 when
// neither works or the change fails.
int alignPassword(const QString& server, const QString& scratch, bool fromInput) {
    QString wanted = AppSettings::dbaPassword();
    if (fromInput) {
        // The installation of a post hands the new password over this way.
        std::string line;
        std::getline(std::cin, line);
        wanted = QString::fromStdString(line).trimmed();
    }
    if (wanted.isEmpty()) {
        std::fprintf(stderr, "No password to set (DbaPassword is not set on this post)\n");
        return 1;
    }
    if (fb::credentialsAccepted(server, QStringLiteral("SYSDBA"), wanted)) {
        std::printf("SYSDBA password already matches this post's setting\n");
        return 0;
    }
    const QString current = debianPassword();
    QString error;
    if (current.isEmpty() || !fb::credentialsAccepted(server, QStringLiteral("SYSDBA"), current, &error)) {
        std::fprintf(stderr, "Neither this post's setting nor %s opens the server: %s\n",
                     kDebianPasswordFile, qPrintable(error));
        return 1;
    }
    try {
        fb::changePassword(server, QStringLiteral("SYSDBA"), current, wanted, scratch);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    // Written once the server has taken the new password. In the other order, a failed change
    // would leave the file with a password that the server refuses, and the next run could not log
    // in with it.
    rememberDebianPassword(wanted);
    std::printf("SYSDBA password set to this post's setting\n");
    return 0;
}

// One line of the standard input, without its end.
QString inputLine() {
    std::string line;
    std::getline(std::cin, line);
    // getline removes the newline but leaves the carriage return of a line ended in the Windows
    // way, which would become part of the password. Other characters, blanks included, are kept.
    // At the end of the input the result is empty, which callers that need a password refuse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromStdString(line);
}

// The empty database; with `adminPassword`, prepared for its users at once
// (admin's database login among them).
int createDatabase(const QString& server, const QString& path, bool adminFromInput) {
    // Read and checked before anything is created, so that an empty password leaves no
    // half-prepared database behind.
    const QString adminPassword = adminFromInput ? inputLine() : QString();
    if (adminFromInput && adminPassword.isEmpty()) {
        std::fprintf(stderr, "Le mot de passe de admin ne peut pas être vide.\n");
        return 1;
    }
    ConnectionSettings s;
    s.server = server;
    s.database = path;
    s.password = AppSettings::dbaPassword();
    // An existing file is no error: the creation is skipped, but the preparation below still runs
    // when admin's password was given. A run stopped between the two steps can therefore be
    // repeated with the same command.
    if (QFileInfo::exists(path)) {
        std::printf("%s exists; kept as it is\n", qPrintable(path));
    } else {
        try {
            DatabaseCreator::create(s);
        } catch (const DbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 1;
        }
        std::printf("empty database created: %s\n", qPrintable(path));
    }
    if (!adminFromInput) return 0;
    QString error;
    bool ok = false;
    {
        // The block destroys db before removeDatabase is called; Qt warns and leaves queries
        // unusable when a connection is removed while a handle to it remains.
        QSqlDatabase db = s.connection(QStringLiteral("owner"));
        if (!db.open())
            error = db.lastError().text();
        else
            ok = security::prepareDatabase(db, adminPassword, &error);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("owner"));
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("database prepared for its users (admin's password set)\n");
    return 0;
}

// The demonstration site, in its own database file (never a site's).
int createDemo(const QString& server, const QString& path, bool adminFromInput) {
    // Without the option, makeDemoSite receives an empty password; with it, an empty line is
    // refused here before the site is begun.
    const QString adminPassword = adminFromInput ? inputLine() : QString();
    if (adminFromInput && adminPassword.isEmpty()) {
        std::fprintf(stderr, "Le mot de passe de admin ne peut pas être vide.\n");
        return 1;
    }
    ConnectionSettings s;
    s.server = server;
    s.database = path;
    s.password = AppSettings::dbaPassword();
    // Flushed line by line, because output sent to a pipe or a file is otherwise held back in a
    // buffer and the progress would appear all at once at the end.
    const demo::Made made = demo::makeDemoSite(s, adminPassword, [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    if (!made.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(made.error));
        return 1;
    }
    return 0;
}

// A database of an earlier version, on the server post: the schema brought up
// to date (what a connection of its owner does), then every user of the
// program made a user of the server. admin keeps the password read on the
// standard input; the others get one drawn at random, printed here once for
// the administrator to hand over (each changes it at his next login from
// "Utilisateur"). Safe to run again: users already converted are left alone.
int upgradeCommand(const QString& server, const QString& path, bool adminFromInput) {
    // Not checked for emptiness here, unlike in createDatabase: convertUsers is given the password
    // as it is, and when it fails without the option, the message below tells how to supply one.
    const QString adminPassword = adminFromInput ? inputLine() : QString();
    ConnectionSettings s;
    s.server = server;
    s.database = path;
    s.password = AppSettings::dbaPassword();
    Data1 data(nullptr, QStringLiteral("upgrade"));
    QString error;
    std::printf("mise à jour du schéma de %s...\n", qPrintable(path));
    std::fflush(stdout);
    // Each step named as it starts, then how far it is: on one line that
    // moves on a terminal, one line per batch otherwise (a log, a pipe).
    const bool terminal = isatty(fileno(stdout));
    QElapsedTimer clock;
    clock.start();
    int shownStep = 0;
    // Set before connectC1, which is the call that runs the upgrade and sends these reports. The
    // first report of a step prints its name; later ones with a known total print the count. With
    // step 2 of 5, that is "[  12.3 s] étape 2/5 : ..." and then, for 5000 rows of 20000, "5000 /
    // 20000 (25 %)".
    data.setUpgradeReport([&](const upgrades::Progress& p) {
        if (p.step != shownStep) {
            // On a terminal the count line is rewritten with a carriage return and has no newline,
            // so it is closed before the next step's name. Before the first step, shownStep is 0
            // and there is no line to close.
            if (shownStep && terminal) std::printf("\n");
            shownStep = p.step;
            std::printf("[%6.1f s] étape %d/%d : %s\n", clock.elapsed() / 1000.0, p.step, p.steps,
                        qPrintable(p.name));
        } else if (p.total > 0) {
            std::printf(terminal ? "\r  %lld / %lld (%d %%)" : "  %lld / %lld (%d %%)\n",
                        static_cast<long long>(p.done), static_cast<long long>(p.total),
                        int(p.done * 100 / p.total));
        }
        std::fflush(stdout);
    });
    if (!data.connectC1(s, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Closes the last step's count line in the same way. When no step ran, shownStep is still 0
    // and no blank line appears.
    if (shownStep && terminal) std::printf("\n");
    std::printf("[%6.1f s] schéma à jour\n", clock.elapsed() / 1000.0);
    std::fflush(stdout);
    std::vector<security::Converted> drawn;
    QStringList refused;
    // Comes after the connection, so the users are converted in a schema already up to date. It
    // fills two lists: the accounts with a drawn password, printed below, and the names that the
    // server cannot take.
    const bool ok = security::convertUsers(data.C1(), adminPassword, &drawn, &refused, &error);
    // Disconnected before the result is examined, so that success and failure both leave the
    // connection closed.
    data.disconnectC1();
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        if (!adminFromInput)
            std::fprintf(stderr, "Donnez le mot de passe de admin sur l'entrée standard "
                                 "(--admin-password-stdin).\n");
        return 1;
    }
    if (!drawn.empty()) {
        std::printf("Utilisateurs devenus utilisateurs du serveur (mot de passe provisoire, à "
                    "remettre à chacun ; affiché cette seule fois) :\n");
        for (const security::Converted& c : drawn)
            std::printf("  %-32s %s\n", qPrintable(c.user), qPrintable(c.password));
    }
    for (const QString& name : refused)
        std::printf("Non converti (nom refusé par le serveur : 31 octets au plus, sans guillemet) : "
                    "%s -- renommez-le puis relancez.\n",
                    qPrintable(name));
    std::printf("base à jour ; chacun se connecte avec son propre mot de passe\n");
    // Refused names do not undo the rest, but the exit code 3 lets a calling script tell this
    // partial result from success (0), failure (1) and a wrong command line (2).
    return refused.isEmpty() ? 0 : 3;
}

// The secrets of a post installed by the scripts rather than by the program:
// drawn once and kept in the owner-only settings file, where the
// administrator reads them to install the client posts (never printed: the
// scripts' output may end up in logs).
int initSecrets() {
    // The two secrets are tested separately, so a post that already has its DbaPassword and lacks
    // an ArchivePassword gets just the second one. A later run finds both and changes neither; a
    // new DbaPassword would no longer match the one set on the server.
    if (!AppSettings::hasDbaPassword()) {
        AppSettings::setDbaPassword(AppSettings::randomPassword());
        std::printf("New database-administrator password (DbaPassword) kept in %s\n",
                    qPrintable(AppSettings::filePath()));
    }
    if (AppSettings::archivePassword().isEmpty()) {
        AppSettings::setArchivePassword(AppSettings::randomPassword());
        std::printf("New archive password (ArchivePassword) kept in %s\n",
                    qPrintable(AppSettings::filePath()));
    }
    return 0;
}

// Returns 2, so that a command can refuse its arguments with "return usage()" and the caller can
// tell a wrong command line from a failed operation (1).
int usage() {
    std::fprintf(stderr,
                 "usage: dalu_admin align-password SCRATCH_FOLDER [SERVER] [--stdin]\n"
                 "       dalu_admin create-database PATH [SERVER] [--admin-password-stdin]\n"
                 "       dalu_admin upgrade PATH [SERVER] [--admin-password-stdin] [--batch ROWS]\n"
                 "       dalu_admin add-user NAME PATH [SERVER] [--as ADMIN] [--tasks T1,T2,...]\n"
                 "                         (stdin: ADMIN's password, then the new user's)\n"
                 "       dalu_admin login-check NAME PATH [SERVER]   (stdin: NAME's password)\n"
                 "       dalu_admin install-server [PROGRAM_FOLDER] --admin-password-stdin\n"
                 "                         [--archive-password-stdin] [--group G] [--account A]\n"
                 "                         [--conf FILE] [--sysdba-file FILE] [--post-file FILE]\n"
                 "                         [--port P] [--aux-port N] [--networks CIDR,...]\n"
                 "                         [--join CMD|no] [--restart CMD|no] [--firewall CMD|no]\n"
                 "                         [--timer CMD|no]\n"
                 "       dalu_admin install-update [PROGRAM_FOLDER] [--revert]\n"
                 "       dalu_admin install-client SERVER [PROGRAM_FOLDER] [--archive-password-stdin]\n"
                 "                         [--group G] [--post-file FILE]\n"
                 "       dalu_admin create-demo .../DEMO_DALU_TP.FDB [SERVER] [--admin-password-stdin]\n"
                 "       dalu_admin init-secrets [--settings FILE]\n"
                 "       dalu_admin backup --label L [--keep N] [--program-folder DIR]\n"
                 "                         [--settings FILE] [--port P] [--scratch DIR]\n"
                 "       dalu_admin restore ARCHIVE TARGET [--server S] [--port P] [--settings FILE]\n"
                 "       dalu_admin configure-server --aux-port N [--conf FILE] [--restart CMD|no]\n"
                 "       dalu_admin keygen SECRET_KEY_FILE\n"
                 "       dalu_admin sign SECRET_KEY_FILE PROGRAM\n"
                 "       dalu_admin verify PROGRAM [--key PUBLIC_KEY]\n");
    return 2;
}

// "--name value" options after the positional arguments.
struct Args {
    QStringList positional;
    QHash<QString, QString> options;
    bool ok = true;
};

// Splits a command's arguments into positional ones and "--name value" pairs. `known` holds the
// accepted names without their dashes. With "label" known, "--label nuit X" gives the option label
// = nuit and the positional X. The order is free, and an option given twice keeps its last value.
// On an error ok is false and the caller must stop; what was collected so far is incomplete.
Args parse(const QStringList& args, const QStringList& known) {
    Args a;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("--"))) {
            const QString name = args[i].mid(2);
            // Each option here takes a value, so a name at the very end is refused like an unknown
            // one. Switches without a value, such as --revert, must be removed from the list
            // before parse sees it.
            if (!known.contains(name) || i + 1 >= args.size()) {
                std::fprintf(stderr, "unknown or incomplete option: %s\n", qPrintable(args[i]));
                a.ok = false;
                return a;
            }
            // The increment also moves the loop past the value, which would otherwise be collected
            // as a positional argument.
            a.options.insert(name, args[++i]);
        } else {
            a.positional << args[i];
        }
    }
    return a;
}

// Logs in as `user` the way the program does (the server checks the
// password); the error said in French on the error output.
bool loginAs(Data1& data, const QString& server, const QString& path, const QString& user,
             const QString& password) {
    // login() takes neither server nor path as an argument, so both are put in the data module
    // before the call.
    data.SERVEUR_DALU_FB = server;
    data.BASE_DALU_FB = path;
    QString error;
    if (data.login(user, password, &error)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

// A user made from the command line, as the users screen makes one: the
// administrator's password then the new user's, one line each on the
// standard input (never on the command line, where `ps` shows it).
int addUserCommand(const QStringList& rest) {
    const Args a = parse(rest, {"as", "tasks"});
    if (!a.ok || a.positional.size() < 2 || a.positional.size() > 3) return usage();
    const QString name = a.positional[0];
    const QString path = a.positional[1];
    const QString server = a.positional.value(2, QStringLiteral("127.0.0.1"));
    const QString admin = a.options.value(QStringLiteral("as"), QStringLiteral("admin"));
    // Blanks and empty parts are dropped: "T1, T2," gives T1 and T2. Without the option the list
    // is empty and the user is made without rights.
    QStringList tasks = a.options.value(QStringLiteral("tasks")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& t : tasks) t = t.trimmed();
    // These two reads must keep their order: the input carries no labels, and swapped lines would
    // try the new user's password for the administrator.
    const QString adminPassword = inputLine();
    const QString password = inputLine();
    Data1 data(nullptr, QStringLiteral("add-user"));
    if (!loginAs(data, server, path, admin, adminPassword)) return 1;
    try {
        // addUser runs on the administrator's connection inside one transaction, so that a failure
        // part of the way does not leave a user with half of his rights.
        QSqlDatabase db = data.adminConnection();
        if (!db.transaction()) throw DbError(db.lastError());
        try {
            security::addUser(db, name, password, tasks);
            // A failed commit is thrown from inside the inner block, so it goes through the same
            // rollback as an error of addUser.
            if (!db.commit()) throw DbError(db.lastError());
        } catch (...) {
            // Catches whatever was thrown, so the transaction is closed in every case, then passes
            // the same exception on; the outer block turns a DbError into a message.
            db.rollback();
            throw;
        }
    } catch (const DbError& e) {
        // An empty result means that there is no French wording for this error; the server's own
        // text is then shown rather than nothing.
        const QString french = security::frenchText(e.text());
        std::fprintf(stderr, "%s\n", qPrintable(french.isEmpty() ? e.text() : french));
        return 1;
    }
    std::printf("utilisateur « %s » créé, droits : %s\n", qPrintable(name),
                qPrintable(tasks.isEmpty() ? QStringLiteral("aucun") : tasks.join(QStringLiteral(", "))));
    return 0;
}

// Whether `user` can log in from this post, and the rights he then holds:
// the password on the standard input.
int loginCheckCommand(const QStringList& rest) {
    const Args a = parse(rest, {});
    if (!a.ok || a.positional.size() < 2 || a.positional.size() > 3) return usage();
    const QString user = a.positional[0];
    const QString server = a.positional.value(2, QStringLiteral("127.0.0.1"));
    Data1 data(nullptr, QStringLiteral("login-check"));
    if (!loginAs(data, server, a.positional[1], user, inputLine())) return 1;
    QStringList held;
    // The rights are found by asking the data module about each task in the table, through the
    // connection the user has just opened. The answer is thus the one given for this login, in the
    // order of the task names.
    const RowSet tasks = RowSet::fetch(data.C1(), QStringLiteral("SELECT TACHE FROM TACHE ORDER BY TACHE"));
    for (int r = 0; r < tasks.rowCount(); ++r)
        if (const QString task = tasks.value(r, 0).toString().trimmed(); data.taskAllowed(task))
            held << task;
    std::printf("connecté en tant que %s ; droits : %s\n", qPrintable(data.connectedUser()),
                qPrintable(held.isEmpty() ? QStringLiteral("aucun") : held.join(QStringLiteral(", "))));
    // The login counts as successful with a provisional password too: the command still returns 0
    // and just adds this notice.
    if (data.mustChangePassword())
        std::printf("mot de passe provisoire : à remplacer à sa connexion dans le programme\n");
    return 0;
}

// Opens an existing server to the other posts without the rest of an installation. --aux-port is
// required, and the change itself is made by siteinstall::openServer. Returns 0 when the
// configuration is in place and any restart succeeded, 1 when the file or the restart failed, 2
// for wrong arguments.
int configureServer(const QStringList& rest) {
    const Args a = parse(rest, {"aux-port", "conf", "restart"});
    if (!a.ok || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("aux-port")))
        return usage();
    bool ok = false;
    const int port = a.options.value(QStringLiteral("aux-port")).toInt(&ok);
    // Accepts 1025 to 65535 except 3050, the port this program uses for the server's ordinary
    // connections; one port cannot serve both. A value that is not a number leaves ok false and is
    // refused too.
    if (!ok || port <= 1024 || port >= 65536 || port == 3050) return usage();
    const QString conf =
        a.options.value(QStringLiteral("conf"), QStringLiteral("/etc/firebird/3.0/firebird.conf"));
    bool changed = false;
    if (const QString e = siteinstall::openServer(conf, port, &changed); !e.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    std::printf("%s: RemoteBindAddress (every address), RemoteAuxPort = %d\n", qPrintable(conf), port);
    const QString restart = a.options.value(QStringLiteral("restart"),
                                            QStringLiteral("systemctl restart firebird3.0"));
    // A restart cuts the sessions of connected users, so it is skipped when the file already had
    // these values. "--restart no" leaves it to the administrator.
    if (!changed || restart == QLatin1String("no")) return 0;
    // The command is split into words and run without a shell: "systemctl restart firebird3.0"
    // starts systemctl with the two arguments restart and firebird3.0. Pipes, variables and
    // redirections have no effect.
    QStringList words = QProcess::splitCommand(restart);
    // takeFirst removes the program's name from words, and execute receives words by reference, so
    // it sees just the arguments left. A program that cannot be started or crashes gives a
    // negative code, reported like any other failure.
    const int code = QProcess::execute(words.takeFirst(), words);
    if (code != 0) std::fprintf(stderr, "restart of the server failed (%d)\n", code);
    return code == 0 ? 0 : 1;
}

// Makes one backup without anyone at the screen: reads the post's configuration, fills the
// options, has the archive made and verified, then records the result. Returns 0 when the backup
// succeeded and was recorded in its usual place, 1 when either failed, 2 when the arguments or the
// configuration do not allow a start.
int backupCommand(const QStringList& rest) {
    const Args a = parse(rest, {"label", "keep", "program-folder", "settings", "port", "scratch",
                                "alert-folder"});
    if (!a.ok || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("label")))
        return usage();
    // Must come before the passwords and the timeout are read below, since they are taken from the
    // settings file in force at that moment.
    if (a.options.contains(QStringLiteral("settings")))
        AppSettings::useFile(a.options.value(QStringLiteral("settings")));
    const QString folder =
        a.options.value(QStringLiteral("program-folder"), QCoreApplication::applicationDirPath());
    const QString ini = ConfigFile::pathIn(folder);
    // Checked before the read, so that a wrong program folder is named in the message instead of
    // showing up later as a failed connection.
    if (!QFileInfo::exists(ini)) {
        std::fprintf(stderr, "Échec : configuration absente (%s)\n", qPrintable(ini));
        return 2;
    }
    const ConfigFile::ServerConfig config = ConfigFile::read(ini);
    unattended::Options o;
    o.login.server = config.ip;
    o.login.password = AppSettings::dbaPassword();
    o.login.connectTimeout = AppSettings::connectTimeout();
    bool ok = true;
    if (a.options.contains(QStringLiteral("port")))
        o.login.port = a.options.value(QStringLiteral("port")).toInt(&ok);
    if (!ok) return usage();
    // The missing option is read as "0" through the same conversion, so one test covers both
    // cases: "abc" clears ok and "-1" is caught by the comparison.
    o.keep = a.options.value(QStringLiteral("keep"), QStringLiteral("0")).toInt(&ok);
    if (!ok || o.keep < 0) return usage();
    o.database = config.base;
    // The archive folder is derived from the configured server address and the program folder, not
    // given as an option. The same folder receives the record of the backup further down.
    o.archiveFolder =
        NetworkPath::resolve(NetworkPath::of(config.ip, folder, QStringLiteral("ARCHIVE")), folder);
    // By default the scratch files go beside the database: for /srv/BASE/X.FDB the folder is
    // /srv/BASE. Another place can be given when that disk is short of room.
    o.scratchFolder = a.options.value(QStringLiteral("scratch"), QFileInfo(config.base).path());
    o.label = a.options.value(QStringLiteral("label"));
    o.password = AppSettings::archivePassword();
    QString why;
    // The label becomes part of the archive's file name, so it is checked before the server is
    // asked for anything.
    if (!backup::validNamePart(o.label, &why)) {
        std::fprintf(stderr, "Échec : nom d'archive refusé : %s\n", qPrintable(why));
        return 2;
    }
    const unattended::Outcome out = unattended::backupAndVerify(o);
    // The stream follows the result, so that a failure stands out where the two outputs are kept
    // apart.
    std::fprintf(out.ok ? stdout : stderr, "%s%s\n", out.ok ? "" : "Échec : ", qPrintable(out.text));
    // Failed backups are recorded as well as successful ones. If the usual place cannot be
    // written, the command returns 1 even when the archive itself is good, since its result would
    // otherwise go unnoticed there.
    if (!unattended::record(o.archiveFolder, o.when, out)) {
        // Somebody must hear of it: the journal (this error output, under
        // systemd) and the notice the program shows, kept elsewhere.
        const QString elsewhere =
            a.options.value(QStringLiteral("alert-folder"), unattended::alertFolder());
        const bool kept = unattended::record(elsewhere, o.when, out);
        std::fprintf(stderr, "Échec : le journal des sauvegardes ne peut pas être écrit dans %s%s\n",
                     qPrintable(o.archiveFolder),
                     kept ? qPrintable(QStringLiteral(" ; écrit dans ") + elsewhere)
                          : qPrintable(QStringLiteral(" ni dans ") + elsewhere));
        return 1;
    }
    return out.ok ? 0 : 1;
}

// Restores an archive into the file TARGET, with the archive password and the administrator's
// password of this post's settings. The server defaults to this machine and its port to the one
// Login starts with. Wrong arguments return 2, a failed restore 1.
int restoreCommand(const QStringList& rest) {
    const Args a = parse(rest, {"server", "port", "settings"});
    if (!a.ok || a.positional.size() != 2) return usage();
    // Switched before any password is read, as in backupCommand; later, the values of the default
    // settings file would already have been taken.
    if (a.options.contains(QStringLiteral("settings")))
        AppSettings::useFile(a.options.value(QStringLiteral("settings")));
    fbsvc::Login login;
    login.server = a.options.value(QStringLiteral("server"), QStringLiteral("127.0.0.1"));
    login.password = AppSettings::dbaPassword();
    login.connectTimeout = AppSettings::connectTimeout();
    bool ok = true;
    if (a.options.contains(QStringLiteral("port")))
        login.port = a.options.value(QStringLiteral("port")).toInt(&ok);
    if (!ok) return usage();
    const QString zip = a.positional[0];
    const QString target = a.positional[1];
    const QString password = AppSettings::archivePassword();
    try {
        // The presence of the target decides the path: a new name is simply restored, while an
        // existing database is exchanged through replaceDatabase, which returns where the former
        // one was kept. The test looks at this machine's disk, so the command belongs on the post
        // that holds the database.
        if (!QFileInfo::exists(target)) {
            backup::restore(zip, password, login, target);
            std::printf("%s restaurée dans %s\n", qPrintable(QFileInfo(zip).fileName()),
                        qPrintable(target));
        } else {
            // Never over a database in use; the former one is kept.
            const QString kept = backup::replaceDatabase(zip, password, login, target);
            std::printf("%s restaurée à la place de %s ; l'ancienne base est gardée : %s\n",
                        qPrintable(QFileInfo(zip).fileName()), qPrintable(target),
                        qPrintable(kept));
        }
    } catch (const backup::BackupError& e) {
        std::fprintf(stderr, "Échec : %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

// The vendor's signing key, made once: the secret half goes to a file only
// its owner reads (keep it off the network and backed up), the public half
// is printed for the build (DALU_UPDATE_PUBLIC_KEY).
int keygenCommand(const QStringList& rest) {
    if (rest.size() != 1) return usage();
    const QString file = rest[0];
    // Programs already delivered accept signatures of the key they were built with; replacing that
    // key would make it impossible to sign updates for them.
    if (QFileInfo::exists(file)) {
        std::fprintf(stderr, "%s exists: an existing key is never overwritten\n", qPrintable(file));
        return 1;
    }
    const UpdateSignature::KeyPair key = UpdateSignature::generate();
    QSaveFile out(file);
    // The order matters. An empty key stops before any file is opened; the permissions are
    // narrowed before the key is written, so its bytes are not in the file while others could read
    // it; and commit() comes last, so a failure at an earlier step leaves no file under the final
    // name.
    if (key.secretKey.isEmpty() || !out.open(QIODevice::WriteOnly) ||
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(UpdateSignature::toText(key.secretKey) + '\n') < 0 || !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(out.errorString()));
        return 1;
    }
    std::printf("Secret key written to %s (owner only).\nPublic key (DALU_UPDATE_PUBLIC_KEY):\n%s\n",
                qPrintable(file), UpdateSignature::toText(key.publicKey).constData());
    return 0;
}

// Returns an empty array when the file cannot be read; signCommand then finds no public key to
// derive and stops. The read is limited to 4096 bytes, so a large file given by mistake is not
// loaded whole.
QByteArray readSecretKey(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return UpdateSignature::fromText(f.read(4096));
}

// Signs a release and checks the signature at once, with the key's public
// half and with the key this build carries.
int signCommand(const QStringList& rest) {
    if (rest.size() != 2) return usage();
    const QByteArray secret = readSecretKey(rest[0]);
    // Derived from the secret half rather than asked for, so the check after signing uses the key
    // that belongs to this secret.
    const QByteArray publicKey = UpdateSignature::publicKeyOf(secret);
    if (publicKey.isEmpty()) {
        std::fprintf(stderr, "%s: no secret key\n", qPrintable(rest[0]));
        return 1;
    }
    const QString program = rest[1];
    // The version doubles as a check of the argument: a file without a version block is refused
    // before a signature is made for it.
    const QString version = ReadVerInfo(program).version;
    if (version.isEmpty()) {
        std::fprintf(stderr, "%s: no version block, not a program file\n", qPrintable(program));
        return 1;
    }
    // The signature is read back and verified at once, so a bad or incomplete one is reported here
    // and not on a customer's post.
    if (!UpdateSignature::signFile(program, secret) ||
        !UpdateSignature::verifyFile(program, publicKey)) {
        std::fprintf(stderr, "%s: signing failed\n", qPrintable(program));
        return 1;
    }
    std::printf("%s signed (version %s): %s\n", qPrintable(program), qPrintable(version),
                qPrintable(UpdateSignature::signaturePath(program)));
    // A difference from the built-in key is a note, not a failure: the signature is valid for its
    // own key, and the command returns 0. With no built-in key, the note gives the build option to
    // use; with another key, it warns that programs built with that one refuse this signature;
    // with the same key, nothing is said.
    const QByteArray builtIn = UpdateSignature::vendorPublicKey();
    if (builtIn.isEmpty())
        std::printf("Note: this build of dalu_admin carries no public key (built without "
                    "DALU_UPDATE_PUBLIC_KEY); the programs to update must be built with:\n"
                    "  -DDALU_UPDATE_PUBLIC_KEY=%s\n",
                    UpdateSignature::toText(publicKey).constData());
    else if (builtIn != publicKey)
        std::printf("Note: this build of dalu_admin carries another public key; programs built "
                    "with it would refuse this signature.\n");
    return 0;
}

// Checks a program's signature with the key given by --key or, without it, with the key built into
// this tool. The exit code carries the answer for scripts: 0 valid, 1 invalid or no key to check
// with, 2 wrong arguments or a malformed key.
int verifyCommand(const QStringList& rest) {
    const Args a = parse(rest, {"key"});
    if (!a.ok || a.positional.size() != 1) return usage();
    const bool given = a.options.contains(QStringLiteral("key"));
    const QByteArray key = given ? UpdateSignature::fromText(a.options.value(QStringLiteral("key")).toLatin1())
                                 : UpdateSignature::vendorPublicKey();
    // Applies to a key typed by hand. 32 bytes make 44 base64 characters, so a key cut short while
    // copying ends here with a clear message instead of looking like an invalid signature.
    if (given && key.size() != 32) {
        std::fprintf(stderr, "--key: not a public key (base64 of 32 bytes, as keygen prints it)\n");
        return 2;
    }
    if (key.isEmpty()) {
        std::fprintf(stderr, "No public key: none given (--key) and none built in "
                             "(DALU_UPDATE_PUBLIC_KEY)\n");
        return 1;
    }
    const bool ok = UpdateSignature::verifyFile(a.positional[0], key);
    std::printf("%s: %s\n", qPrintable(a.positional[0]), ok ? "signature valid" : "signature INVALID");
    return ok ? 0 : 1;
}

// The privileged steps of the installation of a post (see SiteInstall.h):
// run as root, by the installation dialog through pkexec or by hand. Each
// change made to the system is printed as it is made; a failure ends with
// "ÉCHEC : " and the failed command's own output, on the error output.
void sayChange(const QString& change) {
    std::printf("MODIFIÉ : %s\n", qPrintable(change));
    // When the output is a pipe, as for a calling dialog, it is buffered in blocks; the flush lets
    // each change be seen as it is made and keeps it in the output if the tool stops abruptly.
    std::fflush(stdout);
}

// The end of an installation: its failure, or `done`.
int installed(const QString& failure, const QString& done) {
    // The installation functions return an empty text on success, so the text itself decides both
    // the message and the exit code.
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "ÉCHEC : %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("%s\n", qPrintable(done));
    return 0;
}

int installServerCommand(QStringList rest) {
    // The switches are taken out first because parse expects a value after every option and would
    // refuse them as unknown. removeAll returns how many it removed, which also tells whether the
    // switch was there.
    const bool adminFromInput = rest.removeAll(QStringLiteral("--admin-password-stdin")) > 0;
    const bool archiveFromInput = rest.removeAll(QStringLiteral("--archive-password-stdin")) > 0;
    const Args a = parse(rest, {"group", "account", "conf", "sysdba-file", "post-file", "port",
                                "aux-port", "networks", "join", "restart", "firewall", "timer"});
    // --admin-password-stdin is required although it is a switch: the new database cannot be
    // prepared without admin's password, and the command line would show it to other users of the
    // machine.
    if (!a.ok || a.positional.size() > 1 || !adminFromInput) return usage();
    siteinstall::ServerOptions o;
    if (!a.positional.isEmpty()) o.programFolder = a.positional[0];
    bool ok = true;
    // Leaves the target at its default when the option is absent. Otherwise the value must lie
    // between 1 and 65535; ok gathers the result of both calls, so one test after them is enough
    // even if just the first was wrong.
    const auto number = [&](const char* name, int& target) {
        if (!a.options.contains(QLatin1String(name))) return;
        bool good = false;
        target = a.options.value(QLatin1String(name)).toInt(&good);
        ok = ok && good && target > 0 && target < 65536;
    };
    number("port", o.port);
    number("aux-port", o.auxPort);
    // Compared with the port actually chosen, not with a fixed number: "--aux-port 3050" is
    // refused with the default port 3050 but accepted together with "--port 3060".
    if (!ok || o.auxPort <= 1024 || o.auxPort == o.port) return usage();
    // The current value of the field serves as the fallback, so the defaults stay written in one
    // place, the ServerOptions structure.
    o.group = a.options.value(QStringLiteral("group"), o.group);
    o.serverAccount = a.options.value(QStringLiteral("account"), o.serverAccount);
    o.conf = a.options.value(QStringLiteral("conf"), o.conf);
    o.sysdbaFile = a.options.value(QStringLiteral("sysdba-file"), o.sysdbaFile);
    o.postFile = a.options.value(QStringLiteral("post-file"));
    o.joinCommand = a.options.value(QStringLiteral("join"), o.joinCommand);
    o.restartCommand = a.options.value(QStringLiteral("restart"), o.restartCommand);
    o.firewallCommand = a.options.value(QStringLiteral("firewall"), o.firewallCommand);
    o.timerCommand = a.options.value(QStringLiteral("timer"), o.timerCommand);
    if (a.options.contains(QStringLiteral("networks")))
        o.networks = a.options.value(QStringLiteral("networks")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The caller must send admin's password on the first line and, when announced by its switch,
    // the archive password on the second. Without that switch the field stays empty and no second
    // line is waited for.
    o.adminPassword = inputLine();
    if (archiveFromInput) o.archivePassword = inputLine();
    // A warning and not a refusal: the commands and paths can all be replaced by options, and
    // installServer itself reports the step that fails.
    if (::geteuid() != 0)
        std::fprintf(stderr, "Attention : install-server ne tourne pas en root ; les étapes "
                             "système vont échouer (lancez-le avec pkexec ou sudo).\n");
    return installed(siteinstall::installServer(o, sayChange),
                     QStringLiteral("Poste serveur installé dans %1.")
                         .arg(QDir::cleanPath(QDir(o.programFolder).absolutePath())));
}

// The swap of an update where the programs are root's: the copy in Updates
// verified again here, with this tool's own key, before anything is replaced.
int installUpdateCommand(QStringList rest) {
    // Removed before the count below, so that the one argument left can be nothing but the program
    // folder.
    const bool revert = rest.removeAll(QStringLiteral("--revert")) > 0;
    if (rest.size() > 1) return usage();
    const QString folder = rest.isEmpty() ? QStringLiteral("/opt/DALU_TP") : rest[0];
    // The file name is not taken from the command line: it is the one that start-up requires, so
    // the updated program will still pass its name check.
    const QString program = QDir(folder).filePath(ExecutableName::expected());
    QString why;
    // Both directions answer alike, with false and the reason in why, which lets installed() end
    // either of them.
    const bool ok = revert ? Update::revertToBackup(program, &why) : Update::installVerifiedCopy(program, &why);
    return installed(ok ? QString() : why,
                     program + (revert ? QStringLiteral(" : programme précédent remis en place")
                                       : QStringLiteral(" : mise à jour installée")));
}

// Sets up a client post: the server's address is required and the program folder may follow it. It
// needs no admin password, as it makes no database; the archive password is read when its switch
// is present, and an empty one leaves the post's own in place.
int installClientCommand(QStringList rest) {
    const bool archiveFromInput = rest.removeAll(QStringLiteral("--archive-password-stdin")) > 0;
    const Args a = parse(rest, {"group", "post-file"});
    if (!a.ok || a.positional.isEmpty() || a.positional.size() > 2) return usage();
    siteinstall::ClientOptions o;
    o.serverAddress = a.positional[0];
    if (a.positional.size() > 1) o.programFolder = a.positional[1];
    o.group = a.options.value(QStringLiteral("group"), o.group);
    o.postFile = a.options.value(QStringLiteral("post-file"));
    if (archiveFromInput) o.archivePassword = inputLine();
    return installed(siteinstall::installClient(o, sayChange),
                     QStringLiteral("Poste client installé (serveur %1).").arg(o.serverAddress));
}

} // namespace

// Sends the first argument to its command and returns that command's result as the exit code. The
// commands with options of their own receive the untouched rest; the last four share a simpler
// form, a path and then an optional server, from which the switches are removed first.
int main(int argc, char** argv) {
    // Needed before the commands run: the program folder's default in backupCommand is asked of
    // this object, and Qt's database drivers expect an application to exist.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 2) return usage();
    const QString command = args[1];
    const QStringList rest = args.mid(2);
    if (command == QLatin1String("init-secrets")) {
        const Args a = parse(rest, {"settings"});
        if (!a.ok || !a.positional.isEmpty()) return usage();
        if (a.options.contains(QStringLiteral("settings")))
            AppSettings::useFile(a.options.value(QStringLiteral("settings")));
        return initSecrets();
    }
    if (command == QLatin1String("backup")) return backupCommand(rest);
    if (command == QLatin1String("restore")) return restoreCommand(rest);
    if (command == QLatin1String("configure-server")) return configureServer(rest);
    if (command == QLatin1String("install-server")) return installServerCommand(rest);
    if (command == QLatin1String("install-client")) return installClientCommand(rest);
    if (command == QLatin1String("install-update")) return installUpdateCommand(rest);
    if (command == QLatin1String("keygen")) return keygenCommand(rest);
    if (command == QLatin1String("sign")) return signCommand(rest);
    if (command == QLatin1String("verify")) return verifyCommand(rest);
    if (command == QLatin1String("add-user")) return addUserCommand(rest);
    if (command == QLatin1String("login-check")) return loginCheckCommand(rest);
    QStringList plain = rest;
    const bool fromInput = plain.removeAll(QStringLiteral("--stdin")) > 0;
    const bool adminFromInput = plain.removeAll(QStringLiteral("--admin-password-stdin")) > 0;
    // Rows per transaction of the upgrade's long fills.
    if (const qsizetype at = plain.indexOf(QStringLiteral("--batch")); at >= 0) {
        // A missing or non-numeric value becomes 0 and is refused with the negative ones, since a
        // transaction must hold at least one row: "--batch 500" is accepted, "--batch x" is not.
        const int rows = at + 1 < plain.size() ? plain[at + 1].toInt() : 0;
        if (rows <= 0) return usage();
        upgrades::setBatchRows(rows);
        // Removes the option together with its value; left behind, the number could be taken for
        // the path or the server below.
        plain.remove(at, 2);
    }
    if (plain.isEmpty()) return usage();
    const QString server = plain.size() > 1 ? plain[1] : QStringLiteral("127.0.0.1");
    // plain[0] is a scratch folder for align-password and the database's path for the three
    // others. An unknown command falls through to usage() at the end.
    if (command == QLatin1String("align-password")) return alignPassword(server, plain[0], fromInput);
    if (command == QLatin1String("create-database")) return createDatabase(server, plain[0], adminFromInput);
    if (command == QLatin1String("upgrade")) return upgradeCommand(server, plain[0], adminFromInput);
    if (command == QLatin1String("create-demo")) return createDemo(server, plain[0], adminFromInput);
    return usage();
}
