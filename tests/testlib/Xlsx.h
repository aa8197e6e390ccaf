#pragma once
// Workbooks written by another program (openpyxl) for the import tests:
// sheets by name, rows of cells given as JSON values (a number stays a
// number, a string a text even when it reads as a number, null an empty cell).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace dalu::test {

// `sheets`: [{"name": "Bordereau", "rows": [["Bloc", "Travaux"], ["A", 12.5]]}].
// `after`: more Python run on the workbook `wb` before it is saved. Returns
// the writer's complaint, empty when the file was written.
inline QString writeXlsx(const QString& path, const QJsonArray& sheets, const QString& after = {}) {
    const QString script = QStringLiteral(R"py(
import json, sys, openpyxl
wb = openpyxl.Workbook()
wb.remove(wb.active)
for sheet in json.loads(sys.argv[2]):
    ws = wb.create_sheet(sheet["name"])
    for r, row in enumerate(sheet["rows"], start=1):
        for c, v in enumerate(row, start=1):
            if v is not None:
                ws.cell(row=r, column=c, value=v)
)py") + after + QStringLiteral("\nwb.save(sys.argv[1])\n");
    QProcess p;
    // The system's interpreter: it has the Debian package openpyxl.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, path,
             QString::fromUtf8(QJsonDocument(sheets).toJson(QJsonDocument::Compact))});
    if (!p.waitForFinished(60000)) return QStringLiteral("python3 did not finish");
    if (p.exitCode() != 0) return QString::fromUtf8(p.readAllStandardError());
    return {};
}

// One sheet named `name` with `rows`.
inline QString writeXlsx(const QString& path, const QString& name, const QJsonArray& rows,
                         const QString& after = {}) {
    return writeXlsx(path, QJsonArray{QJsonObject{{"name", name}, {"rows", rows}}}, after);
}

} // namespace dalu::test
