#pragma once
// Whole-file reads and writes for the suites that check files byte for byte.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace dalu::test {

inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False when the file cannot be written.
inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace dalu::test
