#pragma once
// Opening balances of workers or of suppliers, one per person and project,
// read from a spreadsheet: a header row with "Ouvrier" (or "Fournisseur"),
// "Projet" (its number or its name) and "Solde initial". A person not yet
// registered is added, by name, with his balance (a new office moves its
// people in this way); a project must exist. planBalances() writes nothing;
// importBalances() writes the whole plan in one transaction or nothing.

#include "maintenance/SheetImport.h"

#include <QSqlDatabase>
#include <QString>

namespace dalu::openingbalance {

struct Target {
    QString table;      // OUVRIER_SOLDE_INITIAL
    QString nameTable;  // OUVRIER
    QString nameColumn; // OUVRIER
    int nameSize = 0;
    QString person; // "ouvrier", for the messages
    QStringList headerNames;
};
const Target& workers();
const Target& suppliers();

struct Line {
    int row = 0;
    QString name;
    int numProjet = 0;
    QString projet;
    double solde = 0;
    bool newName = false;
};

struct Plan {
    QString problem;
    QList<Line> lines;
    QList<sheetimport::Refusal> refused;
    QStringList newNames;
};

// Throws DbError.
Plan planBalances(const QSqlDatabase& db, const xlsx::Sheet& sheet, const Target& target);
// False with the French sentence when anything is refused; nothing is written then.
bool importBalances(const QSqlDatabase& db, const QString& user, const Plan& plan,
                    const Target& target, QString* error);

} // namespace dalu::openingbalance
