#include "ui/NumberEdit.h"

#include "ui/Formats.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>

namespace dalu {

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updateValidator();
}

void NumberEdit::updateValidator() {
    const QString pattern = decimals_ == 0 ? QStringLiteral(R"(^\s*[-+]?[0-9 ]*\s*$)")
                                           : QStringLiteral(R"(^\s*[-+]?[0-9 ]*([.,][0-9]*)?\s*$)");
    delete validator();
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void NumberEdit::setDecimals(int decimals) {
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
    const double whole = point < 0 ? *v : plain.left(point).toDouble();
    const QString head = Formats::fixed(whole, 0, true);
    return point < 0 ? head : head + plain.mid(point);
}

void NumberEdit::refresh(bool editing) {
    const QString t = textFor(value_, editing);
    setText(t);
    if (editing) editText_ = t;
}

std::optional<double> NumberEdit::value() const {
    if (!editing_ || text() == editText_) return value_;
    std::optional<double> v = Formats::parseNumber(text());
    if (v && decimals_ == 0) v = double(qRound64(*v));
    return v;
}

void NumberEdit::setValue(std::optional<double> v) {
    value_ = v;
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
    setValue(ok ? std::optional<double>(d) : Formats::parseNumber(v.toString()));
}

void NumberEdit::commit() {
    if (!editing_ || text() == editText_) return;
    const std::optional<double> v = value();
    // Text that is no number ("-", ",") is an empty value, as an empty box.
    value_ = v;
    editText_ = textFor(value_, true);
    if (text() != editText_) setText(editText_);
    emit valueChanged();
}

void NumberEdit::focusInEvent(QFocusEvent* e) {
    if (!editing_) {
        editing_ = true;
        refresh(true);
    }
    QLineEdit::focusInEvent(e);
}

void NumberEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A pop-up (a menu) leaves the edit in progress.
    if (e->reason() == Qt::PopupFocusReason) return;
    commit();
    editing_ = false;
    refresh(false);
}

MoneyEdit::MoneyEdit(QWidget* parent) : NumberEdit(parent) {
    setDecimals(2);
    setGrouping(true);
}

} // namespace dalu
