#pragma once
// A contract's amendments (avenants), without widgets: the lists the project
// workspace shows, the contract as "Marché initial + avenants = Marché
// actualisé", and what an issued statement keeps of it.
//
// The works rows of a contract always hold the figures in force; each change
// of an amendment keeps the former and the new quantity and unit price, and
// a works row an amendment adds counts from nothing. So an amendment's amount
// is the sum over its changes of new quantity x new price - former quantity x
// former price, the updated contract is the sum of the works rows, and the
// initial contract is the updated one less the amendments (to the cent as
// shown: the three lines printed always add up).

#include "data/RowSet.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace dalu::avenant {

// The contract's amendments by N_AVENANT with DATE_AVENANT, OBJET, the audit
// columns, NB_CHANGEMENTS and MONTANT_HT, MONTANT_TVA, MONTANT_TTC (at the
// contract's VAT rate of today).
RowSet avenants(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);

// An amendment's changes by BLOC, TRAVAUX: AJOUT (1: a works row it adds),
// NATURE ("Ajout" or "Modification"), UNITE1, ANCIEN_QTE, ANCIEN_PRIX,
// NOUVEAU_QTE, NOUVEAU_PRIX, ANCIEN_MONTANT, NOUVEAU_MONTANT, ECART (HT),
// OBSERVATION and the audit columns.
RowSet changements(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                   const QVariant& nAvenant);

// True when the contract has an amendment (it keeps its contract).
bool contratHasAvenants(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat);

// The works rows of the contract that an amendment may change, by BLOC,
// TRAVAUX, with QTE and PRIX_SOUS_TRAITANT; and its blocks.
RowSet travauxDuContrat(const QSqlDatabase& db, const QVariant& numProjet,
                        const QVariant& numContrat);
QStringList blocsDuContrat(const QSqlDatabase& db, const QVariant& numProjet,
                           const QVariant& numContrat);

// One line of the contract's amount: the initial contract (number 0) or an
// amendment.
struct LigneMarche {
    int numero = 0;
    QDate date;
    QString objet;
    double ht = 0;
    double ttc = 0;
};

// The contract's amount: the initial contract, each amendment, the updated
// contract; HT and TTC as shown (two decimals).
struct Marche {
    double initialHt = 0, initialTtc = 0;
    QList<LigneMarche> avenants;
    double actualiseHt = 0, actualiseTtc = 0;
    bool hasAvenants() const { return !avenants.isEmpty(); }
    // "Avenant N° 2 du 15/03/2026 : <objet>"
    static QString titre(const LigneMarche& a);
};

// In force today. Throws DbError.
Marche marche(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat);
// As the issued statement stored it (no amendment when it stored none).
Marche marcheEmis(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                  const QVariant& nSituation, double marcheTtc);
// Every issued statement's stored contract, by N_SITUATION (only those that
// stored one: a contract without amendment stores nothing).
QMap<int, Marche> marchesEmis(const QSqlDatabase& db, const QVariant& numProjet,
                              const QVariant& numContrat);
// Stores the contract in force with the issued record of a statement (in the
// caller's transaction, before the record itself). Nothing when the contract
// has no amendment. Throws DbError.
void storeIssued(const QSqlDatabase& db, const QVariant& numProjet, const QVariant& numContrat,
                 const QVariant& nSituation);

} // namespace dalu::avenant
