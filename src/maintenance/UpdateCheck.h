#pragma once
// One version check: the versions of the running program, of this post's
// update copy, of the server post's copy and of the vendor's site.

#include "maintenance/UpdateVersion.h"

#include <QString>
#include <atomic>

namespace dalu {

// What a check and a replacement work from.
struct UpdateSetup {
    QString programFile;   // the running program
    QString serverAddress; // the server post's address (SERVEUR_DALU_FB)
    QString siteAddress;   // the vendor's web server; empty: the site is not asked
    // The program folder belongs to root (as the package installs it): the
    // swap is the set-up tool's, run as root by `swapCommand` (setting
    // "UpdateSwapCommand"; {ADMIN} the tool beside the program, {P} the
    // program folder), which verifies the copy in Updates again itself.
    bool privilegedSwap = false;
    QString swapCommand;

    // The setting that names the vendor's web server (no default).
    static QString siteSetting() { return QStringLiteral("UpdateSiteAddress"); }
    // For the running program: the server address given, the site from the
    // settings, the privileged swap when the program folder is not this
    // user's to write.
    static UpdateSetup forProgram(const QString& programFile, const QString& serverAddress);

    // The name of the program file and of its copies ("DALU_TP").
    QString appName() const;
    QString programFolder() const;
    // "<program folder>/Updates".
    QString localUpdatesFolder() const;
    // The server post's "Updates" as this post reaches it through the share;
    // empty when it cannot be reached.
    QString serverUpdatesFolder() const;
    QString localCopy() const;  // "<local Updates>/DALU_TP"
    QString serverCopy() const; // "<server Updates>/DALU_TP", empty when unreachable
    QString newFile() const;    // "<program>.new"
    QString bakFile() const;    // "<program>.bak"
};

namespace Update {

// Runs a check: deletes the program's ".bak" left by the previous
// replacement, then reads the four versions (a file that cannot be read, a
// site that does not answer or has no entry for this program leave theirs
// empty) and computes the applicable one. Runs on a worker thread; `stop`
// gives the site's request up.
Versions check(const UpdateSetup& setup, const std::atomic<bool>* stop = nullptr);

} // namespace Update
} // namespace dalu
