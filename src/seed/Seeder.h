#pragma once
// Fills an empty database with a large, realistic and reproducible site.

#include "data/ConnectionSettings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace dalu::seed {

struct SeedOptions {
    double scale = 1.0;            // 1 = about two million rows
    std::uint64_t seed = 20150101; // same seed, same site
    int jobs = 2;                  // connections writing at the same time
    int batchRows = 100;           // rows per EXECUTE BLOCK
    int commitRows = 50000;        // rows per transaction
    // While loading: page writes without waiting for the disk, and a larger
    // cache (pages of the database's size); both are put back afterwards.
    bool fastWrites = true;
    int loadPageBuffers = 16384;
    std::function<void(const QString&)> log; // progress lines; none when empty
};

struct TaskTiming {
    QString tables; // "ACHAT + ACHAT_LIG"
    long long rows;
    double seconds;
};

struct SeedReport {
    double modelSeconds = 0;      // building the site in memory
    double statisticsSeconds = 0; // index statistics after the load
    double totalSeconds = 0;
    long long rows = 0;
    std::vector<TaskTiming> tasks;
};

// `s` names a database made by DatabaseCreator and still empty of site data.
// Throws DbError.
SeedReport seedDatabase(const ConnectionSettings& s, const SeedOptions& options);

// True when the database already holds projects.
bool isSeeded(const ConnectionSettings& s);

} // namespace dalu::seed
