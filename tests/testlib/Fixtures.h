#pragma once
// Parents for test rows. The database refuses a row whose project, contract,
// block, works item, worker, supplier, product, account or category does not
// exist; these make sure each one does (with its own parents), and leave a
// row that already exists as it is. Call them before inserting the child.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace dalu::test::fixture {

void client(const QSqlDatabase& db, int numEntreprise = 1);
void project(const QSqlDatabase& db, int numProjet, int numEntreprise = 1);
void contract(const QSqlDatabase& db, int numProjet, int numContrat);
void block(const QSqlDatabase& db, int numProjet, int numContrat, const QString& bloc);
void works(const QSqlDatabase& db, const QString& travaux);
// Block, works item and the line between them; numPcbt 0 takes the next free number.
void blockWorks(const QSqlDatabase& db, int numProjet, int numContrat, const QString& bloc,
                const QString& travaux, int numPcbt = 0);
void worker(const QSqlDatabase& db, const QString& ouvrier);
void supplier(const QSqlDatabase& db, const QString& fournisseur);
void product(const QSqlDatabase& db, const QString& produit);
void account(const QSqlDatabase& db, const QString& compte);
void category(const QSqlDatabase& db, const QString& categorie, bool encaissement = false);

// A name of this run: `stem` and a random tail (the server's user list is
// shared by every database on it).
QString uniqueName(const QString& stem);
// A database user named uniqueName(`stem`) holding exactly `tasks`, made as
// the users screen makes him, on the owner's connection. Throws DbError.
QString databaseUser(const QSqlDatabase& owner, const QString& stem, const QStringList& tasks,
                     const QString& password);

} // namespace dalu::test::fixture
