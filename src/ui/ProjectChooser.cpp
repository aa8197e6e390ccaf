/*
 * Reads the projects as number and text pairs and fills a combo with them; a DbError stops at
 * make(), which reports it and still returns the combo.
 */
#include "ui/ProjectChooser.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "ui/LookupCombo.h"

namespace dalu::projectChooser {

RowSet choices(const QSqlDatabase& db) {
    // Joining a null with || gives null, so COALESCE lets a project without a name show as "12 -
    // ".
    return RowSet::fetch(
        db, QStringLiteral("SELECT NUM_PROJET, CAST(NUM_PROJET AS VARCHAR(12)) || ' - ' || "
                           "COALESCE(PROJET, '') AS TEXTE FROM PROJET ORDER BY NUM_PROJET"));
}

LookupCombo* make(const QSqlDatabase& db, QWidget* parent) {
    auto* combo = new LookupCombo(parent);
    combo->setObjectName(QStringLiteral("NUM_PROJET"));
    try {
        combo->setRows(choices(db), QStringLiteral("NUM_PROJET"), QStringLiteral("TEXTE"));
    } catch (const DbError& e) {
        reportError(e.text());
    }
    return combo;
}

} // namespace dalu::projectChooser
