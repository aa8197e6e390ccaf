#pragma once
// The pieces the seeder runs: a writing session per task (its own connection,
// large transactions), and the table groups, each generated from its own
// random stream so that tasks may run in any order or in parallel.

#include "data/ConnectionSettings.h"
#include "seed/BatchInserter.h"
#include "seed/Rng.h"
#include "seed/Seeder.h"
#include "seed/SiteModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace dalu::seed {

class Session {
public:
    Session(const ConnectionSettings& s, const QString& name, long long expectedRows,
            const SeedOptions& o);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QSqlDatabase db() const;
    // Inserters are flushed in the order they were made (parents first).
    BatchInserter& table(const QString& table, const QStringList& columns);
    // Counts `n` generated rows; commits after every commitRows rows, at a
    // point where every row written so far is complete.
    void tick(int n = 1);
    // Flushes and commits. Returns the rows written.
    long long finish();

private:
    void report();

    QString connection_;
    QString name_;
    long long expected_;
    const SeedOptions& options_;
    std::vector<std::unique_ptr<BatchInserter>> inserters_;
    long long sinceCommit_ = 0;
    long long done_ = 0;
    QElapsedTimer clock_;
    qint64 lastReport_ = 0;
};

// The fixed audit user of generated rows.
inline QVariant admin() {
    return QStringLiteral("admin");
}
// Empty texts are stored as NULL, as the editors leave them.
inline QVariant text(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}
inline QDateTime at(int day, int minuteOfDay) {
    return QDateTime(dayDate(day), QTime(0, 0).addSecs(minuteOfDay * 60));
}
// Index drawn with the given cumulative weights.
int weighted(Rng& rng, const std::vector<double>& cumulative);
std::vector<double> cumulative(const std::vector<double>& weights);

// Categories of cash movements besides "Encaissement", "Decaissement" and
// "FRAIS" (which every new database has): name and whether it is a receipt.
const std::vector<std::pair<QString, bool>>& otherCategories();

// Each writes its tables through the session.
void seedReference(const SiteModel& m, Session& s);      // small tables, block works
void seedStatements(const SiteModel& m, Session& s);     // statements and their lines
void seedDayWork(const SiteModel& m, Session& s);        // OUVRIER_JOURNEE
void seedMeasuredWork(const SiteModel& m, Session& s);   // OUVRIER_MITRAGE
void seedWorkerPayments(const SiteModel& m, Session& s); // OUVRIER_VERSEMENT
void seedPurchases(const SiteModel& m, Session& s);      // ACHAT and ACHAT_LIG
void seedClientPayments(const SiteModel& m, Session& s); // PROJET_CONTRAT_PAIEMENT
void seedCashMovements(const SiteModel& m, Session& s);  // ENCAISSEMENT_DECAISSEMENT

} // namespace dalu::seed
