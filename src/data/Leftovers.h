#pragma once
// What a cancelled document left on the server. A new document saved in
// parts (a purchase's header, then its lines) is removed whole when the user
// cancels it; when the connection is cut before the removal, the stored rows
// stay for now: the screen tells the user exactly what stays, and leaves it
// here. At the next connection (the after-connect step) each one is removed,
// only while it still holds what this post last read of it: a document
// another workstation changed meanwhile is kept. Either outcome is said.
// Kept for the run of the program.

#include "data/Record.h"

#include <QString>
#include <QStringList>

namespace dalu::leftovers {

// `row`: the stored row as last read (the rows that belong to it go with it
// by the database's cascade); `ignored`: its columns the database computes
// (totals), not compared; `what`: how the user knows it ("le bon N° 12").
void add(const Record& row, const QStringList& ignored, const QString& what);
int pending();

// Removes every pending one on `db` and says what became of each
// (reportInfo). One the connection fails again stays pending.
void settle(const QSqlDatabase& db);

} // namespace dalu::leftovers
