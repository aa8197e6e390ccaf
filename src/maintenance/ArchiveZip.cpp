/*
 * Streams one backup member into a new encrypted ZIP or out of an existing one, handing back the
 * size and hash of the plain content either way so that a caller can compare the two passes.
 * Writing is driven by libzip: write() only describes the member, and closing the archive makes
 * libzip call feed(), which pulls chunks from the caller's reader. Reading is a plain loop that
 * pushes chunks to the consumer. libzip's error codes become ArchiveError, while what the caller's
 * own functions throw passes through unchanged.
 */
#include "maintenance/ArchiveZip.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <sodium.h>
#include <vector>
#include <zip.h>

namespace dalu::archive {

namespace {

// Upper limit for one transfer in both directions: if libzip asks feed() for 1 MiB, it gets at
// most 262,144 bytes and asks again.
constexpr qsizetype kChunk = 256 * 1024;

// BLAKE2b of the content as it goes through (several times faster than
// SHA-256: the backup's path must cost little beside the server's work).
class Hash {
public:
    Hash() {
        // sodium_init() returns 0 the first time, 1 when already done and -1 on failure. The
        // function-local static makes the call happen once, even with several threads.
        static const bool ready = sodium_init() >= 0; // picks the fastest implementation, once
        Q_UNUSED(ready);
        // No key is given, so this is a plain content hash; add() calls may cut the content
        // anywhere without changing the result.
        crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES);
    }
    void add(const char* data, qsizetype size) {
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(data),
                                  static_cast<unsigned long long>(size));
    }
    // Finalising ends the state: call it once, after the last add().
    QByteArray result() {
        QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
        crypto_generichash_final(&state_, reinterpret_cast<unsigned char*>(out.data()),
                                 size_t(out.size()));
        return out;
    }

private:
    crypto_generichash_state state_;
};

// The string from zip_error_strerror() belongs to the error object, so it is copied here, before
// the caller releases that object.
QString zipText(zip_error_t* e) {
    return QString::fromLocal8Bit(zip_error_strerror(e));
}

// Sorts libzip's codes into the kinds a caller can act on: password, damage, or any other read
// trouble. It always throws and does not release `e`; a caller that built the error itself must
// catch, release it and rethrow.
[[noreturn]] void raiseRead(const QString& path, zip_error_t* e) {
    const int code = zip_error_code_zip(e);
    const QString name = QFileInfo(path).fileName();
    switch (code) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        throw ArchiveError(ArchiveError::Kind::WrongPassword,
                           QStringLiteral("Mot de passe de l'archive incorrect : %1").arg(name));
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_EOF:
        throw ArchiveError(ArchiveError::Kind::Damaged,
                           QStringLiteral("Archive endommagée : %1 (%2)").arg(name, zipText(e)));
    default:
        throw ArchiveError(ArchiveError::Kind::Read,
                           QStringLiteral("Lecture de l'archive impossible : %1 (%2)")
                               .arg(name, zipText(e)));
    }
}

// The member's content comes from the caller's reader, as libzip asks.
struct Feed {
    const Reader* read;
    Hash hash;
    qint64 size = 0;
    zip_error_t error;
    std::exception_ptr thrown;
    time_t mtime;
};

// libzip's callback for the member, with `state` pointing at the Feed in write(). A read returns
// the bytes given, 0 at the end of the content and -1 on failure, the reason then being fetched
// through ZIP_SOURCE_ERROR.
zip_int64_t feed(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* f = static_cast<Feed*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_READ:
        try {
            // A short read is allowed, so capping the request loses nothing; only 0 ends the
            // member.
            const qsizetype n = (*f->read)(static_cast<char*>(data), qsizetype(qMin<zip_uint64_t>(len, kChunk)));
            if (n < 0) {
                zip_error_set(&f->error, ZIP_ER_READ, EIO);
                return -1;
            }
            // Hashed before compression and encryption, so the digest is that of the plain backup
            // and can be compared with the one read() computes.
            f->hash.add(static_cast<const char*>(data), n);
            f->size += n;
            return n;
        } catch (...) {
            // An exception must not cross libzip's C code. It is parked here, libzip sees an
            // ordinary read error, and write() rethrows it once the archive is discarded.
            f->thrown = std::current_exception();
            zip_error_set(&f->error, ZIP_ER_READ, EIO);
            return -1;
        }
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Only the time is marked valid: the size is not known before the reader has reached its
        // end.
        st->mtime = f->mtime;
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        // Seeking is not announced, because the reader can be run through only once. The -1 closes
        // the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

Digest write(const QString& path, const QString& member, const QString& password,
             const Reader& read, int level) {
    const QString name = QFileInfo(path).fileName();
    // Gives this case its own kind and message. ZIP_EXCL below still refuses a file that appears
    // between this check and the opening.
    if (QFileInfo::exists(path))
        throw ArchiveError(ArchiveError::Kind::Exists,
                           QStringLiteral("L'archive %1 existe déjà.").arg(name));
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za) {
        // Without an archive object there is only a bare code, so an error object is built just to
        // obtain its text.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString text = zipText(&e);
        zip_error_fini(&e);
        throw ArchiveError(ArchiveError::Kind::Write,
                           QStringLiteral("Création de l'archive impossible : %1 (%2)").arg(name, text));
    }
    // libzip keeps the address of this local until the archive is closed or discarded; both happen
    // before write() returns.
    Feed f;
    f.read = &read;
    f.mtime = time_t(QDateTime::currentSecsSinceEpoch());
    zip_error_init(&f.error);
    QString failure;
    zip_source_t* src = zip_source_function(za, feed, &f);
    const QByteArray memberName = member.toUtf8();
    const QByteArray secret = password.toUtf8();
    zip_int64_t index = src ? zip_file_add(za, memberName.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        // The source belongs to the archive only after zip_file_add() succeeds; before that it
        // must be freed here.
        if (src) zip_source_free(src);
        failure = zipText(zip_get_error(za));
    } else if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE,
                                        zip_uint32_t(qBound(1, level, 9))) < 0 ||
               zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256,
                                       secret.constData()) < 0) {
        failure = zipText(zip_get_error(za));
    } else if (zip_close(za) < 0) {
        // zip_close() is where the content is pulled, compressed and encrypted, so reader failures
        // surface here. A failed close leaves the archive open, and it still has to be discarded.
        failure = zipText(zip_get_error(za));
    } else {
        // A successful close has freed the archive; null keeps the discard below away from it.
        za = nullptr;
    }
    if (za) zip_discard(za); // leaves nothing behind: libzip wrote to a temporary file
    zip_error_fini(&f.error);
    // Comes before the failure text: when the reader threw, libzip's read error is only the
    // consequence.
    if (f.thrown) std::rethrow_exception(f.thrown);
    if (!failure.isEmpty())
        throw ArchiveError(ArchiveError::Kind::Write,
                           QStringLiteral("Écriture de l'archive impossible : %1 (%2)").arg(name, failure));
    return {f.size, f.hash.result()};
}

Digest read(const QString& path, const QString& password, const Consumer& consume,
            QString* memberName) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        try {
            raiseRead(path, &e);
        } catch (...) {
            zip_error_fini(&e);
            throw;
        }
    }
    struct Closer {
        zip_t* za;
        // Discard rather than close, since nothing was changed.
        ~Closer() { zip_discard(za); }
    } closer{za};

    zip_int64_t index = -1;
    const zip_int64_t entries = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* n = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // The first matching entry is taken, in the archive's own order, and the case of the
        // extension does not matter.
        if (n && QString::fromUtf8(n).endsWith(QLatin1String(".nbk"), Qt::CaseInsensitive)) {
            index = i;
            if (memberName) *memberName = QString::fromUtf8(n);
            break;
        }
    }
    if (index < 0)
        throw ArchiveError(ArchiveError::Kind::NoBackup,
                           QStringLiteral("L'archive %1 ne contient aucune sauvegarde (.nbk).")
                               .arg(QFileInfo(path).fileName()));

    const QByteArray secret = password.toUtf8();
    zip_file_t* zf = zip_fopen_index_encrypted(za, zip_uint64_t(index), 0, secret.constData());
    if (!zf) raiseRead(path, zip_get_error(za));
    // Declared after `closer`, so it is destroyed first: the member is closed before its archive,
    // also when `consume` throws.
    struct FileCloser {
        zip_file_t* zf;
        ~FileCloser() {
            if (zf) zip_fclose(zf);
        }
    } fileCloser{zf};

    Hash hash;
    qint64 size = 0;
    std::vector<char> buffer(static_cast<size_t>(kChunk));
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) raiseRead(path, zip_file_get_error(zf));
        if (n == 0) break;
        hash.add(buffer.data(), qsizetype(n));
        size += n;
        // The consumer gets the bytes before the final checks have run, so what it received counts
        // only once read() returns normally.
        consume(buffer.data(), qsizetype(n));
    }
    // The end of the member is where the checksums are compared.
    const int closed = zip_fclose(zf);
    // zip_fclose() releases the handle even when it reports an error; null prevents a second
    // close.
    fileCloser.zf = nullptr;
    if (closed != 0) {
        zip_error_t e;
        zip_error_init_with_code(&e, closed);
        try {
            raiseRead(path, &e);
        } catch (...) {
            zip_error_fini(&e);
            throw;
        }
    }
    return {size, hash.result()};
}

} // namespace dalu::archive
