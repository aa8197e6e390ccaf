/*
 * Pads one-digit numbers and ends the process, skipping destructors and exit handlers.
 */
#include "data/Services.h"

#include <unistd.h>

namespace dalu {

QString TwoDigits(int n) {
    const QString s = QString::number(n);
    return s.size() == 1 ? QStringLiteral("0") + s : s;
}

void Killer_PID() { _exit(0); }

} // namespace dalu
