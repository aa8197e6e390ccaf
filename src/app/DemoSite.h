#pragma once
// The demonstration site: a small contractor made by the program's own site
// generator (clients, projects, contracts, blocks, priced works, statements
// over the years, some issued; workers, suppliers, purchases, accounts and
// movements), so that a newcomer sees every screen at work before typing
// anything. It lives in its own database file, which carries the
// demonstration mark (the main window's title says "DÉMONSTRATION"); a
// database without that mark is never filled or changed by it.

#include "data/ConnectionSettings.h"

#include <QString>
#include <functional>

namespace dalu::demo {

// The demonstration database's file name, never a site's ("BASE_TP.FDB").
QString fileName(); // "DEMO_DALU_TP.FDB"

struct Made {
    bool ok = false;
    bool existed = false; // a demonstration site was there already: kept
    QString error;        // French, when !ok
    int issued = 0;       // statements issued
    // admin was a user of the server already (a site's): his password,
    // shared by every database of the server, was left as it was.
    bool adminKept = false;
};

// Makes the demonstration site at `s` (the owner's settings): creates the
// database, fills it, gives the user admin `adminPassword` (when not
// empty and the server has no admin yet), issues the older statements of each contract and marks
// it. A file that is there already is kept when it is a demonstration site and refused otherwise,
// as is a file not named fileName(). `log` receives progress lines.
Made makeDemoSite(const ConnectionSettings& s, const QString& adminPassword,
                  const std::function<void(const QString&)>& log = {});

} // namespace dalu::demo
