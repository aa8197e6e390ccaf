#pragma once
// The backup archives: ZIP files holding one Firebird backup member, written
// with AES-256 encryption under the archive password (7-Zip opens them with
// that password). Reading also takes the traditional ZIP encryption of the
// archives made before. Content flows through in chunks: neither side holds
// the backup in memory.

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

namespace dalu::archive {

class ArchiveError : public std::runtime_error {
public:
    enum class Kind { WrongPassword, Damaged, NoBackup, Write, Read, Exists };
    ArchiveError(Kind kind, const QString& text)
        : std::runtime_error(text.toStdString()), kind_(kind), text_(text) {}
    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }

private:
    Kind kind_;
    QString text_;
};

// What went through: the content's size and hash (BLAKE2b).
struct Digest {
    qint64 size = 0;
    QByteArray hash;
    bool operator==(const Digest&) const = default;
};

// Fills a buffer, returns the bytes given, 0 at the end; throws to stop.
using Reader = std::function<qsizetype(char* buffer, qsizetype capacity)>;
// Takes each chunk read; throws to stop.
using Consumer = std::function<void(const char* data, qsizetype size)>;

// Writes the new archive `path` with the one member `member`, its content
// pulled from `read`, deflated at `level` (1 fastest .. 9 smallest) and
// encrypted. The file appears under its name only once complete; on failure
// nothing is left and ArchiveError (or what `read` threw) is raised. An
// existing `path` is refused and left as it is.
Digest write(const QString& path, const QString& member, const QString& password,
             const Reader& read, int level = 1);

// Reads the backup member of `path` (the one entry whose name ends with
// ".nbk") and hands its content to `consume`; the encryption and the
// checksums are checked to the last byte. Throws ArchiveError.
Digest read(const QString& path, const QString& password, const Consumer& consume,
            QString* memberName = nullptr);

} // namespace dalu::archive
