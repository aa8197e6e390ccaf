#pragma once
// The program's version block: a short text compiled into the executable
// (a marker, then "key=value" lines, then a NUL) that can be read back from any
// copy of the file, running or not.

#include <QByteArray>
#include <QString>

namespace dalu {

struct VerInfo {
    QString version;     // ProductVersion, else FileVersion
    QString description; // the text under "MAJ": the release date, day/month/year
};

// Reads the version block of `fileName`. A file without one (or that cannot be
// read) gives empty texts.
VerInfo ReadVerInfo(const QString& fileName);

// The block of the running program, without reading any file.
VerInfo ownVersionInfo();

// The text that opens a version block.
QByteArray versionBlockMarker();

} // namespace dalu
