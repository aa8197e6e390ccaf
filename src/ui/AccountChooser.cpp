/*
 * Fills a combo with the shared account rows and refills it on comptesChanged, comparing the names
 * first so that a reload with equal names leaves it untouched.
 */
#include "ui/AccountChooser.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "ui/LookupCombo.h"

namespace dalu::accountChooser {

namespace {
// Without a COMPTE1 column c is negative, the loop does not start and the list is empty.
QStringList names(const RowSet& rows) {
    QStringList out;
    const int c = rows.column(QStringLiteral("COMPTE1"));
    for (int r = 0; c >= 0 && r < rows.rowCount(); ++r)
        out << rows.value(r, c).toString();
    return out;
}
} // namespace

void offer(LookupCombo* combo, const RowSet& comptes) {
    // Order counts in this comparison. An empty list goes on to setRows(), since a new combo has
    // no names either and would otherwise compare equal and stay without its columns.
    if (names(combo->rows()) == names(comptes) && !comptes.isEmpty()) return;
    combo->setRows(comptes, QStringLiteral("COMPTE1"), QStringLiteral("COMPTE1"));
}

LookupCombo* make(Data1& data, QWidget* parent) {
    auto* combo = new LookupCombo(parent);
    combo->setObjectName(QStringLiteral("COMPTE1"));
    // No columns means the list has not been opened yet. If opening fails, the error is reported
    // and the combo is still returned; a later comptesChanged fills it.
    if (data.COMPTES().columnCount() == 0) {
        try {
            data.openCOMPTES();
        } catch (const DbError& e) {
            reportError(e.text());
        }
    }
    offer(combo, data.COMPTES());
    // With combo as context object Qt drops the connection when the combo dies, so the captured
    // pointer is not used afterwards.
    QObject::connect(&data, &Data1::comptesChanged, combo,
                     [combo, &data] { offer(combo, data.COMPTES()); });
    return combo;
}

} // namespace dalu::accountChooser
