/*
 * Passes a message to the function installed for its kind, or to stderr while none is. Errors can
 * be silenced by a flag and are first looked up for a French wording; information messages take
 * neither step.
 */
#include "data/ErrorReport.h"

#include "data/Security.h"

#include <cstdio>

namespace dalu {

namespace {
// A static inside a function is built at the first call, so setting a reporter does not depend on
// the start-up order of globals.
std::function<void(const QString&)>& reporter() {
    static std::function<void(const QString&)> r;
    return r;
}
std::function<void(const QString&)>& infoReporter() {
    static std::function<void(const QString&)> r;
    return r;
}
} // namespace

void setErrorReporter(std::function<void(const QString&)> r) {
    reporter() = std::move(r);
}

namespace {
bool g_quiet = false;
}

void setErrorsQuiet(bool quiet) {
    g_quiet = quiet;
}

void reportError(const QString& given) {
    if (g_quiet) return;
    // The server's refusals that have a French sentence are said with it.
    const QString french = security::frenchText(given);
    const QString& text = french.isEmpty() ? given : french;
    if (reporter())
        reporter()(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

void setInfoReporter(std::function<void(const QString&)> r) {
    infoReporter() = std::move(r);
}

void reportInfo(const QString& text) {
    if (infoReporter())
        infoReporter()(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace dalu
