/*
 * Turns the tasks a user holds into Firebird accounts and GRANTs, and installs the triggers that
 * journal changes to the main tables. taskGrants is the shared map: applyRights reads it to grant,
 * commonReads to find what stays open to all users, and taskFor, through frenchText, to name the
 * task a refused statement lacked. Preparing or converting a database installs the journal
 * triggers before grantObjects runs, because grantObjects works from the dependencies those
 * triggers create. Failures travel as DbError; prepareDatabase and convertUsers catch it and
 * return false with its text.
 */
#include "data/Security.h"

#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "data/Schema.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>

namespace dalu::security {

namespace {

// Compared and quoted exactly as written: through quoted() the server keeps the lower case, so
// this account is not the same as ADMIN.
const QString kAdmin = QStringLiteral("admin");

// Builds a list from plain Latin-1 literals, which keeps the tables of names below readable. The
// names must stay within Latin-1, as fromLatin1 reads one character per byte.
QStringList L(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

// One statement on `db` (DDL included), in its open transaction if any.
void run(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    // QSqlQuery reports failure by its return value only. Throwing here is what stops a sequence
    // of grants or schema changes at the first statement the server refuses.
    if (!q.exec(sql)) throw DbError(q.lastError());
}

// A text as an SQL string literal (passwords cannot be bound parameters in
// the statements that manage users).
QString literal(const QString& text) {
    // Doubling the quote keeps it inside the literal: O'Neil becomes 'O''Neil'. Without it the
    // text would end at the quote and the rest would be read as SQL.
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace

// True for SYSDBA, for a session running under the RDB$ADMIN role, or for the user who owns the
// database. The owner is read as the owner of the system table RDB$DATABASE. Names are trimmed
// because the server pads its system name columns with spaces.
bool isOwnerConnection(const QSqlDatabase& db) {
    const RowSet r = RowSet::fetch(
        db, QStringLiteral(
                "SELECT CURRENT_USER, CURRENT_ROLE, (SELECT TRIM(RDB$OWNER_NAME) FROM "
                "RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$DATABASE') FROM RDB$DATABASE"));
    // No row gives no proof of ownership, so the answer is no.
    if (r.isEmpty()) return false;
    const QString user = r.value(0, 0).toString().trimmed();
    return user == QLatin1String("SYSDBA") ||
           r.value(0, 1).toString().trimmed() == QLatin1String("RDB$ADMIN") ||
           user == r.value(0, 2).toString().trimmed();
}

// Stores the machine's name in the session context, where the journal triggers read it back as
// POSTE. USER_SESSION variables live as long as the connection, so this is needed again after
// reconnecting; otherwise the journal line carries only the client address, when there is one.
void declarePost(const QSqlDatabase& db) {
    scalar(db,
           QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'POSTE', ?) FROM RDB$DATABASE"),
           {QSysInfo::machineHostName()});
}

// The single map from a task to the table privileges it brings. A change here reaches existing
// users only when applyRights runs for them again. It also changes commonReads, since a table
// listed under reads is no longer open to everyone, and the task named in refusal messages.
const std::vector<TaskGrant>& taskGrants() {
    // Built once, at the first call, and then shared by reference. The order matters where a table
    // appears under several tasks, because taskFor returns the first match.
    static const std::vector<TaskGrant> grants{
        {QStringLiteral("B_PROJET"),
         L({"ENTREPRISE", "PROJET", "PROJET_CONTRAT", "PROJET_CONTRAT_BLOC",
            "PROJET_CONTRAT_BLOC_TRAVAUX"}),
         {}},
        {QStringLiteral("B_TRAVAUX"), L({"TRAVAUX", "TRAVAUX_DETAIL"}), {}},
        {QStringLiteral("B_Situation_Projet"),
         L({"PROJET_CONTRAT_SITUATION", "PROJET_CONTRAT_SITUATION_LIG", "PROJET_CONTRAT_PAIEMENT",
            "PAIEMENT_SITUATION"}),
         {}},
        {QStringLiteral("B_OUVRIER"), L({"OUVRIER", "OUVRIER_SOLDE_INITIAL"}), {}},
        {QStringLiteral("B_TRAVAUX_OUVRIER"),
         L({"OUVRIER_JOURNEE", "OUVRIER_MITRAGE", "OUVRIER_VERSEMENT"}),
         {}},
        {QStringLiteral("B_Achat"),
         L({"FOURNISSEUR", "FOURNISSEUR_SOLDE_INITIAL", "ACHAT", "ACHAT_LIG", "ACHAT_AFFECTATION"}),
         {}},
        {QStringLiteral("B_Produit"), L({"PRODUIT"}), {}},
        {QStringLiteral("B_Les_Comptes"), L({"COMPTES"}), {}},
        {QStringLiteral("B_Encaisse_Decaisse"), L({"ENCAISSEMENT_DECAISSEMENT", "CATEGORIE"}), {}},
        {QStringLiteral("B_IDENTITE"), L({"IDENTITE"}), {}},
        {QStringLiteral("B_Journal"), {}, L({"JOURNAL"})},
        // An issued statement is a record: issuing only adds it, its
        // cancellation (a right of its own) only removes it.
        {QStringLiteral("B_Emettre_Situation"), {}, {}, false, false,
         L({"SITUATION_EMISE", "SITUATION_EMISE_LIG", "AVENANT_EMIS"}), {}},
        {QStringLiteral("B_Annuler_Emission"), {}, {}, false, false, {},
         L({"SITUATION_EMISE", "SITUATION_EMISE_LIG", "AVENANT_EMIS"})},
        // Retention given back; the final account, drawn (a record that
        // stays) and cancelled under rights of their own.
        {QStringLiteral("B_Restitution_Retenue"), L({"RESTITUTION_RETENUE"}), {}},
        {QStringLiteral("B_Decompte_Definitif"), {}, {}, false, false, L({"DECOMPTE_DEFINITIF"}), {}},
        {QStringLiteral("B_Annuler_Decompte"), {}, {}, false, false, {}, L({"DECOMPTE_DEFINITIF"})},
        {QStringLiteral("B_TVA_Mensuelle"), {}, {}},
        // Amendments change the contract's works through their own triggers.
        {QStringLiteral("B_Avenant"), L({"AVENANT", "AVENANT_LIG"}), {}},
        // Lists: they read what every user reads, and write nothing.
        {QStringLiteral("B_Situations_Impayees"), {}, {}},
        {QStringLiteral("B_Bons_Impayes"), {}, {}},
        {QStringLiteral("B_Utilisateur"), {}, {}, true, true},
        {QStringLiteral("B_Sauvgarger_Base"), {}, {}, true},
        {QStringLiteral("B_Restore_base"), {}, {}, true},
        {QStringLiteral("B_Restore_base_Principal"), {}, {}, true},
    };
    return grants;
}

// Finds the task that opens a table, for the message shown after a refusal. Full write lists are
// tried first, then the lists limited to adding or removing. For SITUATION_EMISE no task has full
// writing, so DELETE gives B_Annuler_Emission while INSERT gives B_Emettre_Situation.
QString taskFor(const QString& table, bool write, const QString& operation) {
    for (const TaskGrant& g : taskGrants())
        if ((write ? g.writes : g.reads).contains(table)) return g.task;
    // Reading depends on a task only for tables listed under reads, such as JOURNAL. For the
    // others an empty string says that no task governs it.
    if (!write) return {};
    // Operations other than DELETE, UPDATE included, are looked up among the inserts.
    const bool deleting = operation == QLatin1String("DELETE");
    for (const TaskGrant& g : taskGrants())
        if ((deleting ? g.deletes : g.inserts).contains(table)) return g.task;
    // Last resort for a table listed only on the other side, for instance a DELETE on one that
    // tasks may only add to: the nearest task is named rather than none.
    for (const TaskGrant& g : taskGrants())
        if (g.inserts.contains(table) || g.deletes.contains(table)) return g.task;
    return {};
}

QString issueTask() {
    return QStringLiteral("B_Emettre_Situation");
}

QString cancelIssueTask() {
    return QStringLiteral("B_Annuler_Emission");
}

// The tables applyRights opens for reading to active users whatever their tasks. Giving a table to
// a task's reads removes it from here.
QStringList commonReads() {
    // Every table of the program but the journal; the stored tables too
    // (screens read the balances they keep).
    QStringList out;
    QStringList reserved;
    for (const TaskGrant& g : taskGrants())
        reserved += g.reads;
    for (const TableDef& t : schema::tables())
        if (!reserved.contains(t.name)) out << t.name;
    // A stored table may also be described among the ordinary ones; the test keeps it from being
    // listed, and so granted, twice.
    for (const StoredTable& t : schema::storedTables())
        if (!out.contains(t.name)) out << t.name;
    return out;
}

QString journalTask() {
    return QStringLiteral("B_Journal");
}

// The tables that receive a JR_ trigger. Each name must be known to schema::table, which throws
// otherwise and would stop installJournal. Removing a name here does not drop a trigger already
// installed.
QStringList journaledTables() {
    return L({"PROJET_CONTRAT", "PROJET_CONTRAT_BLOC_TRAVAUX", "PROJET_CONTRAT_SITUATION",
              "PROJET_CONTRAT_SITUATION_LIG", "PROJET_CONTRAT_PAIEMENT", "PAIEMENT_SITUATION", "OUVRIER",
              "OUVRIER_SOLDE_INITIAL", "OUVRIER_JOURNEE", "OUVRIER_MITRAGE", "OUVRIER_VERSEMENT",
              "FOURNISSEUR_SOLDE_INITIAL", "ACHAT", "ACHAT_LIG", "ACHAT_AFFECTATION", "COMPTES",
              "ENCAISSEMENT_DECAISSEMENT", "UTILISATEUR", "UTILISATEUR_TACHE",
              "SITUATION_EMISE", "RESTITUTION_RETENUE", "DECOMPTE_DEFINITIF",
              "AVENANT", "AVENANT_LIG"});
}

// Makes a delimited identifier, so that case, spaces and accents in a user's name reach the server
// unchanged. An inner double quote is doubled, the SQL way of keeping it in the name.
QString quoted(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Returns the sentence to show, or an empty string when the name is acceptable. createUser and
// addUser throw it, while prepareDatabase and convertUsers use it to pass over old names the
// server could not hold.
QString nameProblem(const QString& name) {
    if (name.trimmed().isEmpty()) return QStringLiteral("Le nom de l'utilisateur est vide.");
    if (name != name.trimmed())
        return QStringLiteral(
            "Le nom de l'utilisateur ne peut pas commencer ni finir par une espace.");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('"'))
            return QStringLiteral("Le nom de l'utilisateur contient un caractère refusé.");
    // The limit is in UTF-8 bytes, not letters: 31 plain letters pass, but 16 letters "é" make 32
    // bytes and are refused.
    if (name.toUtf8().size() > 31)
        return QStringLiteral("Le nom de l'utilisateur est trop long pour le serveur "
                              "(31 octets au plus, une lettre accentuée en compte deux).");
    return {};
}

// Same convention as nameProblem: empty means acceptable. The length counts QString's UTF-16
// units, so an accented letter in its usual composed form counts once here, unlike in a name.
QString passwordProblem(const QString& password) {
    if (password.isEmpty()) return QStringLiteral("Le mot de passe ne peut pas être vide.");
    if (password.size() < 6)
        return QStringLiteral("Le mot de passe doit avoir au moins 6 caractères.");
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Le mot de passe contient un caractère refusé.");
    return {};
}

// Translates a server error into a sentence for the user, testing the known patterns in order. An
// empty result means that none matched, and the caller must then fall back on another text. The
// patterns rely on the server's English wording and on the exception names of the schema.
QString frenchText(const QString& serverText) {
    const QString t = serverText;
    static const QRegularExpression noPermission(
        QStringLiteral("no permission for (\\w+) access to (TABLE|VIEW|COLUMN|PROCEDURE) "
                       "([A-Z0-9_$]+)(?:\\.([A-Z0-9_$]+))?"));
    // Captures 1 and 3 are the operation and the table; a column after the dot is matched but not
    // used. "no permission for DELETE access to TABLE AVENANT_EMIS" gives DELETE and AVENANT_EMIS,
    // hence the task B_Annuler_Emission.
    const QRegularExpressionMatch m = noPermission.match(t);
    if (m.hasMatch()) {
        const QString op = m.captured(1);
        const QString table = m.captured(3);
        const bool write = op != QLatin1String("SELECT");
        const QString task = taskFor(table, write, op);
        if (!task.isEmpty())
            return QStringLiteral("Refusé par la base : il vous faut le droit « %1 » (%2 de %3).")
                .arg(task, write ? QStringLiteral("écriture") : QStringLiteral("lecture"), table);
        return QStringLiteral("Refusé par la base : %1 n'est écrit que par la base elle-même.")
            .arg(table);
    }
    // The refusals of issued statements and amendments carry their own
    // French sentence.
    static const QRegularExpression issued(
        QStringLiteral("E_(?:SITUATION_(?:EMISE|ORDRE)|AVENANT)\\s*\\n?\\s*([^\\n]+)"));
    // The sentence is what follows the exception's name, up to the end of its line. From
    // "E_AVENANT - Texte - At trigger X" the capture is "- Texte - At trigger X", and removing
    // both matches of the dashes pattern leaves "Texte".
    if (const QRegularExpressionMatch e = issued.match(t); e.hasMatch()) {
        // Said on one line, the server's words come between dashes.
        static const QRegularExpression dashes(
            QStringLiteral("^-\\s*|\\s+-\\s+At (?:trigger|procedure) .*$"));
        return e.captured(1).remove(dashes).trimmed();
    }
    // So do those of the retention released and the final account.
    static const QRegularExpression closing(
        QStringLiteral("E_(?:RESTITUTION_RETENUE|DECOMPTE_DEFINITIF)[\\s-]*([^\\n]+?)"
                       "(?:\\s+-\\s+At (?:trigger|procedure) [^\\n]*)?(?:\\n|$)"));
    // Here the pattern itself swallows the leading dashes and line breaks, and its lazy capture
    // stops before " - At trigger" or at the end of the line, so trimming is enough.
    if (const QRegularExpressionMatch e = closing.match(t); e.hasMatch())
        return e.captured(1).trimmed();
    if (t.contains(QLatin1String("E_JOURNAL_FIGE")))
        return QStringLiteral("Le journal des modifications ne peut être ni modifié ni supprimé.");
    if (t.contains(QLatin1String("Your user name and password are not defined")))
        return QStringLiteral("Nom d'utilisateur ou mot de passe incorrect (ou compte désactivé).");
    // The server's own words are kept on one line in brackets, since they may carry the host or
    // the cause needed to repair the connection.
    if (t.contains(QLatin1String("Unable to complete network request")) ||
        t.contains(QLatin1String("Failed to establish a connection")) ||
        t.contains(QLatin1String("Connection refused")))
        return QStringLiteral(
                   "Le serveur de la base ne répond pas : vérifiez qu'il est allumé, que "
                   "le service Firebird y tourne et que le réseau passe.\n(%1)")
            .arg(t.simplified());
    if (t.contains(QLatin1String("I/O error during")) &&
        (t.contains(QLatin1String("No such file")) || t.contains(QLatin1String("open"))))
        return QStringLiteral(
                   "La base de données est introuvable ou illisible sur le serveur.\n(%1)")
            .arg(t.simplified());
    return {};
}

// Asks the server's list of accounts, not the table UTILISATEUR; the two can differ. Firebird
// shows an ordinary user only his own row there, so looking for someone else needs an
// administrator's connection.
bool userExists(const QSqlDatabase& db, const QString& name) {
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = ?"),
                  {name})
               .toInt() > 0;
}

namespace {
// Marks an account whose password was given by someone else and is still to be changed. It is
// written unquoted in TAGS, where the server folds it to upper case; it must stay in upper case
// here for the comparison with SEC$KEY to match.
const QLatin1String kTemporaryTag("MDP_PROVISOIRE");

// Gives the clause that sets or removes the mark. Its leading space matters, as callers append it
// directly to the statement.
QString temporaryTag(bool temporary) {
    return temporary ? QStringLiteral(" TAGS (%1 = '1')").arg(kTemporaryTag)
                     : QStringLiteral(" TAGS (DROP %1)").arg(kTemporaryTag);
}
} // namespace

// Leaves the account able to log in with this password, whether or not it existed. The name and
// password are checked before anything is sent. Table rights are not given here; applyRights does
// that.
void createUser(const QSqlDatabase& admin, const QString& name, const QString& password,
                bool temporary) {
    if (const QString why = nameProblem(name); !why.isEmpty()) throw DbError(why);
    if (const QString why = passwordProblem(password); !why.isEmpty()) throw DbError(why);
    // CREATE USER would fail on an existing name. The account is taken over instead: it gets the
    // new password and mark, and is activated in case it had been disabled.
    if (userExists(admin, name)) {
        setPassword(admin, name, password, temporary);
        setActive(admin, name, true);
        return;
    }
    // Both values go through one arg call, which does not scan inserted text again: a name or
    // password containing %1 or %2 stays intact. Two chained calls would replace it. A new account
    // has no mark to remove, so the clause is added only for a temporary password.
    run(admin, QStringLiteral("CREATE USER %1 PASSWORD %2").arg(quoted(name), literal(password)) +
                   (temporary ? temporaryTag(true) : QString()));
}

// Password and mark change in one statement, so they cannot disagree: a lasting password always
// clears the mark that a temporary one had set. The account must exist.
void setPassword(const QSqlDatabase& admin, const QString& name, const QString& password,
                 bool temporary) {
    if (const QString why = passwordProblem(password); !why.isEmpty()) throw DbError(why);
    run(admin, QStringLiteral("ALTER USER %1 SET PASSWORD %2").arg(quoted(name), literal(password)) +
                   temporaryTag(temporary));
}

// Looks at the connected user's own attributes. The presence of the key is enough, since
// temporaryTag drops it rather than setting another value.
bool hasTemporaryPassword(const QSqlDatabase& db) {
    return RowSet::fetch(db,
                         QStringLiteral("SELECT 1 FROM SEC$USER_ATTRIBUTES WHERE SEC$USER_NAME = "
                                        "CURRENT_USER AND SEC$KEY = ?"),
                         {QString(kTemporaryTag)})
               .rowCount() > 0;
}

// Opens or closes the login on the server only. The column ACTIF, which applyRights reads, is a
// separate setting that the caller must keep in step.
void setActive(const QSqlDatabase& admin, const QString& name, bool active) {
    run(admin,
        QStringLiteral("ALTER USER %1 %2")
            .arg(quoted(name), active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")));
}

// Privileges are held in the database and accounts in the server's security database, so dropping
// the account alone would leave the grants to the next user of that name. Only these two are
// removed here; the row in UTILISATEUR is left as it is. An account already gone is not an error.
void dropUser(const QSqlDatabase& admin, const QString& name) {
    run(admin, QStringLiteral("REVOKE ALL ON ALL FROM USER %1").arg(quoted(name)));
    if (userExists(admin, name)) run(admin, QStringLiteral("DROP USER %1").arg(quoted(name)));
}

// Creates the user on both sides: his rows in the program's tables, then the server account and
// its grants. The checks come before the first write. No transaction is opened here, so after a
// later failure undoing the rows is up to the caller.
void addUser(const QSqlDatabase& admin, const QString& name, const QString& password,
             const QStringList& tasks, bool temporary) {
    if (const QString why = nameProblem(name); !why.isEmpty()) throw DbError(why);
    const RowSet known = RowSet::fetch(admin, QStringLiteral("SELECT TACHE FROM TACHE"));
    QSet<QString> all;
    for (int i = 0; i < known.rowCount(); ++i)
        all.insert(known.value(i, QStringLiteral("TACHE")).toString().trimmed());
    // An unknown task is refused rather than ignored; otherwise it would be silently lost, as rows
    // are written from the known tasks only.
    for (const QString& task : tasks)
        if (!all.contains(task)) throw DbError(QStringLiteral("Droit inconnu : %1").arg(task));
    if (RowSet::fetch(admin, QStringLiteral("SELECT 1 FROM UTILISATEUR WHERE UTILISATEUR = ?"),
                      {name})
            .rowCount() > 0)
        throw DbError(QStringLiteral("L'utilisateur « %1 » existe déjà.").arg(name));
    exec(admin, QStringLiteral("INSERT INTO UTILISATEUR (UTILISATEUR, ACTIF) VALUES (?, 1)"),
         {name});
    // One row for each known task, held or not: with tasks = {B_PROJET}, that row gets VALIDE 1
    // and the others 0.
    for (const QString& task : all)
        exec(admin,
             QStringLiteral(
                 "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) VALUES (?, ?, ?)"),
             {name, task, tasks.contains(task) ? 1 : 0});
    createUser(admin, name, password, temporary);
    setActive(admin, name, true);
    // Must come last: it reads the rows inserted above, and it sets the server's admin role only
    // if the account already exists.
    applyRights(admin, name);
}

// Rebuilds a user's privileges from nothing according to UTILISATEUR and UTILISATEUR_TACHE, so it
// can be repeated and must be called after a change to either. Until the grants are finished, the
// user has only part of his rights.
void applyRights(const QSqlDatabase& admin, const QString& name) {
    const QString who = QStringLiteral("USER ") + quoted(name);
    // Starting from nothing means a task withdrawn since the last call needs no tracking: whatever
    // is not granted again below is gone.
    run(admin, QStringLiteral("REVOKE ALL ON ALL FROM ") + who);
    // A null ACTIF counts as active. A missing row is told apart by the count that follows.
    const bool active =
        scalar(admin,
               QStringLiteral("SELECT COALESCE(ACTIF, 1) FROM UTILISATEUR WHERE UTILISATEUR = ?"),
               {name})
            .toInt() == 1;
    const bool exists =
        scalar(admin, QStringLiteral("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = ?"),
               {name})
            .toInt() > 0;
    // An unknown or inactive user stops here with no privileges on the database. The admin role is
    // kept in the server's security database, out of reach of the REVOKE above, so it is taken
    // back separately.
    if (!exists || !active) {
        if (userExists(admin, name))
            run(admin, QStringLiteral("ALTER USER %1 REVOKE ADMIN ROLE").arg(quoted(name)));
        return;
    }
    QSet<QString> held;
    // admin holds all the tasks of the map whatever his rows say, so a row set to 0 by mistake
    // cannot lock him out of managing rights.
    if (name == kAdmin) {
        for (const TaskGrant& g : taskGrants())
            held.insert(g.task);
    } else {
        const RowSet rows = RowSet::fetch(
            admin,
            QStringLiteral(
                "SELECT TACHE FROM UTILISATEUR_TACHE WHERE UTILISATEUR = ? AND VALIDE = 1"),
            {name});
        for (int r = 0; r < rows.rowCount(); ++r)
            held.insert(rows.value(r, 0).toString());
    }
    // What a stored figure holds is written by its triggers only: the columns
    // a user may change are the others.
    QHash<QString, QStringList> stored;
    for (const StoredFigure& f : schema::storedFigures())
        stored[f.table] << f.column;

    for (const QString& table : commonReads())
        run(admin, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(table, who));
    // The two flags add up over the tasks held: one task that asks for a role is enough, and the
    // role is given once after the loop.
    bool adminRole = false;
    bool manageUsers = false;
    for (const TaskGrant& g : taskGrants()) {
        if (!held.contains(g.task)) continue;
        adminRole = adminRole || g.adminRole;
        manageUsers = manageUsers || g.manageUsers;
        for (const QString& table : g.reads)
            run(admin, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(table, who));
        for (const QString& table : g.inserts)
            run(admin, QStringLiteral("GRANT INSERT ON %1 TO %2").arg(table, who));
        for (const QString& table : g.deletes)
            run(admin, QStringLiteral("GRANT DELETE ON %1 TO %2").arg(table, who));
        for (const QString& table : g.writes) {
            // INSERT and DELETE apply to whole rows, so only UPDATE can be limited to columns.
            run(admin, QStringLiteral("GRANT INSERT, DELETE ON %1 TO %2").arg(table, who));
            const TableDef* def = schema::find(table);
            QStringList cols;
            // For a table with columns A, B and C whose stored figure is C, cols becomes A, B and
            // the grant is UPDATE (A, B). A table without stored figures gets UPDATE as a whole. A
            // column added to the former kind stays closed to users until it is in the schema and
            // applyRights has run again.
            if (def)
                for (const ColumnDef& c : def->columns)
                    if (!stored.value(table).contains(c.name)) cols << c.name;
            run(admin, stored.contains(table) && !cols.isEmpty()
                           ? QStringLiteral("GRANT UPDATE (%1) ON %2 TO %3")
                                 .arg(cols.join(QStringLiteral(", ")), table, who)
                           : QStringLiteral("GRANT UPDATE ON %1 TO %2").arg(table, who));
        }
    }
    // This role belongs to the database, so the REVOKE ALL at the start has already withdrawn it
    // from a user who no longer needs it.
    if (adminRole) run(admin, QStringLiteral("GRANT RDB$ADMIN TO ") + who);
    // Always set one way or the other, because REVOKE ALL does not touch it. The test is needed
    // since a user may have rows before his server account exists, and ALTER USER would then fail.
    if (userExists(admin, name))
        run(admin, QStringLiteral("ALTER USER %1 %2 ADMIN ROLE")
                       .arg(quoted(name),
                            manageUsers ? QStringLiteral("GRANT") : QStringLiteral("REVOKE")));
}

// ALTER CURRENT USER lets a user without any administrator's right change his own password. The
// temporary mark goes in the same statement, so hasTemporaryPassword answers false afterwards.
void changeOwnPassword(const QSqlDatabase& db, const QString& password) {
    if (const QString why = passwordProblem(password); !why.isEmpty()) throw DbError(why);
    run(db, QStringLiteral("ALTER CURRENT USER SET PASSWORD ") + literal(password) +
                temporaryTag(false));
}

// Must run after triggers, procedures or functions are created or altered, as it sees only the
// dependencies the server has recorded by then. It adds grants and withdraws none.
void grantObjects(const QSqlDatabase& owner) {
    // What each trigger, procedure and function of the program reads, writes or runs
    // (the server's own list of dependencies): granted to it, so that it
    // works for a user who holds no right on the tables it keeps.
    const RowSet deps = RowSet::fetch(
        owner,
        QStringLiteral(
            "SELECT DISTINCT TRIM(D.RDB$DEPENDENT_NAME), D.RDB$DEPENDENT_TYPE, "
            "TRIM(D.RDB$DEPENDED_ON_NAME), D.RDB$DEPENDED_ON_TYPE FROM RDB$DEPENDENCIES D "
            "WHERE D.RDB$DEPENDENT_TYPE IN (2, 5, 15) AND D.RDB$DEPENDED_ON_TYPE IN (0, 5, 7, 14, 15) "
            "AND D.RDB$DEPENDED_ON_NAME NOT STARTING WITH 'RDB$' "
            "AND D.RDB$DEPENDED_ON_NAME NOT STARTING WITH 'MON$' "
            "AND D.RDB$DEPENDED_ON_NAME NOT STARTING WITH 'SEC$' "
            "AND (D.RDB$DEPENDENT_TYPE IN (5, 15) OR EXISTS (SELECT 1 FROM RDB$TRIGGERS T WHERE "
            "T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME AND COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0))"));
    // Already held privileges are skipped: the server would keep a copy of each.
    const RowSet held = RowSet::fetch(
        owner, QStringLiteral("SELECT TRIM(RDB$USER), TRIM(RDB$RELATION_NAME), RDB$PRIVILEGE FROM "
                              "RDB$USER_PRIVILEGES WHERE RDB$USER_TYPE IN (2, 5, 15)"));
    QSet<QString> have;
    for (int r = 0; r < held.rowCount(); ++r)
        have.insert(held.value(r, 0).toString() + QLatin1Char('|') + held.value(r, 1).toString() +
                    QLatin1Char('|') + held.value(r, 2).toString().trimmed());
    for (int r = 0; r < deps.rowCount(); ++r) {
        const QString object = deps.value(r, 0).toString();
        const int type = deps.value(r, 1).toInt();
        // The query lets through only types 2, 5 and 15, so what is neither a trigger nor a
        // function is a procedure.
        const QString kind = type == 2    ? QStringLiteral("TRIGGER")
                             : type == 15 ? QStringLiteral("FUNCTION")
                                          : QStringLiteral("PROCEDURE");
        const QString on = deps.value(r, 2).toString();
        const int onType = deps.value(r, 3).toInt();
        const auto need = [&](const QString& letter) {
            return !have.contains(object + QLatin1Char('|') + on + QLatin1Char('|') + letter);
        };
        const QString to = kind + QLatin1Char(' ') + object;
        if (onType == 0) {
            // The four privileges are granted together, so a single missing one is reason enough
            // to grant the set again. The dependency tells that a table is used, not how.
            if (need(QStringLiteral("S")) || need(QStringLiteral("I")) ||
                need(QStringLiteral("U")) || need(QStringLiteral("D")))
                run(owner,
                    QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(on, to));
        } else if (onType == 5) {
            if (need(QStringLiteral("X")))
                run(owner, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO %2").arg(on, to));
        } else if (onType == 15) {
            if (need(QStringLiteral("X")))
                run(owner, QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(on, to));
        } else if (onType == 14) {
            if (need(QStringLiteral("G")))
                run(owner, QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2").arg(on, to));
        } else if (onType == 7) {
            if (need(QStringLiteral("G")))
                run(owner, QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO %2").arg(on, to));
        }
    }
}

namespace {

// The text of one row in the journal: "COLUMN=value" a line, the stored
// figures left out (the database computes them; they are not a change).
QString rowText(const TableDef& t, const QString& row, const QStringList& skip) {
    // Builds an SQL expression, not a value: for the column NOM and the row OLD, the part is
    // 'NOM=' || COALESCE(OLD.NOM, ''). Without COALESCE a single null column would make the whole
    // text null. Blob columns are left out, so a change to them alone leaves no trace in the
    // journal.
    QStringList parts;
    for (const ColumnDef& c : t.columns) {
        if (c.type == ColType::Blob || skip.contains(c.name)) continue;
        parts << QStringLiteral("'%1=' || COALESCE(%2.%1, '')").arg(c.name, row);
    }
    return parts.join(QStringLiteral(" || ASCII_CHAR(10) || "));
}

// Same kind of expression for the key columns, separated by commas. A table without a key gives an
// empty SQL literal, which keeps the trigger's text valid.
QString keyText(const TableDef& t, const QString& row) {
    QStringList parts;
    for (const QString& k : t.key)
        parts << QStringLiteral("'%1=' || COALESCE(%2.%1, '')").arg(k, row);
    return parts.isEmpty() ? QStringLiteral("''") : parts.join(QStringLiteral(" || ', ' || "));
}

// Writes the trigger that adds one line to JOURNAL for each row inserted, changed or deleted, with
// its text before and after. An insertion leaves AV null and a deletion leaves AP null.
QString journalTrigger(const TableDef& t) {
    QStringList stored;
    for (const StoredFigure& f : schema::storedFigures())
        if (f.table == t.name) stored << f.column;
    const QString name = QStringLiteral("JR_") + t.name;
    // Position 30000 places it after the table's AFTER triggers of lower position. An update that
    // leaves both texts equal, such as one of a stored figure alone, exits without a line. TRIM is
    // there because IIF pads 'Ajout' to the length of the longest word. The key is cut to 250
    // characters.
    return QStringLiteral(
               "CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION "
               "30000 AS\n"
               "DECLARE AV BLOB SUB_TYPE TEXT;\n"
               "DECLARE AP BLOB SUB_TYPE TEXT;\n"
               "BEGIN\n"
               "  IF (NOT INSERTING) THEN AV = %3;\n"
               "  IF (NOT DELETING) THEN AP = %4;\n"
               "  IF (UPDATING AND :AV = :AP) THEN EXIT;\n"
               "  INSERT INTO JOURNAL (UTILISATEUR, POSTE, TABLE_NOM, OPERATION, CLE, AVANT, "
               "APRES)\n"
               "  VALUES (CURRENT_USER, TRIM(COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'POSTE'), "
               "'') || ' ' ||\n"
               "    COALESCE(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS'), '')), '%2',\n"
               "    TRIM(IIF(INSERTING, 'Ajout', IIF(UPDATING, 'Modification', 'Suppression'))),\n"
               "    LEFT(IIF(DELETING, %5, %6), 250), :AV, :AP);\n"
               "END")
        .arg(name, t.name, rowText(t, QStringLiteral("OLD"), stored),
             rowText(t, QStringLiteral("NEW"), stored), keyText(t, QStringLiteral("OLD")),
             keyText(t, QStringLiteral("NEW")));
}

} // namespace

// Creates or renews the journal triggers; running it again changes nothing when they are up to
// date. The table JOURNAL must already exist, since the triggers insert into it.
void installJournal(const QSqlDatabase& owner) {
    for (const QString& table : journaledTables()) {
        const TableDef& t = schema::table(table);
        const QString sql = journalTrigger(t);
        // Made again only when its text differs (a column added since).
        const QString current =
            scalar(owner,
                   QStringLiteral(
                       "SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"),
                   {QStringLiteral("JR_") + table})
                .toString();
        // Only the part from the first DECLARE on is compared, as the heading is not taken from
        // the stored source. A change to the heading alone, such as the position, therefore does
        // not cause the trigger to be made again.
        const QString body = sql.mid(sql.indexOf(QLatin1String("\nDECLARE")) + 1);
        if (!current.isEmpty() && current.trimmed() == body.trimmed()) continue;
        run(owner, sql);
    }
}

// Brings an older database up to the present structure. Each step first asks the system tables
// whether its object is there, so an interrupted upgrade can be run again. Errors are not caught
// here: the DbError goes to the caller.
void upgradeSchema(const QSqlDatabase& owner) {
    QSqlDatabase db = owner;
    const auto count = [&](const char* sql, const QString& name) {
        return scalar(db, QString::fromLatin1(sql), {name}).toInt() > 0;
    };
    if (!count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'UTILISATEUR' "
               "AND RDB$FIELD_NAME = ?",
               QStringLiteral("ACTIF"))) {
        run(db, QStringLiteral("ALTER TABLE UTILISATEUR ADD ACTIF INTEGER DEFAULT 1"));
        // The users already there are made active, so adding the column shuts nobody out.
        run(db, QStringLiteral("UPDATE UTILISATEUR SET ACTIF = 1"));
    }
    if (!count("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?",
               QStringLiteral("FK_UT_UTILISATEUR"))) {
        // Rights left behind by users deleted before would come back with
        // the next user of that name.
        run(db, QStringLiteral("DELETE FROM UTILISATEUR_TACHE T WHERE NOT EXISTS (SELECT 1 FROM "
                               "UTILISATEUR U WHERE U.UTILISATEUR = T.UTILISATEUR)"));
        // The key could not be created while rows without a user remained, hence the deletion
        // first. From then on, renaming a user carries his tasks along and deleting him removes
        // them.
        run(db, QStringLiteral(
                    "ALTER TABLE UTILISATEUR_TACHE ADD CONSTRAINT FK_UT_UTILISATEUR FOREIGN KEY "
                    "(UTILISATEUR) REFERENCES UTILISATEUR (UTILISATEUR) ON UPDATE CASCADE ON "
                    "DELETE CASCADE"));
    }
    // The journal's table, its number, its guard: as a new database has them.
    const struct {
        // Start of the statements to pick from the schema script. The space after JOURNAL in the
        // first one keeps out tables whose name merely begins that way.
        const char* prefix;
        // Query counting the objects of that name, with the name as its only parameter.
        const char* present;
        // Position of the object's name among the words, from 0: 2 in CREATE TABLE JOURNAL, but 3
        // in CREATE DESCENDING INDEX IX_JOURNAL_..., which has one word more.
        int nameAt;
    } parts[] = {
        {"CREATE TABLE JOURNAL ", "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?",
         2},
        {"CREATE SEQUENCE SEQ_JOURNAL",
         "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?", 2},
        {"CREATE EXCEPTION E_JOURNAL_",
         "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?", 2},
        {"CREATE DESCENDING INDEX IX_JOURNAL_",
         "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?", 3},
        {"CREATE INDEX IX_JOURNAL_", "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?",
         2},
        {"CREATE TRIGGER JR_JOURNAL",
         "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
        {"CREATE TRIGGER EV_JOURNAL",
         "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", 2},
    };
    const QStringList script = DatabaseCreator::splitStatements(DatabaseCreator::schemaScript());
    // The order of parts, not that of the script, decides the order of creation: the table comes
    // first because the indexes and triggers need it.
    for (const auto& part : parts)
        for (const QString& statement : script) {
            if (!statement.startsWith(QLatin1String(part.prefix))) continue;
            QString name = statement.section(QLatin1Char(' '), part.nameAt, part.nameAt);
            // Cuts off a bracket written against the name, so that NAME(COLUMN gives NAME;
            // otherwise the object would never be found and would be created a second time.
            name = name.section(QLatin1Char('('), 0, 0).trimmed();
            if (count(part.present, name)) continue;
            run(db, statement);
        }
    // The change triggers need the table JOURNAL made above, and the grants need the triggers.
    installJournal(db);
    grantObjects(db);
}

// Registers missing tasks, installs the journal, makes sure of admin and applies the rights of the
// users. Can be run again on a prepared database. On false, error holds the reason if given, and
// the steps already done are not undone here.
bool prepareDatabase(const QSqlDatabase& owner, const QString& adminPassword, QString* error) {
    QSqlDatabase db = owner;
    try {
        if (!isOwnerConnection(db))
            throw DbError(QStringLiteral("Seul le propriétaire de la base (SYSDBA, sur le poste "
                                         "serveur) peut la préparer."));
        // An empty password is accepted only when admin already has a server account, whose
        // password then stays as it is.
        if (!adminPassword.isEmpty()) {
            if (const QString why = passwordProblem(adminPassword); !why.isEmpty())
                throw DbError(why);
        } else if (!userExists(db, kAdmin)) {
            throw DbError(QStringLiteral("Le mot de passe de admin ne peut pas être vide."));
        }
        // Tasks first: the grants follow them.
        for (const QString& task : schema::standardTasks() + schema::initialTasks()) {
            // The two lists overlap, so a task may come round twice; the tests for existing rows
            // make the second pass harmless. They also leave earlier choices alone: a right
            // already set to 0 stays 0, and only missing rows are added, at 1 for admin's initial
            // tasks and at 0 otherwise.
            if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM TACHE WHERE TACHE = ?"), {task})
                    .toInt() == 0)
                exec(db, QStringLiteral("INSERT INTO TACHE (TACHE) VALUES (?)"), {task});
            // A task a new database grants "admin" is his here too.
            exec(db,
                 QStringLiteral(
                     "INSERT INTO UTILISATEUR_TACHE (UTILISATEUR, TACHE, VALIDE) SELECT "
                     "U.UTILISATEUR, "
                     "?, IIF(U.UTILISATEUR = ? AND ? = 1, 1, 0) FROM UTILISATEUR U WHERE NOT EXISTS "
                     "(SELECT 1 FROM UTILISATEUR_TACHE X "
                     "WHERE X.UTILISATEUR = U.UTILISATEUR AND X.TACHE = ?)"),
                 {task, kAdmin, schema::initialTasks().contains(task) ? 1 : 0, task});
        }
        installJournal(db);
        grantObjects(db);
        // This row must exist before the loop below, which goes through UTILISATEUR; without it
        // admin would be given no rights at all.
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = ?"),
                   {kAdmin})
                .toInt() == 0)
            exec(db, QStringLiteral("INSERT INTO UTILISATEUR (UTILISATEUR, ACTIF) VALUES (?, 1)"),
                 {kAdmin});
        if (!adminPassword.isEmpty()) createUser(db, kAdmin, adminPassword);
        const RowSet users =
            RowSet::fetch(db, QStringLiteral("SELECT UTILISATEUR FROM UTILISATEUR"));
        for (int r = 0; r < users.rowCount(); ++r) {
            const QString name = users.value(r, 0).toString();
            // A name the server cannot hold has no account to grant to. It is passed over so that
            // it does not stop the others.
            if (nameProblem(name).isEmpty()) applyRights(db, name);
        }
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
    return true;
}

// Gives a server account to the users who have none, then prepares the database. Generated
// passwords come back through drawn, which may already hold entries when the result is false.
// Names that cannot be converted are listed in refused and do not by themselves make the result
// false.
bool convertUsers(const QSqlDatabase& owner, const QString& adminPassword,
                  std::vector<Converted>* drawn, QStringList* refused, QString* error) {
    QSqlDatabase db = owner;
    try {
        const RowSet users =
            RowSet::fetch(db, QStringLiteral("SELECT UTILISATEUR FROM UTILISATEUR ORDER BY 1"));
        // Becomes false with the first refused name, and then keeps the old column PASS in place
        // at the end.
        bool all = true;
        for (int r = 0; r < users.rowCount(); ++r) {
            const QString name = users.value(r, 0).toString();
            if (!nameProblem(name).isEmpty()) {
                if (refused) *refused << name;
                all = false;
                continue;
            }
            // An existing account keeps its password, which lets a conversion that stopped halfway
            // be run again without drawing new ones.
            if (userExists(db, name)) continue;
            QString password = adminPassword;
            if (name != kAdmin) {
                // Characters easily confused when copied by hand are left out, such as I, O, l, 0
                // and 1.
                static const char alphabet[] =
                    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
                password.clear();
                // The array's size includes its closing null, hence the minus one: with 57
                // characters, bounded(57) gives an index from 0 to 56. The system generator is
                // used because these are passwords.
                for (int i = 0; i < 12; ++i)
                    password += QLatin1Char(
                        alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet)) - 1)]);
                // The password is given in clear only here; a caller who passes null has no way to
                // tell it to the user.
                if (drawn) drawn->push_back({name, password});
            }
            // Everyone but admin receives a temporary password, since admin's was chosen by the
            // caller.
            createUser(db, name, password, name != kAdmin);
        }
        // Runs after the accounts exist, so that applyRights can also set their admin role. It has
        // already filled error when it fails.
        if (!prepareDatabase(db, adminPassword, error)) return false;
        // The former verifiers are of no use once everyone logs in to the server.
        if (all && scalar(db, QStringLiteral(
                                  "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                  "RDB$RELATION_NAME = 'UTILISATEUR' AND RDB$FIELD_NAME = 'PASS'"))
                           .toInt() > 0)
            run(db, QStringLiteral("ALTER TABLE UTILISATEUR DROP PASS"));
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
    return true;
}

} // namespace dalu::security
