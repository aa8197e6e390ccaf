#pragma once
// Asks the database server whether it answers before the program's
// connection opens. Qt's driver passes no connect timeout to the client
// library, and a server that does not answer would hold the start-up for the
// system's two to three minutes with nothing on the screen.
//
// The probe attaches through the client library in a thread of its own while
// the calling thread keeps handling its events (the loading window keeps
// turning). Past the timeout the caller stops waiting; the attempt is left to
// end by itself (the library's own timeout ends it a few seconds later). It
// owns everything it uses, so nothing of the caller is touched afterwards, and
// the end of the program waits for it, within a bound.

#include "data/ConnectionSettings.h"

#include <QString>

namespace dalu {

class ConnectProbe {
public:
    struct Result {
        bool ok = false;       // the server answered and took the login and the database
        bool timedOut = false; // no answer within the timeout
        QString error;         // the client library's text, or the timeout message
    };

    // Attaches to `s` and detaches, waiting at most `timeoutSeconds` (at
    // least 1) while the calling thread's events are handled.
    static Result run(const ConnectionSettings& s, int timeoutSeconds);

    // The server answered and refused the name or the password.
    static bool loginRefused(const QString& error);

    // "Le serveur 10.0.0.5 ne répond pas (délai de 15 s dépassé)."
    static QString timeoutMessage(const ConnectionSettings& s, int timeoutSeconds);

    // Attempts whose thread has not ended yet: those given up on (and each
    // attempt for the moment its thread takes to end).
    static int pending();
    // Waits up to `msecs` for them to end; true when none is left.
    static bool waitForPending(int msecs);
};

} // namespace dalu
