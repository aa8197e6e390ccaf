/*
 * Translates between the network form of a folder and the path by which this machine opens it.
 * of() builds the network form; resolve() takes one apart and asks isThisMachine() whether to
 * start from the local program folder or from the mount root. Neither checks that the resulting
 * folder exists.
 */
#include "platform/NetworkPath.h"

#include "platform/AppSettings.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace dalu::NetworkPath {

bool isThisMachine(const QString& server) {
    const QString s = server.trimmed();
    // An empty server name also counts as this machine.
    if (s.isEmpty() || s.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        s.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0)
        return true;
    // Text that is not an IP address gives a null address here; another host's name is not looked
    // up.
    const QHostAddress address(s);
    if (address.isNull()) return false;
    if (address.isLoopback()) return true;
    // The tolerant comparison lets an IPv4 address match its IPv6-mapped form, such as
    // ::ffff:192.168.1.10.
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own.isEqual(address, QHostAddress::TolerantConversion)) return true;
    return false;
}

namespace {
QString folderName(const QString& programFolder) {
    return QDir(QDir::cleanPath(programFolder)).dirName();
}
} // namespace

QString of(const QString& server, const QString& programFolder, const QString& sub) {
    QString path = QStringLiteral("//") + server.trimmed() + QLatin1Char('/') +
                   folderName(programFolder) + QLatin1Char('/');
    if (!sub.isEmpty()) path += sub + QLatin1Char('/');
    return path;
}

QString resolve(const QString& networkPath, const QString& programFolder) {
    QString p = networkPath.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(QLatin1String("//"))) return {};
    const QStringList parts = p.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return {};
    for (const QString& part : parts)
        if (part == QLatin1String("..") || part == QLatin1String(".")) return {};
    const QString server = parts[0];
    const QString share = parts[1];
    const QString rest = parts.mid(2).join(QLatin1Char('/'));
    QString root;
    if (isThisMachine(server)) {
        root = QDir::cleanPath(programFolder);
    } else {
        // The setting replaces the whole default, share name included, so a configured root must
        // already point at the mounted share itself.
        root = QDir::cleanPath(AppSettings::value(QStringLiteral("ShareMountRoot"),
                                                  QStringLiteral("/mnt/") + share));
    }
    QString out = root + QLatin1Char('/');
    if (!rest.isEmpty()) out += rest + QLatin1Char('/');
    return out;
}

} // namespace dalu::NetworkPath
