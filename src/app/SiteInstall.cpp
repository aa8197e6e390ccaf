/*
 * Turns a machine into a server post or a client post, with root's rights since it changes owners,
 * system files and services. The server path checks its accounts first, then opens and restarts
 * the database server, waits until it accepts SYSDBA, lays out the folders, makes and prepares the
 * database, and writes the password and configuration files. The client path writes just those two
 * files. Changes are told through the `say` callback, while a returned text is a problem and an
 * empty one means success. Most steps look at what is already there before acting, so a run
 * stopped halfway can be started again.
 */
#include "app/SiteInstall.h"

#include "app/ConfigFile.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "data/Security.h"
#include "maintenance/Backup.h"
#include "maintenance/FbService.h"
#include "platform/AppSettings.h"
#include "platform/RunAndWait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <stdexcept>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dalu::siteinstall {

namespace {

// The system calls below take bytes, so a path is encoded the way Qt encodes file names for the
// disk.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// An account's primary group is normally not listed among the group's members, so the account's
// own entry is compared first and the member list, ended by a null pointer, is walked after.
bool isMember(const QString& account, const group* g) {
    if (const passwd* p = ::getpwnam(account.toLocal8Bit().constData()); p && p->pw_gid == g->gr_gid)
        return true;
    for (char** m = g->gr_mem; m && *m; ++m)
        if (QString::fromLocal8Bit(*m) == account) return true;
    return false;
}

// WithGroup means that every process seen of the account holds the group; a single one without it
// gives WithoutGroup, and No means that none was found.
enum class Running { No, WithoutGroup, WithGroup };

// The server's processes (those of its account) and whether they hold the
// group: a process keeps the groups it started with.
Running serverProcesses(uid_t uid, gid_t gid) {
    Running seen = Running::No;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toInt(&number);
        // /proc also holds entries such as "sys" or "net"; those named by a number are the
        // processes.
        if (!number) continue;
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        // A process may end between the listing and this open, so a file that cannot be read is
        // passed over.
        if (!f.open(QIODevice::ReadOnly)) continue;
        bool ours = false;
        bool member = false;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The Uid line gives several ids, the real one first, and that one is compared. The
            // Groups line gives the supplementary groups, separated by blanks.
            if (line.startsWith("Uid:"))
                ours = line.mid(4).simplified().split(' ').value(0).toUInt() == uid;
            else if (line.startsWith("Groups:"))
                for (const QByteArray& g : line.mid(7).simplified().split(' '))
                    if (!g.isEmpty() && g.toUInt() == gid) member = true;
        }
        if (!ours) continue;
        // One process without the group is enough to call for a restart, so the search stops here.
        if (!member) return Running::WithoutGroup;
        seen = Running::WithGroup;
    }
    return seen;
}

QString fill(QString line, const ServerOptions& o, const QString& from = {}) {
    line.replace(QStringLiteral("{ACCOUNT}"), o.serverAccount);
    line.replace(QStringLiteral("{GROUP}"), o.group);
    line.replace(QStringLiteral("{AUXPORT}"), QString::number(o.auxPort));
    line.replace(QStringLiteral("{FROM}"), from);
    return line;
}

// A site turns a step off by leaving its command empty or setting it to "no", in lower case;
// blanks around it don't matter.
bool off(const QString& command) {
    return command.trimmed().isEmpty() || command.trimmed() == QLatin1String("no");
}

// Runs a step's command; false with its output in `why`.
bool step(const QString& line, QString* why) {
    QString output;
    // The value -2 stays when the command throws before giving an exit code. The message then says
    // that it does not start, instead of "code 1" or the like, and the exception's text takes the
    // place of the output.
    int code = -2;
    try {
        code = RunAndWaitChecked(line, {}, &output);
    } catch (const std::runtime_error& e) {
        output = QString::fromLocal8Bit(e.what());
    }
    if (code == 0) return true;
    *why = QStringLiteral("« %1 » a échoué (%2)%3")
               .arg(line,
                    code == -2 ? QStringLiteral("ne démarre pas")
                               : QStringLiteral("code %1").arg(code),
                    output.trimmed().isEmpty() ? QString() : QStringLiteral(" :\n") + output.trimmed());
    return false;
}

// Octal with at least four digits, as chmod shows it: 0755 gives "755", then "0755"; 02775 gives
// "2775".
QString modeText(uint mode) { return QString::number(mode, 8).rightJustified(4, QLatin1Char('0')); }

// `path` made when missing, then given exactly `uid`:`gid` and `mode`.
QString folder(const QString& path, uid_t uid, gid_t gid, mode_t mode, const QString& owners,
               const Say& say) {
    // Noted before mkpath, since afterwards a new folder could not be told from an old one and the
    // message has to say which it was.
    const bool made = !QFileInfo::exists(path);
    if (made && !QDir().mkpath(path)) return QStringLiteral("le dossier %1 ne peut pas être créé.").arg(path);
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return QStringLiteral("%1 : %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    // The mask 07777 drops the file type bits that stat puts in st_mode and keeps the setgid bit,
    // so 02775 is compared whole. A new folder goes through the same test, as mkpath gives it
    // whatever the umask allows.
    const bool right = st.st_uid == uid && st.st_gid == gid && (st.st_mode & 07777) == mode;
    // The first call that fails ends the test, so errno still belongs to it when the message is
    // built.
    if (!right && (::chown(native(path).constData(), uid, gid) != 0 ||
                   ::chmod(native(path).constData(), mode) != 0))
        return QStringLiteral("%1 : %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (made || !right)
        say(QStringLiteral("Dossier %1 %2 : %3, mode %4")
                .arg(path, made ? QStringLiteral("créé") : QStringLiteral("corrigé"), owners,
                     modeText(mode)));
    return {};
}

// The post-wide secrets: readable by root and the site's group only.
QString writePostValue(const QString& file, const QString& key, const QString& value, gid_t gid) {
    // Sets one KEY=value line and keeps the others. Old lines with the key are dropped and the new
    // one goes last, so a key that stood twice ends up once; blank lines disappear. A missing file
    // simply starts empty.
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir)) return QStringLiteral("%1 ne peut pas être créé.").arg(dir);
    QStringList lines;
    {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n')))
                if (!line.trimmed().isEmpty() && line.section(QLatin1Char('='), 0, 0).trimmed() != key)
                    lines << line;
    }
    lines << key + QLatin1Char('=') + value;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that leaves the old file, with its other values, as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("%1 : %2").arg(file, out.errorString());
    // Group and mode set before a byte is written or the file renamed in.
    if (::fchown(out.handle(), 0, gid) != 0 || ::fchmod(out.handle(), 0640) != 0 ||
        out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !out.commit())
        return QStringLiteral("%1 : %2").arg(file, out.errorString());
    return {};
}

// The configuration file beside the program, readable by everyone, written
// by root only.
QString configFile(const QString& programFolder, const QString& ip, const QString& base,
                   gid_t gid, const Say& say) {
    const QString path = ConfigFile::pathIn(programFolder);
    // An existing file is left alone and counts as success, even when it names another server: a
    // later run does not change the address.
    if (QFileInfo::exists(path)) return {};
    QString error;
    if (!ConfigFile::writeIfAbsent(path, ip, base, &error))
        return QStringLiteral("%1 ne peut pas être écrit : %2").arg(path, error);
    if (::chown(native(path).constData(), 0, gid) != 0 || ::chmod(native(path).constData(), 0644) != 0)
        return QStringLiteral("%1 : %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    say(QStringLiteral("Fichier %1 écrit (serveur %2)").arg(path, ip));
    return {};
}

// An empty option stands for the program's usual post file; a path given in the options replaces
// it.
QString postFileOf(const QString& given) {
    return given.isEmpty() ? AppSettings::postFilePath() : given;
}

// Takes the first line with the key and everything after its first equals sign, so
// "ArchivePassword=a=b" gives "a=b". A missing file, a missing key and an empty value all give an
// empty text, which callers read as "not set".
QString postValue(const QString& file, const QString& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('='), 0, 0).trimmed() == key)
            return line.section(QLatin1Char('='), 1).trimmed();
    return {};
}

// Opens the database with the owner's settings under a connection name of its own, and lets
// security::prepareDatabase set it up with admin's password. False leaves the reason in `error`.
bool prepare(const ConnectionSettings& owner, const QString& adminPassword, QString* error) {
    const QString name = QStringLiteral("installation-du-poste");
    bool ok = false;
    {
        QSqlDatabase db = owner.connection(name);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            ok = security::prepareDatabase(db, adminPassword, error);
            db.close();
        }
    }
    // Qt wants no QSqlDatabase object left on a connection when it is removed; the inner block
    // above ends the life of `db` first.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// Empty means accepted. An IP address passes at once; anything else must look like a host name:
// labels of 1 to 63 letters, digits or hyphens joined by dots, at most 253 characters in all.
// "poste-1.local" passes, while "-poste" and "mon poste" are refused. installClient() relies on
// this before it writes the address to a file.
QString addressProblem(const QString& address) {
    if (address.isEmpty()) return QStringLiteral("Tapez l'adresse du poste serveur.");
    if (!QHostAddress(address).isNull()) return {};
    static const QRegularExpression host(QStringLiteral(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (host.match(address).hasMatch()) return {};
    return QStringLiteral("Adresse du serveur invalide : « %1 ». Tapez une adresse IP "
                          "(192.168.1.20) ou un nom de machine, sans espace ni guillemet.")
        .arg(address);
}

// Gives the networks the firewall is opened to when the options name none. Loopback, IPv6 and
// public addresses are left out, so the result can be empty.
QStringList localNetworks() {
    QStringList out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags() & QNetworkInterface::IsLoopBack) continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            const quint32 ip = a.toIPv4Address();
            const bool privateUse = (ip >> 24) == 10 || (ip >> 20) == 0xAC1 || (ip >> 16) == 0xC0A8;
            if (!privateUse) continue;
            const int length = e.prefixLength();
            const quint32 mask = length <= 0 ? 0 : ~quint32(0) << (32 - length);
            const QString net =
                QHostAddress(a.toIPv4Address() & mask).toString() + QLatin1Char('/') + QString::number(length);
            // Two cards on the same network give one entry, hence one firewall rule.
            if (!out.contains(net)) out << net;
        }
    }
    return out;
}

// Reads the shell-style line with or without quotes: ISC_PASSWORD="abc" and ISC_PASSWORD=abc both
// give abc. The key must start the line, so a commented one does not count. An unreadable file
// gives an empty text too, and installServer() stops on it.
QString passwordInFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const auto m = QRegularExpression(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?"),
                                      QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Replaces each active line of the key, or adds one at the end when there is none. A line such as
// "#RemoteAuxPort = 0" is a comment and stays, with the new line added below. An empty value gives
// "RemoteBindAddress =". The key goes into the pattern unescaped, so it must be a plain word.
QString setConfValue(QString text, const QString& key, const QString& value) {
    const QRegularExpression line(QStringLiteral("^[ \\t]*") + key + QStringLiteral("[ \\t]*=.*$"),
                                  QRegularExpression::MultilineOption);
    const QString wanted = value.isEmpty() ? key + QStringLiteral(" =") : key + QStringLiteral(" = ") + value;
    if (text.contains(line)) return text.replace(line, wanted);
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    return text + wanted + QLatin1Char('\n');
}

// Edits the server's configuration and reports through `changed` whether it was rewritten, which
// is what makes installServer() restart a server that already holds the group.
QString openServer(const QString& conf, int auxPort, bool* changed) {
    *changed = false;
    QFile in(conf);
    if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("%1 : %2").arg(conf, in.errorString());
    const QString before = QString::fromUtf8(in.readAll());
    in.close();
    // An empty bind address makes Firebird listen on all the machine's addresses, and a fixed
    // auxiliary port gives the firewall one known port to open for events.
    QString after = setConfValue(before, QStringLiteral("RemoteBindAddress"), QString());
    after = setConfValue(after, QStringLiteral("RemoteAuxPort"), QString::number(auxPort));
    // setConfValue() gives the same text back when both lines are already as wanted, so a second
    // run neither writes nor asks for a restart.
    if (after == before) return {};
    // Copied the first time only, so that later changes don't replace the copy of the file as it
    // was before this tool touched it.
    const QString kept = conf + QStringLiteral(".avant-dalu");
    if (!QFileInfo::exists(kept)) QFile::copy(conf, kept);
    QSaveFile out(conf);
    if (!out.open(QIODevice::WriteOnly) || out.write(after.toUtf8()) < 0 || !out.commit())
        return QStringLiteral("%1 : %2").arg(conf, out.errorString());
    // Mode 0644, so that accounts other than the owner can read the configuration.
    QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    *changed = true;
    return {};
}

// Gives the reason as soon as a required step fails and leaves the changes already made in place.
// The firewall and the daily backup come last, and their failures are gathered instead.
QString installServer(const ServerOptions& o, const Say& say) {
    if (o.adminPassword.isEmpty())
        return QStringLiteral("le mot de passe de admin ne peut pas être vide.");
    const QString program = QDir::cleanPath(QDir(o.programFolder).absolutePath());
    if (!QFileInfo(program).isDir()) return QStringLiteral("%1 n'existe pas.").arg(program);
    const group* g = ::getgrnam(o.group.toLocal8Bit().constData());
    if (!g)
        return QStringLiteral("le groupe du site « %1 » n'existe pas (réinstallez le paquet dalu-tp).")
            .arg(o.group);
    const gid_t gid = g->gr_gid;
    const passwd* account = ::getpwnam(o.serverAccount.toLocal8Bit().constData());
    if (!account)
        return QStringLiteral("le compte du serveur de base de données « %1 » n'existe pas "
                              "(paquet firebird3.0-server).")
            .arg(o.serverAccount);
    // Copied out now: isMember() calls getpwnam again, which may reuse the record that `account`
    // points to.
    const uid_t serverUid = account->pw_uid;
    QString why;

    // The program folder and the programs stay root's: the privileged steps
    // run the set-up tool found there.
    struct stat st {};
    // 022 are the write bits of the group and of others: a folder at 0775 leaves 020 and is
    // brought back to 0755.
    if (::stat(native(program).constData(), &st) == 0 && (st.st_uid != 0 || (st.st_mode & 022))) {
        if (::chown(native(program).constData(), 0, gid) != 0 ||
            ::chmod(native(program).constData(), 0755) != 0)
            return QStringLiteral("%1 : %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        say(QStringLiteral("Dossier %1 corrigé : root:%2, mode 0755 (plus modifiable par le groupe)")
                .arg(program, o.group));
    }

    // The server's account in the site's group, and the server opened to the
    // other posts; the running server restarted when either is new to it.
    // What an earlier run (or the package) did is said again, so that the
    // closing message of a run taken up again lists every change.
    const QString already = QStringLiteral(" (déjà en place)");
    if (!isMember(o.serverAccount, g)) {
        if (!off(o.joinCommand)) {
            if (!step(fill(o.joinCommand, o), &why)) return why;
        }
        say(QStringLiteral("Compte %1 ajouté au groupe %2").arg(o.serverAccount, o.group));
    } else {
        say(QStringLiteral("Compte %1 ajouté au groupe %2").arg(o.serverAccount, o.group) + already);
    }
    bool confChanged = false;
    if (const QString e = openServer(o.conf, o.auxPort, &confChanged); !e.isEmpty()) return e;
    say(QStringLiteral("Serveur de base de données ouvert à toutes les adresses, événements sur "
                       "le port %1 (%2 ; l'ancien gardé en %2.avant-dalu)")
            .arg(o.auxPort)
            .arg(o.conf) +
        (confChanged ? QString() : already));
    // The processes are asked, not the group list: joining the group does not reach a server
    // already running, which keeps its old groups until it restarts.
    const Running running = serverProcesses(serverUid, gid);
    if (running != Running::WithGroup || confChanged) {
        if (!off(o.restartCommand)) {
            if (!step(o.restartCommand, &why)) return why;
            say(running == Running::No
                    ? QStringLiteral("Serveur de base de données démarré")
                    : QStringLiteral("Serveur de base de données redémarré (%1)")
                          .arg(confChanged ? QStringLiteral("configuration changée")
                                           : QStringLiteral("membre du groupe %1").arg(o.group)));
        }
    }

    // The server's administrator: its password stays in the server
    // package's file, which only root reads.
    const QString dba = passwordInFile(o.sysdbaFile);
    // Without this password nothing after this point can work, since the database is created,
    // prepared and archived as SYSDBA.
    if (dba.isEmpty())
        return QStringLiteral("le mot de passe de SYSDBA est introuvable dans %1.").arg(o.sysdbaFile);
    QString refused;
    const QDeadlineTimer patience(30000);
    // A server just restarted may not answer yet, so the login is tried every half second for
    // about 30 seconds. The deadline is looked at after a refusal, so there is at least one try,
    // and the message carries the last refusal.
    while (!fb::credentialsAccepted(o.server, QStringLiteral("SYSDBA"), dba, &refused)) {
        if (patience.hasExpired())
            return QStringLiteral("le serveur de base de données refuse SYSDBA avec le mot de passe "
                                  "de %1 : %2")
                .arg(o.sysdbaFile, refused.simplified());
        QThread::msleep(500);
    }

    // The folders: the site's group writes in ARCHIVE, Updates and
    // DOC_OUVRIER (setgid: new files keep the group; the workers' papers are
    // not for others); BASE is the server's.
    const QString owners = QStringLiteral("root:") + o.group;
    for (const auto& [sub, mode] : {std::pair{"ARCHIVE", 02775}, std::pair{"Updates", 02775},
                                    std::pair{"DOC_OUVRIER", 02770}})
        if (const QString e = folder(program + QLatin1Char('/') + QLatin1String(sub), 0, gid,
                                     mode_t(mode), owners, say);
            !e.isEmpty())
            return e;
    // Workers' documents added before (private to the member who added
    // them): opened to the whole group, once.
    int opened = 0;
    QDirIterator docs(program + QStringLiteral("/DOC_OUVRIER"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (docs.hasNext()) {
        const QString path = docs.next();
        struct stat entry {};
        // Links are passed over because chmod follows them and would change a target that may lie
        // outside the folder.
        if (::lstat(native(path).constData(), &entry) != 0 || S_ISLNK(entry.st_mode)) continue;
        const mode_t wanted = S_ISDIR(entry.st_mode) ? 02770 : 0660;
        // Entries already right are not counted, so a later run with nothing to open says nothing.
        if (entry.st_gid == gid && (entry.st_mode & 07777) == wanted) continue;
        // An owner of -1 leaves the owner unchanged: the paper still belongs to the member who
        // added it, and just its group and mode change.
        if (::lchown(native(path).constData(), uid_t(-1), gid) == 0 &&
            ::chmod(native(path).constData(), wanted) == 0)
            ++opened;
    }
    if (opened > 0)
        say(QStringLiteral("Documents des ouvriers déjà présents ouverts au groupe %1 (%2 fichiers ou dossiers)")
                .arg(o.group)
                .arg(opened));
    if (const QString e = folder(program + QStringLiteral("/BASE"), serverUid, gid, 02770,
                                 o.serverAccount + QLatin1Char(':') + o.group, say);
        !e.isEmpty())
        return e;

    // The database, never made over an existing one; admin's password set
    // on it either way (an installation taken up again after a failure).
    ConnectionSettings s;
    s.server = o.server;
    s.port = o.port;
    s.database = program + QStringLiteral("/BASE/BASE_TP.FDB");
    s.password = dba;
    const QString postFile = postFileOf(o.postFile);
    // The password given in the options wins, then the one kept on this post by an earlier run; a
    // new one is drawn when there is neither.
    QString archive = o.archivePassword.isEmpty() ? postValue(postFile, QStringLiteral("ArchivePassword"))
                                                  : o.archivePassword;
    const bool drawn = archive.isEmpty();
    if (drawn) archive = AppSettings::randomPassword();
    const QString vide = program + QStringLiteral("/ARCHIVE/VIDE.zip");
    if (!QFileInfo::exists(s.database)) {
        bool restored = false;
        // A password drawn just now cannot open an archive made earlier, so restoring is tried
        // only with one that was given or kept.
        if (QFileInfo::exists(vide) && !drawn) {
            try {
                backup::restore(vide, archive, fbsvc::Login::of(s), s.database);
                restored = true;
                say(QStringLiteral("Base %1 restaurée vide depuis %2").arg(s.database, vide));
            } catch (const backup::BackupError& e) {
                // A failed restore does not stop the installation: `restored` stays false and the
                // database is created below instead.
                say(QStringLiteral("%1 ne se restaure pas (%2) : base vide créée à neuf").arg(vide, e.text()));
            }
        }
        if (!restored) {
            try {
                DatabaseCreator::create(s);
            } catch (const DbError& e) {
                return QStringLiteral("la base %1 n'a pas pu être créée : %2").arg(s.database, e.text());
            }
            say(QStringLiteral("Base %1 créée (propriétaire : %2)").arg(s.database, o.serverAccount));
        }
    }
    if (!prepare(s, o.adminPassword, &why))
        return QStringLiteral("la base %1 n'a pas pu être préparée pour ses utilisateurs : %2")
            .arg(s.database, why);
    say(QStringLiteral("Utilisateur admin de la base : mot de passe réglé"));

    // The archive password is kept once an archive is made with it.
    if (!QFileInfo::exists(vide)) {
        backup::Request r;
        r.login = fbsvc::Login::of(s);
        r.database = s.database;
        r.folder = program + QStringLiteral("/ARCHIVE");
        r.label = QStringLiteral("VIDE");
        r.name = QStringLiteral("VIDE");
        r.password = archive;
        try {
            backup::make(r);
        } catch (const backup::BackupError& e) {
            return QStringLiteral("%1 n'a pas pu être écrite : %2").arg(vide, e.text());
        }
        say(QStringLiteral("Archive de la base vide %1 écrite").arg(vide));
    }
    // Written only when it differs from the value kept, so a repeated run leaves the file and its
    // message out.
    if (postValue(postFile, QStringLiteral("ArchivePassword")) != archive) {
        if (const QString e = writePostValue(postFile, QStringLiteral("ArchivePassword"), archive, gid);
            !e.isEmpty())
            return e;
        say(QStringLiteral("Mot de passe des archives gardé dans %1 (root et groupe %2 seulement)")
                .arg(postFile, o.group));
    }
    // The server post reaches its own database through the loopback address. This file comes after
    // the required steps because PostInstallation::needed() takes its absence as a post never set
    // up: a failure before this point lets the installation be offered again.
    if (const QString e = configFile(program, QStringLiteral("127.0.0.1"), s.database, gid, say); !e.isEmpty())
        return e;

    // The firewall, for the local networks only; the daily backup.
    QStringList problems;
    if (!off(o.firewallCommand)) {
        // The command's first word is the firewall tool itself, looked for before use so that a
        // machine without one gets a message and not a failed step.
        const QString tool = QProcess::splitCommand(o.firewallCommand).value(0);
        // Networks named in the options replace those found on the machine's cards; they are not
        // added to them.
        const QStringList networks = o.networks.isEmpty() ? localNetworks() : o.networks;
        if (QStandardPaths::findExecutable(tool).isEmpty() && !QFileInfo(tool).isExecutable()) {
            say(QStringLiteral("Pare-feu : %1 absent, aucune règle ajoutée (ports 3050 et %2 à "
                               "ouvrir aux postes clients)")
                    .arg(tool)
                    .arg(o.auxPort));
        } else if (networks.isEmpty()) {
            // With no network to name, no rule is made, rather than one open to every address.
            problems << QStringLiteral("Pare-feu : aucun réseau local trouvé, aucune règle ajoutée.");
        } else {
            // Each network gets its own run of the command, and one that fails does not keep the
            // others from being opened.
            for (const QString& net : networks) {
                if (step(fill(o.firewallCommand, o, net), &why))
                    say(QStringLiteral("Pare-feu : ports 3050 et %1 ouverts au réseau %2")
                            .arg(o.auxPort)
                            .arg(net));
                else
                    problems << QStringLiteral("Pare-feu : ") + why;
            }
        }
    }
    if (!off(o.timerCommand)) {
        if (step(o.timerCommand, &why))
            say(QStringLiteral("Sauvegarde quotidienne vérifiée : minuteur système "
                               "dalu-sauvegarde.timer activé (compte %1)")
                    .arg(o.serverAccount));
        else
            problems << QStringLiteral("Sauvegarde quotidienne : ") + why;
    }
    // Empty when both optional steps went well or were off. A text here comes from a post whose
    // database, passwords and configuration are already in place.
    return problems.join(QLatin1Char('\n'));
}

// Makes no folder and no database and starts no service. The address is checked before anything is
// written, and the group must exist because both files are given to it.
QString installClient(const ClientOptions& o, const Say& say) {
    if (const QString problem = addressProblem(o.serverAddress); !problem.isEmpty()) return problem;
    const QString program = QDir::cleanPath(QDir(o.programFolder).absolutePath());
    const group* g = ::getgrnam(o.group.toLocal8Bit().constData());
    if (!g)
        return QStringLiteral("le groupe du site « %1 » n'existe pas (réinstallez le paquet dalu-tp).")
            .arg(o.group);
    // An empty password means that the post keeps whatever it has, and the post file is not
    // touched.
    if (!o.archivePassword.isEmpty()) {
        const QString postFile = postFileOf(o.postFile);
        if (postValue(postFile, QStringLiteral("ArchivePassword")) != o.archivePassword) {
            if (const QString e = writePostValue(postFile, QStringLiteral("ArchivePassword"),
                                                 o.archivePassword, g->gr_gid);
                !e.isEmpty())
                return e;
            say(QStringLiteral("Mot de passe des archives gardé dans %1 (root et groupe %2 seulement)")
                    .arg(postFile, o.group));
        }
    }
    // The database path is built from this post's own program folder, in the same form as on the
    // server post, so the two posts need the same folder path for it to name the server's
    // database.
    return configFile(program, o.serverAddress, program + QStringLiteral("/BASE/BASE_TP.FDB"),
                      g->gr_gid, say);
}

} // namespace dalu::siteinstall
