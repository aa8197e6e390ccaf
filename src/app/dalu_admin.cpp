// Set-up and maintenance tool of a post: aligns the database server's
// administrator password with this post's setting, draws the post's secrets,
// creates empty databases, and runs the unattended backups and the restores.
// Passwords are read from the settings file or from the standard input, never
// from the command line.

#include "app/ConfigFile.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "maintenance/Backup.h"
#include "maintenance/Unattended.h"
#include "maintenance/UpdateSignature.h"
#include "platform/AppSettings.h"
#include "platform/NetworkPath.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <iostream>
#include <string>

using namespace dalu;

namespace {

const char* kDebianPasswordFile = "/etc/firebird/3.0/SYSDBA.password";

QString debianPassword() {
    QFile f(QString::fromLatin1(kDebianPasswordFile));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    const auto m = QRegularExpression(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?"),
                                      QRegularExpression::MultilineOption)
                       .match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Debian's maintenance scripts read the password there; keep it in step.
void rememberDebianPassword(const QString& password) {
    QFile f(QString::fromLatin1(kDebianPasswordFile));
    if (!f.open(QIODevice::ReadOnly)) return;
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    text.replace(QRegularExpression(QStringLiteral("^ISC_PASSWORD=.*$"),
                                    QRegularExpression::MultilineOption),
                 QStringLiteral("ISC_PASSWORD=\"") + password + QStringLiteral("\""));
    QSaveFile out(QString::fromLatin1(kDebianPasswordFile));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text.toUtf8());
        out.commit();
    }
}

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
    rememberDebianPassword(wanted);
    std::printf("SYSDBA password set to this post's setting\n");
    return 0;
}

int createDatabase(const QString& server, const QString& path) {
    if (QFileInfo::exists(path)) {
        std::printf("%s exists; kept as it is\n", qPrintable(path));
        return 0;
    }
    ConnectionSettings s;
    s.server = server;
    s.database = path;
    s.password = AppSettings::dbaPassword();
    try {
        DatabaseCreator::create(s);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    std::printf("empty database created: %s\n", qPrintable(path));
    return 0;
}

// The secrets of a post installed by the scripts rather than by the program:
// drawn once and kept in the owner-only settings file, where the
// administrator reads them to install the client posts (never printed: the
// scripts' output may end up in logs).
int initSecrets() {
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

int usage() {
    std::fprintf(stderr,
                 "usage: dalu_admin align-password SCRATCH_FOLDER [SERVER] [--stdin]\n"
                 "       dalu_admin create-database PATH [SERVER]\n"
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

Args parse(const QStringList& args, const QStringList& known) {
    Args a;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("--"))) {
            const QString name = args[i].mid(2);
            if (!known.contains(name) || i + 1 >= args.size()) {
                std::fprintf(stderr, "unknown or incomplete option: %s\n", qPrintable(args[i]));
                a.ok = false;
                return a;
            }
            a.options.insert(name, args[++i]);
        } else {
            a.positional << args[i];
        }
    }
    return a;
}

// Opens the database server to the other posts of the site: it listens on
// every address (Debian binds it to localhost) and sends events through a
// fixed port, which the firewall then opens. The file is kept as it was once
// beside itself; every other line stays as it is.
QString setConfValue(QString text, const QString& key, const QString& value) {
    const QRegularExpression line(QStringLiteral("^[ \\t]*") + key + QStringLiteral("[ \\t]*=.*$"),
                                  QRegularExpression::MultilineOption);
    const QString wanted = value.isEmpty() ? key + QStringLiteral(" =") : key + QStringLiteral(" = ") + value;
    if (text.contains(line)) return text.replace(line, wanted);
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    return text + wanted + QLatin1Char('\n');
}

int configureServer(const QStringList& rest) {
    const Args a = parse(rest, {"aux-port", "conf", "restart"});
    if (!a.ok || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("aux-port")))
        return usage();
    bool ok = false;
    const int port = a.options.value(QStringLiteral("aux-port")).toInt(&ok);
    if (!ok || port <= 1024 || port >= 65536 || port == 3050) return usage();
    const QString conf =
        a.options.value(QStringLiteral("conf"), QStringLiteral("/etc/firebird/3.0/firebird.conf"));
    QFile in(conf);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(conf), qPrintable(in.errorString()));
        return 1;
    }
    const QString before = QString::fromUtf8(in.readAll());
    in.close();
    QString after = setConfValue(before, QStringLiteral("RemoteBindAddress"), QString());
    after = setConfValue(after, QStringLiteral("RemoteAuxPort"), QString::number(port));
    if (after != before) {
        const QString kept = conf + QStringLiteral(".avant-dalu");
        if (!QFileInfo::exists(kept)) QFile::copy(conf, kept);
        QSaveFile out(conf);
        if (!out.open(QIODevice::WriteOnly) || out.write(after.toUtf8()) < 0 || !out.commit()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(conf), qPrintable(out.errorString()));
            return 1;
        }
        QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    std::printf("%s: RemoteBindAddress (every address), RemoteAuxPort = %d\n", qPrintable(conf), port);
    const QString restart = a.options.value(QStringLiteral("restart"),
                                            QStringLiteral("systemctl restart firebird3.0"));
    if (after == before || restart == QLatin1String("no")) return 0;
    QStringList words = QProcess::splitCommand(restart);
    const int code = QProcess::execute(words.takeFirst(), words);
    if (code != 0) std::fprintf(stderr, "restart of the server failed (%d)\n", code);
    return code == 0 ? 0 : 1;
}

int backupCommand(const QStringList& rest) {
    const Args a = parse(rest, {"label", "keep", "program-folder", "settings", "port", "scratch"});
    if (!a.ok || !a.positional.isEmpty() || !a.options.contains(QStringLiteral("label")))
        return usage();
    if (a.options.contains(QStringLiteral("settings")))
        AppSettings::useFile(a.options.value(QStringLiteral("settings")));
    const QString folder =
        a.options.value(QStringLiteral("program-folder"), QCoreApplication::applicationDirPath());
    const QString ini = ConfigFile::pathIn(folder);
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
    o.keep = a.options.value(QStringLiteral("keep"), QStringLiteral("0")).toInt(&ok);
    if (!ok || o.keep < 0) return usage();
    o.database = config.base;
    o.archiveFolder =
        NetworkPath::resolve(NetworkPath::of(config.ip, folder, QStringLiteral("ARCHIVE")), folder);
    o.scratchFolder = a.options.value(QStringLiteral("scratch"), QFileInfo(config.base).path());
    o.label = a.options.value(QStringLiteral("label"));
    o.password = AppSettings::archivePassword();
    QString why;
    if (!backup::validNamePart(o.label, &why)) {
        std::fprintf(stderr, "Échec : nom d'archive refusé : %s\n", qPrintable(why));
        return 2;
    }
    const unattended::Outcome out = unattended::backupAndVerify(o);
    unattended::record(o.archiveFolder, o.when, out);
    std::fprintf(out.ok ? stdout : stderr, "%s%s\n", out.ok ? "" : "Échec : ", qPrintable(out.text));
    return out.ok ? 0 : 1;
}

int restoreCommand(const QStringList& rest) {
    const Args a = parse(rest, {"server", "port", "settings"});
    if (!a.ok || a.positional.size() != 2) return usage();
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
    if (QFileInfo::exists(file)) {
        std::fprintf(stderr, "%s exists: an existing key is never overwritten\n", qPrintable(file));
        return 1;
    }
    const UpdateSignature::KeyPair key = UpdateSignature::generate();
    QSaveFile out(file);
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
    const QByteArray publicKey = UpdateSignature::publicKeyOf(secret);
    if (publicKey.isEmpty()) {
        std::fprintf(stderr, "%s: no secret key\n", qPrintable(rest[0]));
        return 1;
    }
    const QString program = rest[1];
    const QString version = ReadVerInfo(program).version;
    if (version.isEmpty()) {
        std::fprintf(stderr, "%s: no version block, not a program file\n", qPrintable(program));
        return 1;
    }
    if (!UpdateSignature::signFile(program, secret) ||
        !UpdateSignature::verifyFile(program, publicKey)) {
        std::fprintf(stderr, "%s: signing failed\n", qPrintable(program));
        return 1;
    }
    std::printf("%s signed (version %s): %s\n", qPrintable(program), qPrintable(version),
                qPrintable(UpdateSignature::signaturePath(program)));
    if (UpdateSignature::vendorPublicKey() != publicKey)
        std::printf("Note: this build of dalu_admin carries another public key; programs built "
                    "with it would refuse this signature.\n");
    return 0;
}

int verifyCommand(const QStringList& rest) {
    const Args a = parse(rest, {"key"});
    if (!a.ok || a.positional.size() != 1) return usage();
    const QByteArray key = a.options.contains(QStringLiteral("key"))
                               ? UpdateSignature::fromText(a.options.value(QStringLiteral("key")).toLatin1())
                               : UpdateSignature::vendorPublicKey();
    if (key.isEmpty()) {
        std::fprintf(stderr, "No public key (none given, none built in)\n");
        return 1;
    }
    const bool ok = UpdateSignature::verifyFile(a.positional[0], key);
    std::printf("%s: %s\n", qPrintable(a.positional[0]), ok ? "signature valid" : "signature INVALID");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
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
    if (command == QLatin1String("keygen")) return keygenCommand(rest);
    if (command == QLatin1String("sign")) return signCommand(rest);
    if (command == QLatin1String("verify")) return verifyCommand(rest);
    QStringList plain = rest;
    const bool fromInput = plain.removeAll(QStringLiteral("--stdin")) > 0;
    if (plain.isEmpty()) return usage();
    const QString server = plain.size() > 1 ? plain[1] : QStringLiteral("127.0.0.1");
    if (command == QLatin1String("align-password")) return alignPassword(server, plain[0], fromInput);
    if (command == QLatin1String("create-database")) return createDatabase(server, plain[0]);
    return usage();
}
