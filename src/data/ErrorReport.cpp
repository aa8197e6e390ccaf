#include "data/ErrorReport.h"

#include <cstdio>

namespace dalu {

namespace {
std::function<void(const QString&)>& reporter() {
    static std::function<void(const QString&)> r;
    return r;
}
} // namespace

void setErrorReporter(std::function<void(const QString&)> r) { reporter() = std::move(r); }

void reportError(const QString& text) {
    if (reporter())
        reporter()(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace dalu
