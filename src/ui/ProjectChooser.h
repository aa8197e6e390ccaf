#pragma once
// The project chooser of every editor: a LookupCombo keyed by NUM_PROJET that
// shows "N - name" ("12 - ECOLE PRIMAIRE"), filtered as the user types.

#include <QSqlDatabase>

class QWidget;

namespace dalu {

class LookupCombo;
class RowSet;

namespace projectChooser {
// NUM_PROJET and TEXTE ("N - name") of every project, by number. Throws DbError.
RowSet choices(const QSqlDatabase& db);
// A combo filled with the choices; a failed read leaves it empty and says why.
LookupCombo* make(const QSqlDatabase& db, QWidget* parent = nullptr);
} // namespace projectChooser

} // namespace dalu
