// dalu_bench_three_posts: three workstations writing at once on one day of
// the cash account, through the program's own write path (Record::post and
// Record::remove, the transfer pair, the purchase document and its lines).
//
//   post 1, workers:   day work and worker payments (from CAISSE) added,
//                      changed and deleted;
//   post 2, treasury:  cash movements on CAISSE and transfers CAISSE -> BNA
//                      added, changed and deleted;
//   post 3, purchases: documents paid from CAISSE, their lines added and
//                      deleted, their discount changed, documents deleted.
//
// Every save of the three touches the stored balance of CAISSE for that day
// (and the per-pair balances of its own area), so they meet each other's
// holds all the time; no post ever touches a row of another, so any refusal
// is a false one. Each post keeps what it believes it saved (by a tag in the
// row) and compares with the database at the end: lost (missing or with
// another value), duplicated (present twice, or present after its delete).
// Then the site checks: every stored figure equal to its sources.
//
//   dalu_bench_three_posts [--ops 400] [--server HOST] [--port N]
// Prints per post: operations by kind and the time they took, false
// refusals (with the first reasons), lost, duplicated.

#include "common/BenchTarget.h"
#include "common/Posts.h"
#include "data/DatabaseCreator.h"
#include "data/DbError.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "seed/SeedChecks.h"
#include "treasury/TreasuryQueries.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace dalu;

namespace {

// Every date and time written by the posts comes from at(), which takes its day from here, so the
// rows differ in hour but share one day.
const QDate kDay(2024, 3, 5);

// adds, changes and deletes count attempts: each is raised before its save is tried, so a refused
// operation is in both its own count and refused. The three together equal the number of loop
// turns, since each turn does exactly one operation.
struct Tally {
    int adds = 0, changes = 0, deletes = 0, refused = 0;
    QStringList reasons;
    void refuse(const QString& what, const QString& why) {
        ++refused;
        // Only the first five reasons are kept for the report; refused still counts the later
        // ones.
        if (reasons.size() < 5) reasons << what + QStringLiteral(": ") + why;
    }
};

// What a post believes is stored: tag -> amount, per table.
using Expected = QHash<QString, double>;

// Compares `expected` with the rows of `sql` (tag, amount): lost and
// duplicated.
void compare(const QSqlDatabase& db, const QString& sql, const QVariantList& params,
             const Expected& expected, int* lost, int* duplicated) {
    const RowSet rows = RowSet::fetch(db, sql, params);
    QHash<QString, int> seen;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString tag = rows.value(r, 0).toString();
        // The first row of an expected tag goes on to the amount check. A second row of the same
        // tag, or a row whose tag is not expected, counts once as duplicated and its amount is not
        // looked at.
        if (++seen[tag] > 1 || !expected.contains(tag)) {
            ++*duplicated;
            continue;
        }
        // Half a cent of tolerance absorbs the rounding of doubles. With 120.50 expected, a stored
        // 120.25 is 0.25 away and counts as lost, because the last accepted change is not what the
        // row holds.
        if (qAbs(rows.value(r, 1).toDouble() - expected.value(tag)) > 0.005) ++*lost;
    }
    // The rows read can't show what is missing, so the expected tags are walked as well: one with
    // no row at all counts as lost.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!seen.contains(it.key())) ++*lost;
}

// A time from 08:00:00 to 17:59:59, as bounded(36000) stops at 35999 seconds, one second short of
// ten hours. The day can't roll over.
QDateTime at(QRandomGenerator& rng) {
    return QDateTime(kDay, QTime(8, 0).addSecs(int(rng.bounded(36000))));
}

// ---- post 1: workers
void workers(const QSqlDatabase& db, int ops, QRandomGenerator& rng, Tally& t, int* lost,
             int* dup) {
    // Both sets change only after a save or delete has succeeded. After a refusal the former state
    // is still expected, so a refused save that was written all the same also shows up in compare.
    Expected days, pays;
    // One map serves both tables because a tag holds the loop index and is used for one row only.
    // Entries of deleted rows stay but are never looked up again, since tags are picked from live.
    QHash<QString, int> keyOf; // tag -> number
    for (int i = 0; i < ops; ++i) {
        // Out of 100 draws about 55 add, 23 change (55 to 77) and 22 delete (78 to 99). Adds
        // outweigh deletes, so the set of live rows tends to grow during the run.
        const int kind = int(rng.bounded(100));
        QString error;
        const bool payment = rng.bounded(2) == 1;
        // Picks the set that goes with the table, so the emptiness test, the random choice and the
        // updates below all concern the same table.
        Expected& live = payment ? pays : days;
        const QString table =
            payment ? QStringLiteral("OUVRIER_VERSEMENT") : QStringLiteral("OUVRIER_JOURNEE");
        const QString num =
            payment ? QStringLiteral("NUM_VERSEMENT") : QStringLiteral("NUM_OPERATION");
        // With no live row in the chosen table there is nothing to change or delete, so the turn
        // becomes an add whatever was drawn. This also keeps the random pick below from indexing
        // an empty list.
        if (kind < 55 || live.isEmpty()) {
            const QString tag = QStringLiteral("P1-%1").arg(i);
            Record r = Record::append(table);
            r.numberOnPost(num);
            // Added amounts end in .25 and changed ones in .5. A change that silently left the
            // added amount in place is therefore off by at least 0.25, well above the tolerance of
            // compare.
            const double amount = double(rng.bounded(1, 5000)) + 0.25;
            r.setValue(QStringLiteral("OUVRIER"), rng.bounded(2) ? "ALI" : "SAID");
            r.setValue(QStringLiteral("NUM_PROJET"), 1);
            r.setValue(QStringLiteral("OBSERVATION"), tag);
            if (payment) {
                r.setValue(QStringLiteral("VERSEMENT"), amount);
                r.setValue(QStringLiteral("DATE_VERSEMENT"), at(rng));
            } else {
                r.setValue(QStringLiteral("DATE_OP"), at(rng));
                r.setValue(QStringLiteral("TRAVAUX"), QStringLiteral("BETON"));
                r.setValue(QStringLiteral("PRIX"), amount);
                // Quantity 1 and no extra make the total equal to the price, so one amount
                // describes the whole row and compare needs to read only TOTAL.
                r.setValue(QStringLiteral("QTE"), 1.0);
                r.setValue(QStringLiteral("EXTRA"), 0.0);
                r.setValue(QStringLiteral("TOTAL"), amount);
            }
            ++t.adds;
            if (!r.post(db, QStringLiteral("p1"), &error)) {
                t.refuse(QStringLiteral("ajout ") + table, error);
                continue;
            }
            live.insert(tag, amount);
            // The number is not set by this code; it is read back from the record after the post,
            // and later changes and deletes need it to reach the row.
            keyOf.insert(tag, r.value(num).toInt());
        } else {
            const QString tag = live.keys().at(int(rng.bounded(int(live.size()))));
            const int key = keyOf.value(tag);
            if (kind < 78) {
                ++t.changes;
                // The row is loaded again for each change rather than kept from the add. No other
                // post touches it, so finding nothing means that a saved row has disappeared; it
                // counts as a refusal here, and as lost at the end if it is still missing.
                std::optional<Record> r = Record::load(db, table, {key});
                if (!r) {
                    t.refuse(QStringLiteral("modification ") + table, QStringLiteral("disparue"));
                    continue;
                }
                const double amount = double(rng.bounded(1, 5000)) + 0.5;
                if (payment) {
                    r->setValue(QStringLiteral("VERSEMENT"), amount);
                } else {
                    r->setValue(QStringLiteral("PRIX"), amount);
                    // Price and total move together to keep the row consistent with its quantity
                    // of 1; TOTAL is the one compared at the end.
                    r->setValue(QStringLiteral("TOTAL"), amount);
                }
                if (!r->post(db, QStringLiteral("p1"), &error)) {
                    t.refuse(QStringLiteral("modification ") + table, error);
                    continue;
                }
                // Overwrites the amount under the same tag, so only the last accepted value is
                // expected.
                live.insert(tag, amount);
            } else {
                ++t.deletes;
                if (!Record::remove(db, table, {key}, &error)) {
                    t.refuse(QStringLiteral("suppression ") + table, error);
                    continue;
                }
                // From here on a row with this tag is an error: compare counts it as duplicated.
                live.remove(tag);
            }
        }
    }
    // Each table is compared with its own set. The prefix keeps out rows that are not this post's,
    // which would otherwise count as duplicated.
    compare(db,
            QStringLiteral("SELECT OBSERVATION, TOTAL FROM OUVRIER_JOURNEE WHERE OBSERVATION "
                           "STARTING WITH 'P1-'"),
            {}, days, lost, dup);
    compare(db,
            QStringLiteral("SELECT OBSERVATION, VERSEMENT FROM OUVRIER_VERSEMENT WHERE "
                           "OBSERVATION STARTING WITH 'P1-'"),
            {}, pays, lost, dup);
}

// ---- post 2: treasury
void treasuryPost(const QSqlDatabase& db, int ops, QRandomGenerator& rng, Tally& t, int* lost,
                  int* dup) {
    Expected moves, transfers; // transfers: both halves carry the amount
    QHash<QString, int> keyOf;
    // The whole transfer as last saved, needed because a change passes the former state along with
    // the new one and a delete needs its num.
    QHash<QString, treasury::Transfer> stored;
    for (int i = 0; i < ops; ++i) {
        const int kind = int(rng.bounded(100));
        const bool transfer = rng.bounded(2) == 1;
        // Same scheme as in workers: the coin flip picks the set, and an empty set turns the turn
        // into an add.
        Expected& live = transfer ? transfers : moves;
        QString error;
        const double amount = double(rng.bounded(1, 5000)) + 0.75;
        if (kind < 55 || live.isEmpty()) {
            const QString tag = QStringLiteral("P2-%1").arg(i);
            ++t.adds;
            if (transfer) {
                treasury::Transfer tr;
                tr.from = QStringLiteral("CAISSE");
                tr.to = QStringLiteral("BNA");
                tr.amount = amount;
                tr.date = at(rng);
                tr.observation = tag;
                const Record::Failure f =
                    treasury::saveTransfer(db, QStringLiteral("p2"), tr, nullptr, &error);
                if (f != Record::Failure::None) {
                    t.refuse(QStringLiteral("ajout transfert"), error);
                    continue;
                }
                // Stored after the save and not before: num is not set here, yet deleteTransfer is
                // later called with the num of this copy.
                stored.insert(tag, tr);
            } else {
                Record r = Record::append(QStringLiteral("ENCAISSEMENT_DECAISSEMENT"));
                r.numberOnPost(QStringLiteral("NUM"));
                r.setValue(QStringLiteral("CATEGORIE"), rng.bounded(2)
                                                            ? QStringLiteral("Encaissement")
                                                            : QStringLiteral("Decaissement"));
                r.setValue(QStringLiteral("COMPTE1"), QStringLiteral("CAISSE"));
                r.setValue(QStringLiteral("MONTANT"), amount);
                r.setValue(QStringLiteral("DATE_OP"), at(rng));
                r.setValue(QStringLiteral("OBSERVATION"), tag);
                if (!r.post(db, QStringLiteral("p2"), &error)) {
                    t.refuse(QStringLiteral("ajout mouvement"), error);
                    continue;
                }
                keyOf.insert(tag, r.value(QStringLiteral("NUM")).toInt());
            }
            // Reached by both kinds of add, and only on success, as each refusal above has already
            // moved on to the next turn.
            live.insert(tag, amount);
            continue;
        }
        const QString tag = live.keys().at(int(rng.bounded(int(live.size()))));
        if (kind < 78) {
            ++t.changes;
            if (transfer) {
                // A copy of the last accepted state, kept apart from tr so that saveTransfer
                // receives both the old and the new amount.
                const treasury::Transfer was = stored.value(tag);
                treasury::Transfer tr = was;
                tr.amount = amount;
                const Record::Failure f =
                    treasury::saveTransfer(db, QStringLiteral("p2"), tr, &was, &error);
                if (f != Record::Failure::None) {
                    t.refuse(QStringLiteral("modification transfert"), error);
                    continue;
                }
                // Without this the next change of the same transfer would pass an outdated former
                // state.
                stored.insert(tag, tr);
            } else {
                std::optional<Record> r =
                    Record::load(db, QStringLiteral("ENCAISSEMENT_DECAISSEMENT"), {keyOf[tag]});
                if (!r) {
                    t.refuse(QStringLiteral("modification mouvement"), QStringLiteral("disparu"));
                    continue;
                }
                r->setValue(QStringLiteral("MONTANT"), amount);
                if (!r->post(db, QStringLiteral("p2"), &error)) {
                    t.refuse(QStringLiteral("modification mouvement"), error);
                    continue;
                }
            }
            live.insert(tag, amount);
        } else {
            ++t.deletes;
            // Both ways of deleting are reduced to one flag: deleteTransfer reports a Failure
            // value, where None means success, while Record::remove returns true on success.
            bool removed;
            if (transfer)
                removed = treasury::deleteTransfer(db, stored.value(tag).num, &error) ==
                          Record::Failure::None;
            else
                removed = Record::remove(db, QStringLiteral("ENCAISSEMENT_DECAISSEMENT"),
                                         {keyOf[tag]}, &error);
            if (!removed) {
                t.refuse(QStringLiteral("suppression"), error);
                continue;
            }
            live.remove(tag);
        }
    }
    // Single movements and transfer halves share a table and a tag prefix; NUM_TRANSFERT tells
    // them apart. Without that condition the halves would count as duplicated here.
    compare(db,
            QStringLiteral("SELECT OBSERVATION, MONTANT FROM ENCAISSEMENT_DECAISSEMENT WHERE "
                           "OBSERVATION STARTING WITH 'P2-' AND NUM_TRANSFERT IS NULL"),
            {}, moves, lost, dup);
    // The two halves of a transfer: one row per tag and side.
    Expected halves;
    // A transfer P2-7 of 1200.75 becomes two expected rows, "P2-7 Decaissement" and "P2-7
    // Encaissement", both at 1200.75. If one half is missing, one is lost; if only one half took a
    // new amount, the other is lost too. The suffixes must match the text the query below builds.
    for (auto it = transfers.cbegin(); it != transfers.cend(); ++it) {
        halves.insert(it.key() + QStringLiteral(" Decaissement"), it.value());
        halves.insert(it.key() + QStringLiteral(" Encaissement"), it.value());
    }
    compare(db,
            QStringLiteral("SELECT OBSERVATION || ' ' || ENCAISSEMENT_DECAISSEMENT, MONTANT FROM "
                           "ENCAISSEMENT_DECAISSEMENT WHERE OBSERVATION STARTING WITH 'P2-' AND "
                           "NUM_TRANSFERT IS NOT NULL"),
            {}, halves, lost, dup);
}

// ---- post 3: purchases
void purchasesPost(const QSqlDatabase& db, int ops, QRandomGenerator& rng, Tally& t, int* lost,
                   int* dup) {
    // What the post believes about one document. The database has to work out the document's
    // figures from its lines and discount, so those are kept here rather than a total.
    struct Doc {
        int num = 0;
        QHash<int, double> lines; // QTE (unique in this post) -> amount
        // The last discount accepted, 0 until a change succeeds.
        double remise = 0;
    };
    QHash<QString, Doc> docs;
    for (int i = 0; i < ops; ++i) {
        // Out of 100 draws about 25 add a document, 35 add a line (25 to 59), 15 delete a line (60
        // to 74), 13 change the discount (75 to 87) and 12 delete a document (88 to 99).
        const int kind = int(rng.bounded(100));
        QString error;
        if (kind < 25 || docs.isEmpty()) {
            const QString tag = QStringLiteral("P3-%1").arg(i);
            Record r = Record::append(QStringLiteral("ACHAT"));
            r.numberOnPost(QStringLiteral("NUM_ACHAT"));
            r.setValue(QStringLiteral("OPERATION"), QStringLiteral("Achat"));
            r.setValue(QStringLiteral("FOURNISSEUR"), QStringLiteral("ENACT"));
            r.setValue(QStringLiteral("NUM_PROJET"), 1);
            r.setValue(QStringLiteral("DATE_ACHAT"), at(rng));
            // The figures start at zero and HT is never set again by this post, so the HT compared
            // at the end has to come from what the program and the database make of the lines and
            // the discount.
            for (const char* c : {"REMISE", "HT", "TVA", "TOTAL", "NET_A_PAYER"})
                r.setValue(QString::fromLatin1(c), 0.0);
            r.setValue(QStringLiteral("TAXE_TVA"), 19.0);
            r.setValue(QStringLiteral("VERSEMENT"), 10.0);
            r.setValue(QStringLiteral("COMPTE1"), QStringLiteral("CAISSE"));
            r.setValue(QStringLiteral("MODE_REGLEMENT"), QStringLiteral("Espèces"));
            r.setValue(QStringLiteral("OBSERVATION"), tag);
            ++t.adds;
            if (!r.post(db, QStringLiteral("p3"), &error)) {
                t.refuse(QStringLiteral("ajout bon"), error);
                continue;
            }
            Doc d;
            d.num = r.value(QStringLiteral("NUM_ACHAT")).toInt();
            docs.insert(tag, d);
            continue;
        }
        const QString tag = docs.keys().at(int(rng.bounded(int(docs.size()))));
        // A reference into docs, so the updates below reach the stored document. It must not be
        // used after docs gains or loses an entry, which is why the removal at the end of the
        // branch is the last step.
        Doc& d = docs[tag];
        // A line delete drawn for a document without lines becomes a line add, so the pick in the
        // next branch always has a line to choose from.
        if (kind < 60 || (kind < 75 && d.lines.isEmpty())) {
            Record l = Record::append(QStringLiteral("ACHAT_LIG"));
            const double price = double(rng.bounded(1, 900)) + 0.5;
            l.setValue(QStringLiteral("NUM_ACHAT"), d.num);
            l.setValue(QStringLiteral("PRODUIT"), QStringLiteral("CIMENT"));
            // The loop index serves as quantity. Turn 0 always adds a document, docs being empty,
            // so the quantity is at least 1 and no line has a zero amount.
            l.setValue(QStringLiteral("QTE"), double(i));
            l.setValue(QStringLiteral("PRIX_ACHAT"), price);
            // In turn 12 with a price of 3.5 the amount is 42; the same product is kept in d.lines
            // once the save is accepted.
            l.setValue(QStringLiteral("MONTANT"), double(i) * price);
            ++t.adds;
            if (!l.post(db, QStringLiteral("p3"), &error)) {
                t.refuse(QStringLiteral("ajout ligne"), error);
                continue;
            }
            d.lines.insert(i, double(i) * price);
        } else if (kind < 75) {
            const int qte = d.lines.keys().at(int(rng.bounded(int(d.lines.size()))));
            // The key of a line is not kept when it is added, so it is looked up by document and
            // quantity, which no other line of this post shares.
            const QVariant id =
                scalar(db,
                       QStringLiteral("SELECT ID_LIG FROM ACHAT_LIG WHERE NUM_ACHAT = ? AND "
                                      "QTE = ?"),
                       {d.num, double(qte)});
            ++t.deletes;
            if (!Record::remove(db, QStringLiteral("ACHAT_LIG"), {id}, &error)) {
                t.refuse(QStringLiteral("suppression ligne"), error);
                continue;
            }
            d.lines.remove(qte);
        } else if (kind < 88) {
            ++t.changes;
            std::optional<Record> r = Record::load(db, QStringLiteral("ACHAT"), {d.num});
            if (!r) {
                t.refuse(QStringLiteral("modification bon"), QStringLiteral("disparu"));
                continue;
            }
            // A whole number from 0 to 49. It is not limited by the sum of the lines, so the
            // expected HT of a document with few lines can be negative.
            const double remise = double(rng.bounded(0, 50));
            r->setValue(QStringLiteral("REMISE"), remise);
            if (!r->post(db, QStringLiteral("p3"), &error)) {
                t.refuse(QStringLiteral("modification bon"), error);
                continue;
            }
            d.remise = remise;
        } else {
            ++t.deletes;
            if (!Record::remove(db, QStringLiteral("ACHAT"), {d.num}, &error)) {
                t.refuse(QStringLiteral("suppression bon"), error);
                continue;
            }
            // The lines go with the document, so none of them is expected any more.
            docs.remove(tag);
        }
    }
    // Each document with its lines' total, each line by its quantity.
    Expected totals, lines;
    // Lines of 3 x 10.5 and 7 x 2.5 make 49; with a discount of 9 the HT expected is 40. The lines
    // of all documents go into one set keyed by quantity, which works because a quantity occurs
    // once in the whole post.
    for (auto it = docs.cbegin(); it != docs.cend(); ++it) {
        double sum = 0;
        for (auto l = it->lines.cbegin(); l != it->lines.cend(); ++l) {
            sum += l.value();
            lines.insert(QString::number(l.key()), l.value());
        }
        totals.insert(it.key(), sum - it->remise);
    }
    compare(db,
            QStringLiteral("SELECT OBSERVATION, HT FROM ACHAT WHERE OBSERVATION STARTING WITH "
                           "'P3-'"),
            {}, totals, lost, dup);
    // The quantity is cast to an integer and then to text so that it reads "12", as
    // QString::number writes the key, and not with decimals.
    compare(db,
            QStringLiteral("SELECT CAST(CAST(L.QTE AS INTEGER) AS VARCHAR(20)), L.MONTANT FROM "
                           "ACHAT_LIG L JOIN ACHAT A ON A.NUM_ACHAT = L.NUM_ACHAT WHERE "
                           "A.OBSERVATION STARTING WITH 'P3-'"),
            {}, lines, lost, dup);
}

// One post from connection to report. Returns 0 when nothing was refused, lost or duplicated, 2
// when something was, and 1 when it could not connect or a DbError ended it before the report.
int runPost(const ConnectionSettings& s, int post, int ops, qint64 startAt) {
    QSqlDatabase db = s.connection(QStringLiteral("post"));
    if (!db.open()) {
        std::fprintf(stderr, "post %d: %s\n", post,
                     qPrintable(DbError::clientText(db.lastError())));
        return 1;
    }
    // Each post has its own fixed seed, 20240306 to 20240308, so the three draw different
    // sequences.
    QRandomGenerator rng(quint32(20240305 + post));
    Tally t;
    int lost = 0, duplicated = 0;
    // Called once the connection is open and before the clock starts, so neither connecting nor
    // waiting is in the time printed, and the posts begin their writes together.
    bench::posts::waitForStart(startAt);
    QElapsedTimer wall;
    wall.start();
    try {
        // The three functions share one signature so that a single call serves them all.
        const std::function<void(const QSqlDatabase&, int, QRandomGenerator&, Tally&, int*, int*)>
            run = post == 1   ? workers
                  : post == 2 ? treasuryPost
                              : purchasesPost;
        run(db, ops, rng, t, &lost, &duplicated);
    } catch (const DbError& e) {
        std::fprintf(stderr, "post %d: %s\n", post, qPrintable(e.text()));
        return 1;
    }
    // Posts are numbered from 1, hence the empty first name.
    const char* names[] = {"", "workers", "treasury", "purchases"};
    std::printf("post %d (%s): %d operations in %.1f s (added %d, changed %d, deleted %d; "
                "%lld saved again after a hold); false refusals %d, lost %d, duplicated %d\n",
                post, names[post], t.adds + t.changes + t.deletes, double(wall.elapsed()) / 1000,
                t.adds, t.changes, t.deletes, Record::savedAgain(), t.refused, lost, duplicated);
    // Line breaks in an error text are replaced so that each reason stays on one line.
    for (const QString& r : t.reasons)
        std::printf("  refused: %s\n", qPrintable(QString(r).replace('\n', ' ')));
    std::fflush(stdout);
    return t.refused == 0 && lost == 0 && duplicated == 0 ? 0 : 2;
}

} // namespace

// The program has two roles. Started plainly, it is the parent: it creates a database, has the
// posts run, checks the result and drops the database. Started with the options of a post, it only
// does that post's work and returns its code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({"ops", "Operations per post.", "n", "400"});
    args.addOptions(bench::posts::options());
    args.process(app);
    const int ops = args.value("ops").toInt();
    // Must come before any database is created: a post works on the one the parent has already
    // made.
    if (bench::posts::isPost(args))
        return runPost(bench::posts::settings(args), bench::posts::post(args), ops,
                       bench::posts::startAt(args));

    // Twelve hexadecimal digits of a fresh UUID give each run its own file, so runs at the same
    // time don't share one.
    const QString path = bench::defaultFolder() + QStringLiteral("/three_posts_") +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) +
                         QStringLiteral(".fdb");
    const ConnectionSettings s =
        bench::settingsFor(args.value("server"), args.value("port").toInt(), path);
    int failed = 0;
    try {
        bench::prepareFolder(s);
        DatabaseCreator::create(s);
        {
            QSqlDatabase db = s.connection(QStringLiteral("parent"));
            if (!db.open()) throw DbError(db.lastError());
            // The names and numbers the posts write into their rows. The company goes in before
            // the project that refers to it.
            for (const char* sql :
                 {"INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (1, 'SONATRO')",
                  "INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (1, 1, 'ECOLE')",
                  "INSERT INTO OUVRIER (OUVRIER) VALUES ('ALI')",
                  "INSERT INTO OUVRIER (OUVRIER) VALUES ('SAID')",
                  "INSERT INTO TRAVAUX (TRAVAUX) VALUES ('BETON')",
                  "INSERT INTO COMPTES (COMPTE1) VALUES ('BNA')",
                  "INSERT INTO FOURNISSEUR (FOURNISSEUR) VALUES ('ENACT')",
                  "INSERT INTO PRODUIT (PRODUIT) VALUES ('CIMENT')"})
                exec(db, QString::fromLatin1(sql));
            db.close();
        }
        // Done outside the block above because Qt wants no QSqlDatabase object still using a
        // connection when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("parent"));

        failed += bench::posts::run(args, 3, path, {"--ops", QString::number(ops)}, 2000);
        long long broken = 0;
        // Run after the posts, as it judges the figures they leave behind. This finds errors the
        // posts can't see, since each of them compares only its own rows.
        for (const seed::CheckResult& c : seed::checkSite(s)) {
            if (c.offending == 0) continue;
            broken += c.offending;
            std::printf("site check failed: %s (%lld rows)\n", qPrintable(c.check), c.offending);
        }
        std::printf("stored figures apart from their sources: %lld\n", broken);
        // However many rows are off, the checks add one failure; the row count is only printed.
        if (broken != 0) ++failed;
        // Reached whether or not the posts and checks succeeded. A DbError jumps past it and
        // leaves the database in place.
        DatabaseCreator::drop(s);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
