/*
 * Proposes a folder and a file name for saving. remember() stores the folder of a saved file under
 * one settings key, folder() reads it back for the next proposal, and proposedPath() joins it with
 * the cleaned name.
 */
#include "platform/SaveFolder.h"

#include "platform/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dalu::SaveFolder {

namespace {
const QString kKey = QStringLiteral("DossierEnregistrement");
}

QString folder() {
    const QString last = AppSettings::value(kKey, {});
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs;
    return QDir::homePath();
}

void remember(const QString& savedFile) {
    const QString dir = QFileInfo(savedFile).absolutePath();
    if (!dir.isEmpty() && dir != AppSettings::value(kKey, {})) AppSettings::setValue(kKey, dir);
}

QString safeFileName(const QString& name, const QString& fallback) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out += (forbidden.contains(c) || c.category() == QChar::Other_Control) ? QChar('-') : c;
    // Inner runs of spaces shrink to one as well. For example, "Lot 3/4:  plan." becomes "Lot 3-4-
    // plan." here and loses its final dot below.
    out = out.simplified();
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1); // refused at the end of a name elsewhere
    // A name made only of dots has been emptied by the loop and takes the fallback.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return fallback;
    return out;
}

QString proposedPath(const QString& name, const QString& extension) {
    // The extension is added after the cleaning and must bring its own dot.
    return QDir(folder()).filePath(safeFileName(name) + extension);
}

} // namespace dalu::SaveFolder
