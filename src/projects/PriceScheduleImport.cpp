/*
 * Imports a price schedule from a spreadsheet into a contract in two stages. planSchedule()
 * compares the sheet with the database, writes nothing, and sorts the rows into lines to import
 * and refusals with their reasons. importSchedule() then writes the plan's lines in one
 * transaction: new catalog items, new blocks, then the contract's works rows. The database can
 * change between the two, so the second stage relies on the unique and foreign keys to notice it
 * and turns their errors into messages. Names are compared in folded form, and stored spellings
 * win over the sheet's.
 */
#include "projects/PriceScheduleImport.h"

#include "data/ConnectionLoss.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace dalu::projet {

namespace {

using sheetimport::Number;
using sheetimport::Refusal;
using sheetimport::Wanted;

// Lists the accepted headings for each column. The keys must match those passed to header.column()
// in planSchedule(). The entries marked false are the columns a row can do without: an item of the
// catalog brings its own unit, and a missing labour price becomes 0.
const QList<Wanted>& scheduleColumns() {
    static const QList<Wanted> w{
        {QStringLiteral("BLOC"),
         {QStringLiteral("Bloc"), QStringLiteral("Blocs"), QStringLiteral("Bâtiment")}},
        {QStringLiteral("TRAVAUX"),
         {QStringLiteral("Travaux"), QStringLiteral("Désignation"),
          QStringLiteral("Désignation des travaux"), QStringLiteral("Désignation des ouvrages"),
          QStringLiteral("Ouvrage"), QStringLiteral("Traveau")}},
        {QStringLiteral("UNITE"),
         {QStringLiteral("Unité"), QStringLiteral("U"), QStringLiteral("Unité de mesure")},
         false},
        {QStringLiteral("QTE"),
         {QStringLiteral("Quantité"), QStringLiteral("Qté"), QStringLiteral("Quantités"),
          QStringLiteral("Qte")}},
        {QStringLiteral("PRIX"),
         {QStringLiteral("Prix unitaire"), QStringLiteral("PU"), QStringLiteral("P.U."),
          QStringLiteral("Prix unitaire HT"), QStringLiteral("P.U. HT"), QStringLiteral("Prix"),
          QStringLiteral("Prix sous-traitance"), QStringLiteral("Prix sous traitance HT")}},
        {QStringLiteral("PRIX_MO"),
         {QStringLiteral("Prix main d'oeuvre"), QStringLiteral("Prix main d'œuvre"),
          QStringLiteral("Main d'oeuvre"), QStringLiteral("PMO")},
         false},
        {QStringLiteral("TYPE"), {QStringLiteral("Type"), QStringLiteral("Type de bloc")}, false},
        {QStringLiteral("OBSERVATION"),
         {QStringLiteral("Observation"), QStringLiteral("Observations"),
          QStringLiteral("Remarque")},
         false},
    };
    return w;
}

// The separator keeps the two names apart: without it, "A" with "BC" and "AB" with "C" would give
// the same key. Folding makes spellings that differ in case or accents meet.
QString pairKey(const QString& bloc, const QString& travaux) {
    return sheetimport::folded(bloc) + QChar(0x1F) + sheetimport::folded(travaux);
}

QString tooLong(const QString& what, int size) {
    return QStringLiteral("%1 trop long (%2 caractères au plus)").arg(what).arg(size);
}

// Runs one statement in the open transaction; the failure, or none.
QSqlError run(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
              QVariant* first = nullptr) {
    // Failures are returned, not thrown, so that importSchedule() can look at the error code and
    // roll back before it reports anything. first is left untouched when the statement gives no
    // row.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return q.lastError();
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec()) return q.lastError();
    if (first && q.next()) *first = q.value(0);
    return {};
}

bool onTable(const QString& text, const char* table) {
    return text.contains(QStringLiteral("on table \"%1\"").arg(QLatin1String(table)));
}

} // namespace

// These must be written exactly as normalUnit() returns them, with capitals, no blanks and "M²"
// rather than "M2", because planSchedule() puts them unchanged into the set it checks normalized
// units against.
const QStringList& usualUnits() {
    static const QStringList u{QStringLiteral("M²"),  QStringLiteral("M³"), QStringLiteral("ML"),
                               QStringLiteral("M"),   QStringLiteral("U"),  QStringLiteral("KG"),
                               QStringLiteral("T"),   QStringLiteral("L"),  QStringLiteral("FF"),
                               QStringLiteral("ENS"), QStringLiteral("H"),  QStringLiteral("J"),
                               QStringLiteral("QX"),  QStringLiteral("KM")};
    return u;
}

// Brings the spellings of a unit together: "m 2." becomes "M 2.", then "M2.", then "M2" and at
// last "M²". One closing point is dropped and inner points stay, so "m.l." gives "M.L".
QString normalUnit(const QString& unit) {
    QString u = unit.simplified().toUpper();
    u.remove(QLatin1Char(' '));
    if (u.endsWith(QLatin1Char('.'))) u.chop(1);
    if (u == QLatin1String("M2")) return QStringLiteral("M²");
    if (u == QLatin1String("M3")) return QStringLiteral("M³");
    return u;
}

// Reads the stored names once, then goes down the sheet, carrying the current block along. A row
// that fails any check goes to refused and the others are still planned, so a plan can hold both.
// problem is set, with no lines, when the sheet as a whole can't be used: no header found, or the
// contract is gone.
SchedulePlan planSchedule(const QSqlDatabase& db, const xlsx::Sheet& sheet,
                          const QVariant& numProjet, const QVariant& numContrat, bool mayAddWorks) {
    SchedulePlan plan;
    const sheetimport::Header header = sheetimport::findHeader(sheet, scheduleColumns());
    // A header row of 0 means the search failed, and problem says why.
    if (header.row == 0) {
        plan.problem = header.problem;
        return plan;
    }
    if (scalar(db,
               QStringLiteral("SELECT COUNT(*) FROM PROJET_CONTRAT WHERE NUM_PROJET = ? AND "
                              "NUM_CONTRAT = ?"),
               {numProjet, numContrat})
            .toInt() == 0) {
        plan.problem =
            QStringLiteral("Ce contrat n'existe plus : il a été supprimé par un autre poste.");
        return plan;
    }

    // What is stored: the contract's blocks and works, the catalog.
    QHash<QString, QString> blocs; // folded -> stored name
    {
        const RowSet r = RowSet::fetch(db,
                                       QStringLiteral("SELECT BLOC FROM PROJET_CONTRAT_BLOC "
                                                      "WHERE NUM_PROJET = ? AND NUM_CONTRAT = ?"),
                                       {numProjet, numContrat});
        for (int i = 0; i < r.rowCount(); ++i)
            blocs.insert(sheetimport::folded(r.value(i, 0).toString()), r.value(i, 0).toString());
    }
    QSet<QString> stored; // pairKey of the contract's block works
    {
        const RowSet r = RowSet::fetch(
            db,
            QStringLiteral("SELECT BLOC, TRAVAUX FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE "
                           "NUM_PROJET = ? AND NUM_CONTRAT = ?"),
            {numProjet, numContrat});
        for (int i = 0; i < r.rowCount(); ++i)
            stored.insert(pairKey(r.value(i, 0).toString(), r.value(i, 1).toString()));
    }
    struct Works {
        QString name;
        QString unit;
    };
    QHash<QString, Works> catalog; // folded -> stored
    // Known units are the usual ones plus those the catalog already uses, in normalized form. A
    // unit outside this set is refused as unknown.
    QSet<QString> units(usualUnits().cbegin(), usualUnits().cend());
    {
        const RowSet r = RowSet::fetch(
            db, QStringLiteral("SELECT TRAVAUX, UNITE1 FROM TRAVAUX ORDER BY TRAVAUX"));
        for (int i = 0; i < r.rowCount(); ++i) {
            const QString name = r.value(i, 0).toString();
            const QString unit = r.value(i, 1).toString().trimmed();
            const QString key = sheetimport::folded(name);
            // Two items told apart only by case or accents: the one spelt
            // in upper case, as the catalog's editor types them, is meant.
            if (!catalog.contains(key) || name == name.toUpper()) catalog.insert(key, {name, unit});
            if (!unit.isEmpty()) units.insert(normalUnit(unit));
        }
    }

    const int cBloc = header.column(QStringLiteral("BLOC"));
    const int cTravaux = header.column(QStringLiteral("TRAVAUX"));
    const int cUnite = header.column(QStringLiteral("UNITE"));
    const int cQte = header.column(QStringLiteral("QTE"));
    const int cPrix = header.column(QStringLiteral("PRIX"));
    const int cPrixMo = header.column(QStringLiteral("PRIX_MO"));
    const int cType = header.column(QStringLiteral("TYPE"));
    const int cObs = header.column(QStringLiteral("OBSERVATION"));

    // The block carries over from row to row: after "BLOC A" in row 5, rows 6 and 7 with an empty
    // block cell belong to it too. The type changes together with the block, so a named block
    // without a type clears the former one.
    QString currentBloc, currentType;
    QHash<QString, int> seen;             // pairKey -> row
    QHash<QString, QString> newBlocTypes; // folded -> type
    QHash<QString, Works> newWorks;       // folded -> as first given
    for (const xlsx::Row& row : sheet.rows) {
        if (row.number <= header.row) continue;
        const QString blocCell = sheetimport::text(row.cell(cBloc)).toUpper();
        const QString travauxCell = sheetimport::text(row.cell(cTravaux));
        const QVariant qteCell = row.cell(cQte), prixCell = row.cell(cPrix);
        const QString type = sheetimport::text(row.cell(cType)).toUpper();
        if (!blocCell.isEmpty()) {
            currentBloc = blocCell;
            currentType = type;
        }
        // A heading: a block's name alone.
        if (!blocCell.isEmpty() && travauxCell.isEmpty() && qteCell.isNull() && prixCell.isNull())
            continue;

        // The reasons are collected rather than stopping at the first, so the user sees in one go
        // what to correct in the row.
        QStringList why;
        const QString bloc = currentBloc;
        if (bloc.isEmpty())
            why << QStringLiteral("bloc manquant");
        else if (bloc.size() > 150)
            why << tooLong(QStringLiteral("nom du bloc"), 150);
        // The type comes from the row that named the block, so one that is too long refuses the
        // lines that inherit it as well.
        if (currentType.size() > 50) why << tooLong(QStringLiteral("type du bloc"), 50);
        if (travauxCell.isEmpty())
            why << QStringLiteral("travaux manquant");
        else if (travauxCell.size() > 150)
            why << tooLong(QStringLiteral("nom du travaux"), 150);
        const QString observation = sheetimport::text(row.cell(cObs));
        if (observation.size() > 255) why << tooLong(QStringLiteral("observation"), 255);
        // One mention is enough for the row, whichever of its texts holds the character; hence the
        // break.
        for (const QString& t : {bloc, travauxCell, observation, currentType})
            if (sheetimport::hasControl(t)) {
                why << QStringLiteral("caractère de contrôle dans le texte");
                break;
            }

        const Number qte = sheetimport::number(qteCell, false);
        const Number prix = sheetimport::number(prixCell, false);
        const Number prixMo = sheetimport::number(row.cell(cPrixMo), false);
        if (!qte.ok())
            why << sheetimport::numberProblem(qte, qteCell, QStringLiteral("quantité"),
                                              QStringLiteral("quantité manquante"));
        if (!prix.ok())
            why << sheetimport::numberProblem(prix, prixCell, QStringLiteral("prix"),
                                              QStringLiteral("prix manquant"));
        // An empty labour price is allowed and becomes 0 further down, but one that is filled in
        // and can't be read still refuses the row.
        if (!prixMo.ok() && prixMo.problem != Number::Problem::Missing)
            why << sheetimport::numberProblem(prixMo, row.cell(cPrixMo),
                                              QStringLiteral("prix main d'oeuvre"), {});

        // The works item and its unit.
        const QString sheetUnit = normalUnit(sheetimport::text(row.cell(cUnite)));
        // The sheet's name in capitals and its unit stand for an item not yet in the catalog; for
        // a known item both are replaced by the stored ones.
        QString travaux = travauxCell.toUpper(), unit = sheetUnit;
        bool isNew = false;
        if (!travauxCell.isEmpty()) {
            const QString key = sheetimport::folded(travauxCell);
            if (catalog.contains(key)) {
                const Works& w = catalog[key];
                travaux = w.name;
                // Both sides are normalized before the comparison, so "m2" in the catalog agrees
                // with "M²" in the sheet, while the message quotes the catalog's unit as stored.
                if (!sheetUnit.isEmpty() && !w.unit.isEmpty() && normalUnit(w.unit) != sheetUnit)
                    why << QStringLiteral("unité « %1 » différente de celle du catalogue (« %2 »)")
                               .arg(sheetUnit, w.unit);
                else if (!sheetUnit.isEmpty() && !units.contains(sheetUnit))
                    why << QStringLiteral("unité inconnue « %1 »").arg(sheetUnit);
                // The catalog's unit is kept even when it is empty and the sheet gives one,
                // because the import doesn't change existing items.
                unit = w.unit;
            } else {
                isNew = true;
                if (!mayAddWorks)
                    why << QStringLiteral("« %1 » absent du catalogue des travaux")
                               .arg(travauxCell);
                // A new item has no unit to fall back on, so the row must give a known one. The
                // first accepted row settles it: with M² in row 8, the same item in ML in row 12
                // is refused.
                if (sheetUnit.isEmpty())
                    why << QStringLiteral("unité manquante (nouveau travaux)");
                else if (!units.contains(sheetUnit))
                    why << QStringLiteral("unité inconnue « %1 »").arg(sheetUnit);
                else if (newWorks.contains(key) && newWorks[key].unit != sheetUnit)
                    why << QStringLiteral("unité « %1 » différente de celle d'une ligne "
                                          "précédente (« %2 »)")
                               .arg(sheetUnit, newWorks[key].unit);
            }
        }

        // Its block, and the pair: once in the file, not yet in the contract.
        const QString blocKey = sheetimport::folded(bloc);
        // An existing block takes its stored spelling; a name not found keeps the sheet's, in
        // capitals.
        const QString storedBloc = blocs.value(blocKey, bloc);
        if (!bloc.isEmpty() && !travauxCell.isEmpty()) {
            const QString key = pairKey(storedBloc, travaux);
            // A pair already in the contract never enters seen, so its repeats are refused as
            // stored and not as duplicates of another row.
            if (seen.contains(key))
                why << QStringLiteral("en double : déjà à la ligne %1").arg(seen[key]);
            else if (stored.contains(key))
                why << QStringLiteral("déjà dans le bloc « %1 » du contrat").arg(storedBloc);
            // Accepted rows alone are remembered. If row 10 is refused for want of a price, row 14
            // with the same block and item can still be planned instead of being called a
            // duplicate.
            if (why.isEmpty()) seen.insert(key, row.number);
        }

        if (!why.isEmpty()) {
            plan.refused.append(
                {row.number, sheetimport::rowText(row), why.join(QStringLiteral(" ; "))});
            continue;
        }
        ScheduleLine line;
        line.row = row.number;
        line.bloc = storedBloc;
        line.travaux = travaux;
        line.unite = unit;
        line.qte = qte.value;
        line.prix = prix.value;
        // Reached with a bad number just when the price was missing, since the other problems have
        // refused the row above.
        line.prixMo = prixMo.ok() ? prixMo.value : 0.0;
        line.observation = observation;
        line.newBloc = !blocs.contains(blocKey);
        line.newTravaux = isNew;
        // The first accepted line of a new block settles its type, even if the block is named
        // again later with another one.
        if (line.newBloc && !newBlocTypes.contains(blocKey)) {
            newBlocTypes.insert(blocKey, currentType);
            plan.newBlocs << storedBloc;
        }
        // Stays empty for a block the contract already has, as newBlocTypes holds new blocks
        // alone; the import leaves such a block's type as it is.
        line.type = newBlocTypes.value(blocKey);
        // Recorded here, after the checks, so that a refused row can't settle the unit of a new
        // item or announce one that nothing uses.
        if (isNew && !newWorks.contains(sheetimport::folded(travauxCell))) {
            newWorks.insert(sheetimport::folded(travauxCell), {travaux, unit});
            plan.newTravaux << travaux;
        }
        plan.lines.append(line);
    }
    return plan;
}

// Writes the whole plan or nothing. The refused rows of the plan are not looked at, so importing
// the rest is the caller's decision. On failure it returns false and, when error isn't null, puts
// the message there.
bool importSchedule(const QSqlDatabase& db, const QString& user, const SchedulePlan& plan,
                    const QVariant& numProjet, const QVariant& numContrat, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (plan.lines.isEmpty()) return fail(QStringLiteral("Aucune ligne à importer."));
    const QString nothing = QStringLiteral(" Rien n'a été importé : relancez l'import pour voir "
                                           "l'état actuel du contrat.");
    // said holds a message naming the item or block concerned, text the database's own wording.
    // Both live outside the lambda because the choice between them is made after it ends.
    QString said; // a refusal that names its row
    QString text;
    // Goes round again when another workstation took a row number. Attempts run from 0 to 10, so
    // there are eleven at most before the failure is reported.
    for (int attempt = 0;; ++attempt) {
        bool numberTaken = false;
        // The lambda is one complete attempt, from opening the transaction to commit or rollback,
        // and clears said first. It can thus be repeated without leaving rows or a message from
        // the attempt before.
        const Record::Failure f = Record::saveAgainWhileHeld([&](bool& held) {
            said.clear();
            // transaction(), commit() and rollback() aren't const, so a copy is needed; copies of
            // a QSqlDatabase share the same connection.
            QSqlDatabase conn = db;
            // When no transaction could be opened there is nothing to roll back, so this failure
            // returns at once.
            if (!conn.transaction()) {
                text = DbError::clientText(conn.lastError());
                connection::noteFailure(conn.lastError());
                return Record::classify(conn.lastError().nativeErrorCode(), text);
            }
            QSqlError failure;
            // Keeps the error for the handling after the rollback and turns the ones expected from
            // other workstations into messages. Firebird gives -803 for a duplicate key and -530
            // for a missing referenced row. The constraint's name separates a clash of row
            // numbers, which a new attempt can solve, from a name added meanwhile, which it can't.
            auto step = [&](const QSqlError& e, const QString& whatIfTaken) {
                if (!e.isValid()) return true;
                failure = e;
                const QString t = DbError::clientText(e);
                if (e.nativeErrorCode() == QLatin1String("-803")) {
                    if (t.contains(QLatin1String("UQ_NUM_P_C_B_T")))
                        numberTaken = true;
                    else
                        said = whatIfTaken;
                } else if (e.nativeErrorCode() == QLatin1String("-530")) {
                    said = QStringLiteral("Le contrat, un de ses blocs ou un travaux du "
                                          "catalogue a été supprimé par un autre poste.") +
                           nothing;
                }
                return false;
            };
            bool ok = true;
            QSet<QString> travauxMade; // once per new item: its first line gives the unit
            // The catalog items and blocks come before the works rows that refer to them; the
            // other way round, the foreign keys would refuse those rows. After a failure, ok makes
            // the later loops stop at their first line.
            for (const ScheduleLine& l : plan.lines) {
                if (!ok) break;
                if (!l.newTravaux || travauxMade.contains(l.travaux)) continue;
                travauxMade.insert(l.travaux);
                // The catalog gets a labour price of 0; the sheet's price goes into the contract's
                // own row below.
                ok = step(run(conn,
                              QStringLiteral("INSERT INTO TRAVAUX (TRAVAUX, UNITE1, "
                                             "PRIX_MAIN_D_OEUVRE, CREE_PAR, MODIFIER_PAR) "
                                             "VALUES (?, ?, 0, ?, ?)"),
                              {l.travaux, l.unite, user, user}),
                          QStringLiteral("« %1 » a été ajouté au catalogue des travaux par un "
                                         "autre poste pendant l'aperçu.")
                                  .arg(l.travaux) +
                              nothing);
            }
            QSet<QString> blocsMade;
            for (const ScheduleLine& l : plan.lines) {
                if (!ok) break;
                if (!l.newBloc || blocsMade.contains(l.bloc)) continue;
                blocsMade.insert(l.bloc);
                // An empty type is stored as NULL rather than as empty text.
                ok = step(run(conn,
                              QStringLiteral("INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, "
                                             "NUM_CONTRAT, BLOC, TYPE1, CREE_PAR, MODIFIER_PAR) "
                                             "VALUES (?, ?, ?, ?, ?, ?)"),
                              {numProjet, numContrat, l.bloc,
                               l.type.isEmpty() ? QVariant() : QVariant(l.type), user, user}),
                          QStringLiteral("Le bloc « %1 » a été ajouté à ce contrat par un autre "
                                         "poste pendant l'aperçu.")
                                  .arg(l.bloc) +
                              nothing);
            }
            // The highest number is taken over the whole table, not just this contract, since the
            // numbers are shared. From 412, three lines get 413, 414 and 415. Another workstation
            // can read the same maximum at that moment; the unique constraint then refuses one of
            // the two, and the new attempt reads the maximum afresh.
            QVariant max;
            if (ok)
                ok = step(run(conn,
                              QStringLiteral("SELECT COALESCE(MAX(NUM_P_C_B_T), 0) FROM "
                                             "PROJET_CONTRAT_BLOC_TRAVAUX"),
                              {}, &max),
                          {});
            int number = max.toInt();
            for (const ScheduleLine& l : plan.lines) {
                if (!ok) break;
                ok = step(
                    run(conn,
                        QStringLiteral("INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, "
                                       "NUM_CONTRAT, BLOC, TRAVAUX, QTE, PRIX_SOUS_TRAITANT, "
                                       "PRIX_MAIN_D_OEUVRE, OBSERVATION, NUM_P_C_B_T, CREE_PAR, "
                                       "MODIFIER_PAR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {numProjet, numContrat, l.bloc, l.travaux, l.qte, l.prix, l.prixMo,
                         l.observation.isEmpty() ? QVariant() : QVariant(l.observation), ++number,
                         user, user}),
                    QStringLiteral("« %1 » a été ajouté au bloc « %2 » par un autre poste "
                                   "pendant l'aperçu.")
                            .arg(l.travaux, l.bloc) +
                        nothing);
            }
            // The commit can fail too. Its error is copied before the rollback below, which could
            // replace the connection's last error.
            if (ok && !conn.commit()) {
                failure = conn.lastError();
                ok = false;
            }
            if (ok) return Record::Failure::None;
            // Takes back the catalog items and blocks of this attempt as well, so the next one can
            // insert them again.
            conn.rollback();
            connection::noteFailure(failure);
            text = DbError::clientText(failure);
            // Reports through held whether the failure is one that isHold() recognizes, for
            // saveAgainWhileHeld() to act on.
            held = Record::isHold(failure.nativeErrorCode(), text);
            return Record::classify(failure.nativeErrorCode(), text);
        });
        if (f == Record::Failure::None) return true;
        // Another workstation numbered a block works row at the same moment.
        if (numberTaken && attempt < 10) continue;
        // The message that names the item or block comes first, as it tells the user more than the
        // database's wording. Otherwise a Refused failure shows that wording alone, and other
        // kinds add that nothing was imported.
        if (!said.isEmpty()) return fail(said);
        return fail(f == Record::Failure::Refused ? text : Record::failureText(f, text) + nothing);
    }
}

} // namespace dalu::projet
