/*
 * Puts a signed, newer program in the place of the running one, in two stages. prepare() picks the
 * source, downloads it if needed, verifies it, writes it beside the program or into Updates, and
 * remembers its size and signature. A direct swap() checks the new file against these and moves
 * the files by rename, with revert() as the way back. When the swap is privileged, both run an
 * outside command instead; installVerifiedCopy() and revertToBackup() do the same work from the
 * program's path alone, without any state from prepare().
 */
#include "maintenance/UpdateInstall.h"

#include "maintenance/UpdateHttp.h"
#include "maintenance/UpdateSignature.h"
#include "platform/RunAndWait.h"
#include "platform/SingleInstance.h"
#include "platform/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>
#include <stdexcept>

namespace dalu {

namespace Update {

// rename(2) does not cross file systems, which is why the temporary files here are made in their
// target's own folder.
bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The lock must be free before the start, or the new program would find it taken; after a failed
// start this program tries to take it back and goes on.
bool startNewProgram(const QString& program, SingleInstance* lock) {
    if (lock) lock->release();
    if (QProcess::startDetached(program, {}, QDir::currentPath())) return true;
    if (lock) lock->acquire();
    return false;
}

namespace {

constexpr qint64 kBlock = 65536;

// Unique to this copy: several posts may relay into the same share at once.
QString temporaryBeside(const QString& target) {
    // The name is hidden and carries a random number in base 36, such as ".DALU_TP.1k9x.part" for
    // "DALU_TP".
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
           QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral(".part");
}

bool copyBlocks(const QString& from, const QString& to, const std::atomic<bool>* stop,
                const std::function<void(qint64)>& advance) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block;
    while (!in.atEnd()) {
        if (stop && stop->load()) return false;
        block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) return false;
        if (out.write(block) != block.size()) return false;
        if (advance) advance(block.size());
    }
    // The sizes are compared to catch a copy that came out shorter or longer than the source now
    // is.
    return in.error() == QFileDevice::NoError && out.flush() && out.size() == in.size();
}

} // namespace

bool copyWithSignature(const QString& from, const QString& to, const std::atomic<bool>* stop,
                       const std::function<void(qint64)>& advance) {
    // When the server's Updates folder is also this post's own, source and target can be one file,
    // and there is nothing to move.
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath()) return true;
    const QString part = temporaryBeside(to);
    const QString partSig = temporaryBeside(UpdateSignature::signaturePath(to));
    // Both files are written whole before either takes its final name, so a stop or a full disk
    // during the copying leaves the former pair as it was.
    const bool ok = copyBlocks(from, part, stop, advance) &&
                    copyBlocks(UpdateSignature::signaturePath(from), partSig, stop, {}) &&
                    replaceFile(partSig, UpdateSignature::signaturePath(to)) &&
                    replaceFile(part, to);
    QFile::remove(part);
    QFile::remove(partSig);
    return ok;
}

// The order matters: verify the bytes in memory, write those same bytes, read the version from the
// written file, and only then move the program. A failure before the first rename leaves the
// program where it is.
bool installVerifiedCopy(const QString& programFile, QString* why) {
    const auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    const QByteArray key = UpdateSignature::vendorPublicKey();
    if (key.isEmpty()) return fail(QStringLiteral("Mises à jour désactivées : aucune clé de signature"));
    const QFileInfo program(programFile);
    const QString copy = program.absolutePath() + QStringLiteral("/Updates/") + program.fileName();
    QFile in(copy);
    QFile sigIn(UpdateSignature::signaturePath(copy));
    if (!in.open(QIODevice::ReadOnly) || !sigIn.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 (et sa signature) illisible").arg(copy));
    // Read once: what is verified is what is written.
    const QByteArray bytes = in.readAll();
    const QByteArray signature = UpdateSignature::fromText(sigIn.read(1024));
    if (bytes.isEmpty() || !UpdateSignature::verify(bytes, signature, key))
        return fail(QStringLiteral("%1 : signature invalide, rien n'est remplacé").arg(copy));
    const QString fresh = temporaryBeside(programFile);
    {
        QFile out(fresh);
        // NewOnly refuses a name that exists, so the file is this call's own; it is closed to
        // other users before a single byte goes in.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            out.write(bytes) != bytes.size() || !out.flush()) {
            QFile::remove(fresh);
            return fail(QStringLiteral("%1 : %2").arg(fresh, out.errorString()));
        }
    }
    const QString version = ReadVerInfo(fresh).version;
    const QString running = ReadVerInfo(programFile).version;
    // An equal version gives 0 and is refused like an older one, so installing the same copy twice
    // fails the second time.
    if (compareVersions(version, running) <= 0) {
        QFile::remove(fresh);
        return fail(QStringLiteral("%1 : version %2, pas plus récente que %3").arg(copy, version, running));
    }
    QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                     QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString bak = programFile + QStringLiteral(".bak");
    QFile::remove(bak);
    // The result of remove() is not used, so the name is tested again before the program is moved.
    if (QFileInfo::exists(bak) || !replaceFile(programFile, bak)) {
        QFile::remove(fresh);
        return fail(QStringLiteral("%1 ne peut pas être mis de côté").arg(programFile));
    }
    if (!replaceFile(fresh, programFile)) {
        // The program's name is vacant between the two renames; this fills it again with the
        // former file.
        replaceFile(bak, programFile);
        QFile::remove(fresh);
        return fail(QStringLiteral("%1 ne peut pas être remplacé").arg(programFile));
    }
    return true;
}

// The rename uses up the ".bak": the new program is overwritten, and a second call finds nothing
// to put back.
bool revertToBackup(const QString& programFile, QString* why) {
    const QString bak = programFile + QStringLiteral(".bak");
    if (QFileInfo::exists(bak) && replaceFile(bak, programFile)) return true;
    if (why) *why = QStringLiteral("%1 ne peut pas être remis en place").arg(bak);
    return false;
}

} // namespace Update

UpdateInstaller::UpdateInstaller(UpdateSetup setup) : setup_(std::move(setup)) {}

// The comparison uses the version that check() read, not a fresh look at the program file, so `v`
// must come from a check of this same program.
bool UpdateInstaller::verifiedSource(const QString& file, const Update::Versions& v) const {
    // Signed by the vendor, and newer than what runs: an old signed file
    // served again never takes a newer one's place.
    return UpdateSignature::verifyFile(file) &&
           Update::compareVersions(ReadVerInfo(file).version, v.Application_Version) > 0;
}

// `done` is the byte count prepare() shares with its later copies; it grows by the size of the
// program received, so the progress continues from there.
bool UpdateInstaller::download(const QString& finalFile, const Update::Versions& v,
                               const std::atomic<bool>* stop, const Progress& progress,
                               qint64& done) {
    const QString folder = QFileInfo(finalFile).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    // A fixed name, so what an interrupted download left is truncated by the next one instead of
    // piling up.
    const QString part =
        folder + QStringLiteral("/.") + setup_.appName() + QStringLiteral(".download");
    const QString partSig = UpdateSignature::signaturePath(part);
    const auto cleanUp = [&] {
        QFile::remove(part);
        QFile::remove(partSig);
    };
    const QUrl programUrl =
        UpdateHttp::siteUrl(setup_.siteAddress, QStringLiteral("/LOGICIEL/") + setup_.appName());
    const QUrl sigUrl = UpdateHttp::siteUrl(setup_.siteAddress,
                                            QStringLiteral("/LOGICIEL/") +
                                                UpdateSignature::signaturePath(setup_.appName()));
    bool ok = false;
    {
        QFile out(part);
        QFile sigOut(partSig);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            sigOut.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            UpdateHttp::Options o;
            o.stop = stop;
            const qint64 before = done;
            o.progress = [&](qint64 got, qint64 total) {
                if (total > 0 && progress.total) progress.total(before + total);
                if (progress.advance) progress.advance(before + got);
            };
            UpdateHttp::Options so;
            so.stop = stop;
            so.maxBytes = 4096;
            // The signature is asked for only once the whole program has arrived; one longer than
            // 4096 bytes fails the download.
            ok = UpdateHttp::get(programUrl, out, o) && out.flush() && out.size() > 0 &&
                 UpdateHttp::get(sigUrl, sigOut, so) && sigOut.flush();
            done = before + out.size();
        }
    }
    if (!ok || !verifiedSource(part, v)) {
        cleanUp();
        return false;
    }
    if (!Update::replaceFile(partSig, UpdateSignature::signaturePath(finalFile)) ||
        !Update::replaceFile(part, finalFile)) {
        cleanUp();
        return false;
    }
    return true;
}

bool UpdateInstaller::prepare(const Update::Versions& v, const std::atomic<bool>* stop,
                              Progress progress) {
    // Forgets an earlier preparation first: while `size_` is 0 swap() refuses, so a failed
    // prepare() cannot be followed by a swap.
    signature_.clear();
    size_ = 0;
    error_.clear();
    // Without the key nothing verifies: nothing is used, and nothing deleted.
    if (UpdateSignature::vendorPublicKey().isEmpty()) return false;
    const Update::Plan plan = Update::choose(v, Update::isClientPost(setup_.serverAddress));
    const QString local = setup_.localCopy();
    const QString server = setup_.serverCopy();
    qint64 done = 0;
    const auto advance = [&](qint64 n) {
        done += n;
        if (progress.advance) progress.advance(done);
    };

    QString source;
    switch (plan.source) {
    case Update::Source::None:
        return false;
    case Update::Source::Updates:
        source = local;
        break;
    case Update::Source::Server:
        if (server.isEmpty()) return false;
        source = server;
        break;
    case Update::Source::Site:
        if (!download(local, v, stop, progress, done)) return false;
        // The verified download is now this post's update copy, so it serves as the source and
        // needs no relay to itself.
        source = local;
        break;
    }

    // Nothing that fails the vendor's signature is used or passed on; a bad
    // copy of this post's own is removed so that it stops hiding good ones.
    if (!verifiedSource(source, v)) {
        if (source == local) {
            QFile::remove(local);
            QFile::remove(UpdateSignature::signaturePath(local));
        }
        return false;
    }
    const qint64 size = QFileInfo(source).size();
    QFile sigFile(UpdateSignature::signaturePath(source));
    if (!sigFile.open(QIODevice::ReadOnly)) return false;
    const QByteArray signature = UpdateSignature::fromText(sigFile.read(1024));

    QStringList relays;
    if (plan.relayToServer && !server.isEmpty()) relays << server;
    // The privileged swap takes its copy from the local Updates, so it is relayed there even when
    // the plan does not ask for it. mkpath() comes last, to create the folder only when it is
    // needed.
    if ((plan.relayToLocal || setup_.privilegedSwap) && source != local &&
        QDir().mkpath(setup_.localUpdatesFolder()))
        relays << local;
    if (setup_.privilegedSwap) {
        // The copy waits in Updates; the set-up tool takes it from there.
        if (progress.total) progress.total(done + size * relays.size());
        for (const QString& target : relays)
            if (!Update::copyWithSignature(source, target, stop, advance) && target == local)
                return false;
        signature_ = signature;
        size_ = size;
        return true;
    }
    // One copy beside the program plus one for each relay: a 40 MB download relayed to the server
    // counts 40 + 40 x 2 = 120 MB.
    if (progress.total) progress.total(done + size * (1 + relays.size()));

    const QString fresh = setup_.newFile();
    QFile::remove(fresh);
    if (!Update::copyWithSignature(source, fresh, stop, advance)) return false;
    // swap() checks against `signature_` in memory, so the signature file beside ".new" has no
    // further use.
    QFile::remove(UpdateSignature::signaturePath(fresh));
    // The new program runs like the one it replaces.
    QFile::setPermissions(fresh, QFileInfo(setup_.programFile).permissions());
    // Another post's copy is a convenience: its failure stops nothing here.
    for (const QString& target : relays)
        Update::copyWithSignature(source, target, stop, advance);

    signature_ = signature;
    size_ = size;
    return true;
}

// Success is exit code 0 alone; otherwise `error_` keeps the command's output, or the exception's
// text. `extra` must bring its own leading space.
bool UpdateInstaller::runPrivileged(const QString& extra) {
    QString output;
    try {
        if (RunAndWaitChecked(setup_.swapCommand + extra, {}, &output) == 0) return true;
    } catch (const std::runtime_error& e) {
        output = QString::fromLocal8Bit(e.what());
    }
    error_ = output.trimmed();
    return false;
}

bool UpdateInstaller::swap() {
    if (setup_.privilegedSwap) return size_ > 0 && runPrivileged({});
    const QString fresh = setup_.newFile();
    const QString program = setup_.programFile;
    const QString bak = setup_.bakFile();
    bool matches = false;
    {
        QFile f(fresh);
        if (size_ > 0 && f.open(QIODevice::ReadOnly) && f.size() == size_) {
            // The mapping lives no longer than `f`, so the verification has to end inside this
            // block. The size is compared first, which spares verifying a file cut short.
            const uchar* map = f.map(0, f.size());
            matches = map && UpdateSignature::verify(
                                 QByteArrayView(reinterpret_cast<const char*>(map), f.size()),
                                 signature_, UpdateSignature::vendorPublicKey());
        }
    }
    if (!matches) {
        QFile::remove(fresh);
        return false;
    }
    QFile::remove(bak);
    if (QFileInfo::exists(bak) || !Update::replaceFile(program, bak)) {
        QFile::remove(fresh);
        return false;
    }
    if (!Update::replaceFile(fresh, program)) {
        Update::replaceFile(bak, program);
        QFile::remove(fresh);
        return false;
    }
    return true;
}

// Needs no prepared state: the direct way only wants the ".bak" that swap() left and that the next
// check() deletes.
bool UpdateInstaller::revert() {
    if (setup_.privilegedSwap) return runPrivileged(QStringLiteral(" --revert"));
    const QString program = setup_.programFile;
    const QString bak = setup_.bakFile();
    if (!QFileInfo::exists(bak)) return false;
    return Update::replaceFile(bak, program);
}

} // namespace dalu
