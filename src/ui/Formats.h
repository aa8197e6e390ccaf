#pragma once
// How values are written on screen, the same in every grid, footer and editor:
// a point for decimals, a space between thousands, day/month/year dates (the
// regional settings that the installation of a post writes). Stored values are
// never rounded; only their text is.

#include <QString>
#include <QVariant>
#include <optional>

namespace dalu {

enum class ValueKind {
    Text,
    Integer,
    Money,    // "1 234 567.89"
    Double,   // plain number, as many decimals as it has: "12.5"
    Date,     // "dd/MM/yyyy"
    DateTime, // "dd/MM/yyyy HH:mm"
    Percent,  // the stored value is the percentage itself: 9 -> "9.00%"
    Check,    // a tick box; no text
    Memo,     // long text, shown on one line
    Masked,   // a secret: dots when not empty
};

namespace Formats {

// Decimal text of `v` with `decimals` places (rounded half away from zero on
// the value's first 15 significant digits, so 999.995 gives "1000.00"),
// thousands separated by a space when `group`. No "-0.00".
QString fixed(double v, int decimals, bool group);

QString money(double v); // fixed(v, 2, true)

// The text a cell of that kind shows for `v`; a null value shows nothing.
QString display(const QVariant& v, ValueKind kind);
// The same, appended to `out` (the grid's find index is built this way).
void appendDisplay(QString& out, const QVariant& v, ValueKind kind);

// A text as searches compare it, the way French users type: without case
// and without accents ("Béton armé" -> "beton arme"). Each character stays
// one character, so positions in the folded text are positions in the text.
QString searchFolded(QStringView text);
// `text` holds `what`, case and accents aside.
bool containsFolded(QStringView text, QStringView what);
// Equal, case and accents aside.
bool equalFolded(QStringView a, QStringView b);

// A number typed by the user: "12.5", "12,5", "-3", "1 234,50". Spaces are
// allowed between thousands, one decimal separator ("." or ","). Anything
// else, and an empty text, gives no value.
std::optional<double> parseNumber(const QString& text);

// True for the kinds whose values are numbers (summed in footers, aligned right).
bool isNumeric(ValueKind kind);

// display() of that kind gives a and b the same text. Most amounts far apart
// are told without writing either text (a sorted list of 300 000 amounts
// finds its distinct texts this way).
bool sameText(double a, double b, ValueKind kind);

} // namespace Formats
} // namespace dalu
