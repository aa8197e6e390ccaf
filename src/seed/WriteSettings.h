#pragma once
// Database header settings a bulk load changes for its own duration.

#include "data/ConnectionSettings.h"

namespace dalu::seed {

struct WriteSettings {
    bool forcedWrites = true; // each page write waits for the disk
    int pageBuffers = 0;      // pages of cache; 0 = the server's default
};

// Reads them from the database header. Throws DbError.
WriteSettings readWriteSettings(const ConnectionSettings& s);
// Writes them into the header (as gfix does, through the attachment's
// parameters). A new cache size applies when the database is next opened.
// Throws DbError.
void applyWriteSettings(const ConnectionSettings& s, const WriteSettings& w);

} // namespace dalu::seed
