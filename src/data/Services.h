#pragma once
#include <QString>

namespace dalu {

// Decimal text of `n`, with a leading "0" when it has one digit.
QString TwoDigits(int n);

// Ends the program's own process at once, exit code 0, without closing
// windows or the connection.
[[noreturn]] void Killer_PID();

} // namespace dalu
