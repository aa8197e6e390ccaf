#pragma once
// Coherence checks of a generated site, run by the server.

#include "data/ConnectionSettings.h"

#include <QString>
#include <vector>

namespace dalu::seed {

struct CheckResult {
    QString check;
    long long offending; // rows that break it; 0 = holds
};

// Throws DbError.
std::vector<CheckResult> checkSite(const ConnectionSettings& s);

} // namespace dalu::seed
