#pragma once
// An amount of money written out in French words, as printed under a
// statement: "Mille quinze Dinars, et 50 cts.".

#include <QString>

namespace dalu {

// Words for 0 to 99 given as one or two digits ("05" allowed); "" otherwise.
// Every word keeps its leading space: " vingt et un".
QString TwoDigitsToWords(const QString& digits);

// The integer part (truncated) in words, then `unit` (" Dinars"), then
// ", et NN cts." when there is a fraction. With an empty unit: the bare words,
// lower case, leading space kept, no cents. A negative amount, or one of
// 10^15 or more, is refused with "Valeur incorrecte " and gives "".
QString CurrToWords(const QString& unit, double value);

} // namespace dalu
