/*
 * A line edit for an optional number, with separate texts for display and for editing. On focus
 * the ungrouped text is shown and remembered in editText_; a text that differs from it is what
 * counts as typed. Leaving the field commits that text into value_ and shows the display form
 * again. A text that is unreadable or outside the limits is not replaced: asTyped_ and typedText_
 * keep it on view, and problem() says what is wrong with it.
 */
#include "ui/NumberEdit.h"

#include "ui/Formats.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>

namespace dalu {

namespace {
// Typed text as a value; `unreadable` when it has digits that make no finite
// number (400 digits, misplaced spaces): not an empty value.
std::optional<double> readNumber(const QString& text, int decimals, bool* unreadable) {
    std::optional<double> v = Formats::parseNumber(text);
    *unreadable = !v && std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    // Whole-number fields round halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. A
    // negative decimals count means no fixed number of places, so nothing is rounded.
    if (v && decimals == 0) v = std::round(*v);
    return v;
}

// An empty result means no problem. A missing value passes unless the text was unreadable, and
// both limits are themselves allowed.
QString problemFor(QString shown, std::optional<double> v, bool unreadable, double min, double max,
                   int decimals, const QString& name = {}) {
    const bool inside = v && std::isfinite(*v) && *v >= min && *v <= max;
    if (!unreadable && (!v || inside)) return {};
    shown = shown.trimmed();
    if (shown.size() > 30) shown = shown.left(30) + QChar(0x2026);
    const int places = qMax(decimals, 0);
    return QStringLiteral("Le nombre « %1 »%2 %3 : il doit être compris entre %4 et %5.")
        .arg(shown, name.isEmpty() ? QString() : QStringLiteral(" de « %1 »").arg(name),
             unreadable ? QStringLiteral("n'est pas valide") : QStringLiteral("est hors limites"),
             Formats::fixed(min, places, true), Formats::fixed(max, places, true));
}
} // namespace

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateValidator();
}

void NumberEdit::updateValidator() {
    const QString pattern = decimals_ == 0 ? QStringLiteral(R"(^\s*[-+]?[0-9 ]*\s*$)")
                                           : QStringLiteral(R"(^\s*[-+]?[0-9 ]*([.,][0-9]*)?\s*$)");
    // setValidator() does not delete the validator it replaces, which would otherwise stay a child
    // of the edit until the edit is destroyed.
    delete validator();
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void NumberEdit::setDecimals(int decimals) {
    // Takes the typed text under the old number of decimals first; the refresh below would
    // otherwise overwrite it.
    commit();
    decimals_ = decimals;
    updateValidator();
    refresh(editing_);
}

void NumberEdit::setGrouping(bool on) {
    grouping_ = on;
    refresh(editing_);
}

QString NumberEdit::textFor(std::optional<double> v, bool editing) const {
    if (!v) return QString();
    const bool group = grouping_ && !editing;
    if (decimals_ >= 0) return Formats::fixed(*v, decimals_, group);
    const QString plain = Formats::display(*v, ValueKind::Double);
    if (!group) return plain;
    // Group the whole part of the plain text.
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    // For a plain text of "1234.5", point is 4, the whole part 1234 is grouped on its own, and
    // ".5" is appended unchanged.
    const double whole = point < 0 ? *v : plain.left(point).toDouble();
    const QString head = Formats::fixed(whole, 0, true);
    return point < 0 ? head : head + plain.mid(point);
}

void NumberEdit::refresh(bool editing) {
    const QString t = asTyped_ ? typedText_ : textFor(value_, editing);
    setText(t);
    if (editing) editText_ = t;
}

// While nothing has been typed, the stored value is returned rather than the shown text, so no
// precision is lost: 1.239 in a two-decimal field stays 1.239 when the user merely passes through.
// Typed text is read at once, without a check against the limits.
std::optional<double> NumberEdit::value() const {
    if (!editing_ || text() == editText_) return value_;
    bool unreadable = false;
    return readNumber(text(), decimals_, &unreadable);
}

// Replaces any text being typed or kept as refused, and emits valueChanged() even when the value
// is the same.
void NumberEdit::setValue(std::optional<double> v) {
    value_ = v;
    asTyped_ = false;
    refresh(editing_);
    emit valueChanged();
}

QVariant NumberEdit::variant() const {
    const auto v = value();
    return v ? QVariant(*v) : QVariant();
}

void NumberEdit::setVariant(const QVariant& v) {
    if (v.isNull() || !v.isValid()) {
        setValue(std::nullopt);
        return;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A variant that does not convert directly is parsed as text; if that fails too, the field
    // becomes empty.
    setValue(ok ? std::optional<double>(d) : Formats::parseNumber(v.toString()));
}

void NumberEdit::commit() {
    if (!editing_ || text() == editText_) return;
    bool unreadable = false;
    value_ = readNumber(text(), decimals_, &unreadable);
    // No number, or one outside the limits: kept as typed for the user to
    // correct (the value of unreadable digits is empty meanwhile).
    asTyped_ = !problemFor(text(), value_, unreadable, min_, max_, decimals_).isEmpty();
    if (asTyped_) {
        typedText_ = text();
        // The refused text becomes the new reference, so another commit() does nothing until the
        // user changes it.
        editText_ = text();
    } else {
        // Text that is no number ("-", ",") is an empty value, as an empty box.
        editText_ = textFor(value_, true);
        if (text() != editText_) setText(editText_);
    }
    emit valueChanged();
}

// The limits are read when problem() is called, so new ones apply without another commit.
void NumberEdit::setLimits(double minimum, double maximum) {
    min_ = minimum;
    max_ = maximum;
}

bool NumberEdit::acceptable() const {
    return problem().isEmpty();
}

QString NumberEdit::problem() const {
    return problem(QString());
}

QString NumberEdit::problem(const QString& name) const {
    // Text not yet committed is judged first, then a refused text, and last the stored value,
    // which setValue() accepts without checking.
    if (editing_ && text() != editText_) return problemOf(text(), min_, max_, decimals_, name);
    if (asTyped_) return problemOf(typedText_, min_, max_, decimals_, name);
    return problemFor(text(), value_, false, min_, max_, decimals_, name);
}

QString NumberEdit::computedProblem(std::optional<double> v, const QString& name) const {
    return computedProblem(v, min_, max_, decimals_, name);
}

// For a value that was calculated rather than typed: no value is no problem, while infinity or NaN
// is reported as "incalculable".
QString NumberEdit::computedProblem(std::optional<double> v, double minimum, double maximum,
                                    int decimals, const QString& name) {
    if (!v || (std::isfinite(*v) && *v >= minimum && *v <= maximum)) return {};
    const int places = qMax(decimals, 0);
    const QString shown =
        std::isfinite(*v) ? Formats::fixed(*v, places, true) : QStringLiteral("incalculable");
    return QStringLiteral("« %1 » (%2) est hors limites : il doit être compris entre %3 et %4.")
        .arg(name, shown, Formats::fixed(minimum, places, true),
             Formats::fixed(maximum, places, true));
}

QString NumberEdit::problemOf(const QString& text, double minimum, double maximum, int decimals,
                              const QString& name) {
    bool unreadable = false;
    const std::optional<double> v = readNumber(text, decimals, &unreadable);
    return problemFor(text, v, unreadable, minimum, maximum, decimals, name);
}

void NumberEdit::focusInEvent(QFocusEvent* e) {
    // Already editing when focus returns from a pop-up: refreshing then would wipe out the text in
    // progress.
    if (!editing_) {
        editing_ = true;
        // Comes before the base class call, which selects the whole text on Tab; a later setText()
        // would drop that selection.
        refresh(true);
    }
    QLineEdit::focusInEvent(e);
}

void NumberEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A pop-up (a menu) leaves the edit in progress.
    if (e->reason() == Qt::PopupFocusReason) return;
    // Must run while editing_ is still true, since commit() does nothing otherwise. The refresh
    // then shows the display form, or the refused text as typed.
    commit();
    editing_ = false;
    refresh(false);
}

MoneyEdit::MoneyEdit(QWidget* parent) : NumberEdit(parent) {
    setDecimals(2);
    setGrouping(true);
    setLimits(-kMoneyMax, kMoneyMax);
}

} // namespace dalu
