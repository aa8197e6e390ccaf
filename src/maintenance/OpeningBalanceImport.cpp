/*
 * Turns a spreadsheet into checked opening balances and stores them. planBalances() reads the
 * registered names, the projects and the balances already present, then sorts each row below the
 * header into plan.lines or, with its reasons, into plan.refused. importBalances() later writes
 * plan.lines in one transaction, adding a new person before the first balance that needs him.
 * Because other posts can write between the two calls, it relies on the database's own constraints
 * to detect what has changed since the plan.
 */
#include "maintenance/OpeningBalanceImport.h"

#include "data/ConnectionLoss.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace dalu::openingbalance {

namespace {
using sheetimport::Number;

// Returns the error instead of throwing, so that importBalances() can look at the native code and
// roll back. A default QSqlError is not valid, which stands for success.
QSqlError run(const QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) return q.lastError();
    for (const QVariant& p : params)
        q.addBindValue(p);
    return q.exec() ? QSqlError() : q.lastError();
}

// Identifies one person on one project. The separator keeps the two parts distinct: without it, X1
// on project 2 and X on project 12 would both give X12.
QString pairKey(const QString& name, int projet) {
    return sheetimport::folded(name) + QChar(0x1F) + QString::number(projet);
}
} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const Target& workers() {
    static const Target t{QStringLiteral("OUVRIER_SOLDE_INITIAL"),
                          QStringLiteral("OUVRIER"),
                          QStringLiteral("OUVRIER"),
                          150,
                          QStringLiteral("ouvrier"),
                          {QStringLiteral("Ouvrier"), QStringLiteral("Ouvriers"),
                           QStringLiteral("Nom"), QStringLiteral("Nom de l'ouvrier")}};
    return t;
}

const Target& suppliers() {
    static const Target t{QStringLiteral("FOURNISSEUR_SOLDE_INITIAL"),
                          QStringLiteral("FOURNISSEUR"),
                          QStringLiteral("FOURNISSEUR"),
                          255,
                          QStringLiteral("fournisseur"),
                          {QStringLiteral("Fournisseur"), QStringLiteral("Fournisseurs"),
                           QStringLiteral("Nom"), QStringLiteral("Raison sociale")}};
    return t;
}

Plan planBalances(const QSqlDatabase& db, const xlsx::Sheet& sheet, const Target& target) {
    Plan plan;
    const QList<sheetimport::Wanted> wanted{
        {QStringLiteral("NOM"), target.headerNames},
        {QStringLiteral("PROJET"),
         {QStringLiteral("Projet"), QStringLiteral("N° projet"), QStringLiteral("Num projet"),
          QStringLiteral("Chantier")}},
        {QStringLiteral("SOLDE"),
         {QStringLiteral("Solde initial"), QStringLiteral("Solde"), QStringLiteral("Montant")}},
    };
    const sheetimport::Header header = sheetimport::findHeader(sheet, wanted);
    // Row 0 means that no usable header was found. The plan then carries only the problem, and the
    // database is not queried.
    if (header.row == 0) {
        plan.problem = header.problem;
        return plan;
    }
    // The table names come from the two fixed targets above, never from the file.
    QHash<QString, QString> names; // folded -> stored
    {
        const RowSet r = RowSet::fetch(
            db, QStringLiteral("SELECT %1 FROM %2").arg(target.nameColumn, target.nameTable));
        for (int i = 0; i < r.rowCount(); ++i) {
            const QString n = r.value(i, 0).toString();
            const QString key = sheetimport::folded(n);
            // When several stored names fold to one key, a spelling in capitals wins: if "Ali" and
            // "ALI" share a key, "ALI" is kept whichever is read first.
            if (!names.contains(key) || n == n.toUpper()) names.insert(key, n);
        }
    }
    QHash<int, QString> projetsByNumber;
    // Holds a list because projects may share a name; more than one number under a name makes that
    // name ambiguous in the sheet.
    QHash<QString, QList<int>> projetsByName; // folded -> numbers
    {
        const RowSet r = RowSet::fetch(db, QStringLiteral("SELECT NUM_PROJET, PROJET FROM PROJET"));
        for (int i = 0; i < r.rowCount(); ++i) {
            projetsByNumber.insert(r.value(i, 0).toInt(), r.value(i, 1).toString());
            projetsByName[sheetimport::folded(r.value(i, 1).toString())] << r.value(i, 0).toInt();
        }
    }
    // Pairs that already have an opening balance. A row for one of them is refused rather than
    // used to update it.
    QSet<QString> stored;
    {
        const RowSet r = RowSet::fetch(
            db,
            QStringLiteral("SELECT %1, NUM_PROJET FROM %2").arg(target.nameColumn, target.table));
        for (int i = 0; i < r.rowCount(); ++i)
            stored.insert(pairKey(r.value(i, 0).toString(), r.value(i, 1).toInt()));
    }

    const int cNom = header.column(QStringLiteral("NOM"));
    const int cProjet = header.column(QStringLiteral("PROJET"));
    const int cSolde = header.column(QStringLiteral("SOLDE"));
    // Pair key to the sheet row that first used it, so that a duplicate can name that row.
    QHash<QString, int> seen;
    QSet<QString> newNames;
    for (const xlsx::Row& row : sheet.rows) {
        if (row.number <= header.row) continue;
        // Name, project and balance are checked independently, so a refused row lists its faults
        // together instead of one per attempt.
        QStringList why;
        const QString nameCell = sheetimport::text(row.cell(cNom));
        // A new person is stored in capitals, so the length is tested after the conversion, which
        // can lengthen a name: "ß" becomes "SS", and 150 characters containing one become 151, too
        // long for a worker.
        QString name = nameCell.toUpper();
        bool isNew = false;
        if (nameCell.isEmpty()) {
            why << QStringLiteral("%1 manquant").arg(target.person);
        } else if (name.size() > target.nameSize) {
            why << QStringLiteral("nom trop long (%1 caractères au plus)").arg(target.nameSize);
        } else if (sheetimport::hasControl(name)) {
            why << QStringLiteral("caractère de contrôle dans le nom");
        } else if (names.contains(sheetimport::folded(nameCell))) {
            // The spelling already in the table replaces the one in the sheet, because the balance
            // row must refer to the person exactly as stored.
            name = names.value(sheetimport::folded(nameCell));
        } else {
            isNew = true;
        }

        int numProjet = 0;
        const QVariant projetCell = row.cell(cProjet);
        const QString projetText = sheetimport::text(projetCell);
        if (projetText.isEmpty()) {
            why << QStringLiteral("projet manquant");
        } else {
            bool isNumber = false;
            const int n = projetText.toInt(&isNumber);
            // A known project number wins over a name. Text that is a number but not a known one
            // still goes to the search by name, so a project called "2024" can be found.
            if (isNumber && projetsByNumber.contains(n)) {
                numProjet = n;
            } else {
                const QList<int> found = projetsByName.value(sheetimport::folded(projetText));
                if (found.size() == 1)
                    numProjet = found.first();
                else if (found.size() > 1)
                    why << QStringLiteral(
                               "plusieurs projets s'appellent « %1 » : donnez son numéro")
                               .arg(projetText);
                else
                    why << QStringLiteral("projet inconnu « %1 »").arg(projetText);
            }
        }
        const QVariant soldeCell = row.cell(cSolde);
        const Number solde = sheetimport::number(soldeCell, true);
        if (!solde.ok())
            why << sheetimport::numberProblem(solde, soldeCell, QStringLiteral("solde initial"),
                                              QStringLiteral("solde initial manquant"));
        // Duplicates are looked for only among rows without another fault. If row 5 is refused for
        // a missing balance, it is not entered in `seen`, and a correct row 9 for the same person
        // and project is accepted.
        if (why.isEmpty()) {
            const QString key = pairKey(name, numProjet);
            if (seen.contains(key))
                why << QStringLiteral("en double : déjà à la ligne %1").arg(seen[key]);
            else if (stored.contains(key))
                why << QStringLiteral("solde initial déjà saisi pour ce projet");
            else
                seen.insert(key, row.number);
        }
        if (!why.isEmpty()) {
            plan.refused.append(
                {row.number, sheetimport::rowText(row), why.join(QStringLiteral(" ; "))});
            continue;
        }
        Line l{row.number, name, numProjet, projetsByNumber.value(numProjet), solde.value, isNew};
        // A new person with balances on two projects gives two lines marked as new but a single
        // entry in newNames.
        if (isNew && !newNames.contains(sheetimport::folded(name))) {
            newNames.insert(sheetimport::folded(name));
            plan.newNames << name;
        }
        plan.lines.append(l);
    }
    return plan;
}

// Writes plan.lines in one transaction. The work is a function passed to saveAgainWhileHeld, which
// can run it more than once, so each run starts its own transaction and its own bookkeeping.
bool importBalances(const QSqlDatabase& db, const QString& user, const Plan& plan,
                    const Target& target, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (plan.lines.isEmpty()) return fail(QStringLiteral("Aucune ligne à importer."));
    const QString nothing = QStringLiteral(" Rien n'a été importé : relancez l'import pour voir "
                                           "l'état actuel.");
    // `said` is a sentence written here for a conflict that is understood; `text` is the client
    // library's wording, used when there is none.
    QString said, text;
    const Record::Failure f = Record::saveAgainWhileHeld([&](bool& held) {
        // A sentence left by an earlier attempt must not be reported for this one.
        said.clear();
        // A copy of QSqlDatabase refers to the same connection; it is needed because transaction()
        // is not const.
        QSqlDatabase conn = db;
        if (!conn.transaction()) {
            text = DbError::clientText(conn.lastError());
            connection::noteFailure(conn.lastError());
            return Record::classify(conn.lastError().nativeErrorCode(), text);
        }
        QSqlError failure;
        // Local to the attempt: a rollback also removes the persons added, so the next attempt has
        // to insert them again.
        QSet<QString> made;
        for (const Line& l : plan.lines) {
            // The person goes in before his balance, which refers to him, and only once even when
            // he has lines on several projects.
            if (l.newName && !made.contains(l.name)) {
                made.insert(l.name);
                failure = run(conn,
                              QStringLiteral("INSERT INTO %1 (%2, CREE_PAR, MODIFIER_PAR) VALUES "
                                             "(?, ?, ?)")
                                  .arg(target.nameTable, target.nameColumn),
                              {l.name, user, user});
                if (failure.isValid()) {
                    // -803 is Firebird's code for a duplicate key: the name was absent when the
                    // plan was made and has been registered since.
                    if (failure.nativeErrorCode() == QLatin1String("-803"))
                        said = QStringLiteral("« %1 » a été ajouté par un autre poste pendant "
                                              "l'aperçu.")
                                   .arg(l.name) +
                               nothing;
                    break;
                }
            }
            failure = run(conn,
                          QStringLiteral("INSERT INTO %1 (%2, NUM_PROJET, SOLDE_INITIAL, CREE_PAR, "
                                         "MODIFIER_PAR) VALUES (?, ?, ?, ?, ?)")
                              .arg(target.table, target.nameColumn),
                          {l.name, l.numProjet, l.solde, user, user});
            if (failure.isValid()) {
                // Here a duplicate key means that the pair received a balance after the plan was
                // made, and -530, a broken foreign key, that the person or the project is gone.
                if (failure.nativeErrorCode() == QLatin1String("-803"))
                    said = QStringLiteral("Le solde initial de « %1 » sur le projet « %2 » a été "
                                          "saisi par un autre poste pendant l'aperçu.")
                               .arg(l.name, l.projet) +
                           nothing;
                else if (failure.nativeErrorCode() == QLatin1String("-530"))
                    said = QStringLiteral("Le projet « %1 » ou « %2 » a été supprimé par un autre "
                                          "poste.")
                               .arg(l.projet, l.name) +
                           nothing;
                break;
            }
        }
        // A failed commit is handled like a failed insert. `failure` is kept in its own variable,
        // so the rollback below cannot replace the error to report.
        if (!failure.isValid() && !conn.commit()) failure = conn.lastError();
        if (!failure.isValid()) return Record::Failure::None;
        conn.rollback();
        connection::noteFailure(failure);
        text = DbError::clientText(failure);
        held = Record::isHold(failure.nativeErrorCode(), text);
        return Record::classify(failure.nativeErrorCode(), text);
    });
    if (f == Record::Failure::None) return true;
    if (!said.isEmpty()) return fail(said);
    // A plain refusal shows the database's text alone; other failures get a general sentence and
    // the reminder that nothing was imported.
    return fail(f == Record::Failure::Refused ? text : Record::failureText(f, text) + nothing);
}

} // namespace dalu::openingbalance
