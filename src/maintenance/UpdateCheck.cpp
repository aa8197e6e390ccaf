/*
 * Works out where the program and its update copies lie, then reads their versions to find the one
 * that may be installed. forProgram() gathers the paths and settings once, and the path methods
 * derive the file names from them, an empty name standing for a place that cannot be asked.
 * check() collects the versions, leaves empty those it cannot get, and lets computeApply() choose.
 */
#include "maintenance/UpdateCheck.h"

#include "maintenance/UpdateHttp.h"
#include "maintenance/UpdateSignature.h"
#include "platform/AppSettings.h"
#include "platform/ExecutableName.h"
#include "platform/NetworkPath.h"
#include "platform/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dalu {

UpdateSetup UpdateSetup::forProgram(const QString& programFile, const QString& serverAddress) {
    UpdateSetup s;
    s.programFile = programFile;
    s.serverAddress = serverAddress;
    s.siteAddress = AppSettings::value(siteSetting(), QString()).trimmed();
    // A folder this user cannot write to would refuse the renames of a direct swap, so the swap
    // then goes through `swapCommand`.
    s.privilegedSwap = !QFileInfo(s.programFolder()).isWritable();
    s.swapCommand = AppSettings::value(QStringLiteral("UpdateSwapCommand"),
                                       QStringLiteral("pkexec \"{ADMIN}\" install-update \"{P}\""));
    // The placeholders are filled in after the setting is read, so a command from the settings may
    // use them as well as the default one.
    s.swapCommand.replace(QStringLiteral("{ADMIN}"), s.programFolder() + QStringLiteral("/dalu_admin"));
    s.swapCommand.replace(QStringLiteral("{P}"), s.programFolder());
    return s;
}

QString UpdateSetup::appName() const {
    return ExecutableName::expected();
}

QString UpdateSetup::programFolder() const {
    return QFileInfo(programFile).absolutePath();
}

QString UpdateSetup::localUpdatesFolder() const {
    return programFolder() + QStringLiteral("/Updates");
}

QString UpdateSetup::serverUpdatesFolder() const {
    const QString server = serverAddress.trimmed();
    // No address, or ".", makes this post its own server: the local and the server copy are then
    // the same file.
    if (server.isEmpty() || server == QLatin1String(".")) return localUpdatesFolder();
    QString folder = NetworkPath::resolve(
        NetworkPath::of(server, programFolder(), QStringLiteral("Updates")), programFolder());
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString UpdateSetup::localCopy() const {
    return localUpdatesFolder() + QLatin1Char('/') + appName();
}

QString UpdateSetup::serverCopy() const {
    const QString folder = serverUpdatesFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + appName();
}

QString UpdateSetup::newFile() const {
    return programFile + QStringLiteral(".new");
}

QString UpdateSetup::bakFile() const {
    return programFile + QStringLiteral(".bak");
}

namespace Update {

Versions check(const UpdateSetup& setup, const std::atomic<bool>* stop) {
    // A direct revert() needs this file, so no check may run between a swap and the moment the new
    // program is known to start.
    QFile::remove(setup.bakFile());
    Versions v;
    v.AppName = setup.appName();
    v.Application_Version = ReadVerInfo(setup.programFile).version;
    v.Updates_Version = ReadVerInfo(setup.localCopy()).version;
    const QString server = setup.serverCopy();
    if (!server.isEmpty()) v.Server_Version = ReadVerInfo(server).version;
    const QUrl url =
        UpdateHttp::siteUrl(setup.siteAddress, QStringLiteral("/LOGICIEL/Version.txt"));
    if (!url.isEmpty()) {
        const SiteEntry e = parseVersionFile(UpdateHttp::fetchText(url, stop), v.AppName);
        v.Site_Date = e.date;
        v.Site_Version = e.version;
    }
    v.computeApply();
    // Nothing can be verified without the vendor's key: nothing applies and
    // nothing is deleted; the window says why.
    if (UpdateSignature::vendorPublicKey().isEmpty()) {
        // Comes after computeApply() so that its choice is dropped; the versions read stay
        // available.
        v.Apply_Version.clear();
        v.disabled = QStringLiteral("Mises à jour désactivées : aucune clé de signature");
    }
    return v;
}

} // namespace Update
} // namespace dalu
