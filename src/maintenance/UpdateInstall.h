#pragma once
// The replacement of the running program by the applicable copy. Nothing
// unsigned is ever installed or relayed, and the post always keeps a
// working program:
// - a download goes to a temporary name in Updates, is verified (the
//   vendor's signature, a version above the running one), and only then
//   takes the name of the update copy; a file that fails is deleted;
// - the copy written beside the program ("<program>.new") is checked again
//   (size and signature) just before the swap;
// - the swap renames the program to ".bak" and ".new" to the program,
//   putting the former back when the second rename fails; revert() puts it
//   back when the new program does not start.
// Copies (the relays to the other Updates folder included) are written under
// a temporary name and renamed, so no post ever reads half a file.
// Where the program folder is root's (the package), the verified copy waits
// in Updates and the swap is the set-up tool's, as root, which verifies it
// again itself (installVerifiedCopy()). Without the vendor's key nothing is
// installed and nothing deleted.

#include "maintenance/UpdateCheck.h"

#include <QString>
#include <atomic>
#include <functional>

namespace dalu {

class SingleInstance;

class UpdateInstaller {
public:
    struct Progress {
        std::function<void(qint64 bytes)> total;   // bytes the whole replacement moves
        std::function<void(qint64 bytes)> advance; // bytes moved so far
    };

    explicit UpdateInstaller(UpdateSetup setup);

    // Worker thread. Gets the applicable copy of `v` (from the local copy,
    // the server's or the site) verified into "<program>.new", relaying it
    // where the rules say. False when there is nothing to install or any step
    // failed; nothing of the program is then touched.
    bool prepare(const Update::Versions& v, const std::atomic<bool>* stop = nullptr,
                 Progress progress = {});

    // Checks "<program>.new" against what prepare() verified, then swaps it
    // in. False (the program untouched, ".new" removed) when it does not
    // match or a rename fails. With a privileged swap, runs the set-up
    // tool's; what it said is kept in lastError().
    bool swap();
    // After a swap whose new program did not start: the former program
    // back in its place.
    bool revert();
    QString lastError() const { return error_; }

    // The bytes of the verified program prepare() got ready (0 before).
    qint64 preparedSize() const { return size_; }

private:
    bool verifiedSource(const QString& file, const Update::Versions& v) const;
    bool download(const QString& finalFile, const Update::Versions& v,
                  const std::atomic<bool>* stop, const Progress& progress, qint64& done);

    bool runPrivileged(const QString& extra);

    UpdateSetup setup_;
    QByteArray signature_; // of the prepared program
    qint64 size_ = 0;
    QString error_;
};

namespace Update {
// Copies `from` to `to` (and "<from>.sig" to "<to>.sig") through temporary
// names in the target folder, in blocks of 64 KiB, calling `advance` with
// the bytes written after each block. The target folder must exist (a
// server's share that is not mounted is never created here).
// False, leaving no partial file, on any failure or when `stop` is set.
bool copyWithSignature(const QString& from, const QString& to, const std::atomic<bool>* stop,
                       const std::function<void(qint64)>& advance);
// rename(2): replaces `to` at once.
bool replaceFile(const QString& from, const QString& to);
// Starts the new program (normal window, this program's working folder)
// once `lock`, this program's single-instance lock, is released, so that
// the new one may take it; takes the lock back when it does not start.
// True once the new program runs.
bool startNewProgram(const QString& program, SingleInstance* lock);

// The set-up tool's swap, as root ("dalu_admin install-update"): the copy in
// "<program folder>/Updates" read once into this process, verified there
// with the built-in key (never trusting the program that asked), written to
// a root-only temporary file beside the program, its version checked above
// the installed one's, then swapped in ("<program>.bak" kept). False, with
// why in French and the program untouched, on any failure.
bool installVerifiedCopy(const QString& programFile, QString* why);
// "<program>.bak" back in its place.
bool revertToBackup(const QString& programFile, QString* why);
} // namespace Update

} // namespace dalu
