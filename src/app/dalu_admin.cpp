// Set-up tool used by the run and test scripts: aligns the database server's
// administrator password with this post's setting and creates empty
// databases. Passwords are read from files, never from the command line.

#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>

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

int alignPassword(const QString& server, const QString& scratch) {
    const QString wanted = AppSettings::dbaPassword();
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

int usage() {
    std::fprintf(stderr, "usage: dalu_admin align-password SCRATCH_FOLDER [SERVER]\n"
                         "       dalu_admin create-database PATH [SERVER]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return usage();
    const QString server = args.size() > 3 ? args[3] : QStringLiteral("127.0.0.1");
    if (args[1] == QLatin1String("align-password")) return alignPassword(server, args[2]);
    if (args[1] == QLatin1String("create-database")) return createDatabase(server, args[2]);
    return usage();
}
