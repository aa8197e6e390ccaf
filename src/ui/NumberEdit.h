#pragma once
// Number and money edits. The user may type "12,5" or "12.5" (and spaces
// between thousands); an empty box is an empty value, never 0. Away from the
// keyboard the value is shown formatted (money: two decimals, a space between
// thousands); while the box has the focus it shows the plain number to edit.
// A value the user does not retype is kept exactly as stored, never rounded.
// Values have limits (those of the column's type, and a sane magnitude): a
// typed value outside them, or digits that make no number, stay as typed for
// the user to correct, and acceptable() is false; nothing is wrapped, cut or
// emptied.

#include <QLineEdit>
#include <QVariant>
#include <optional>

namespace dalu {

class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberEdit(QWidget* parent = nullptr);

    // Places shown: -1 as many as the value has, 0 whole numbers only (the
    // separators cannot be typed).
    void setDecimals(int decimals);
    int decimals() const { return decimals_; }
    // A space between thousands when the box is not being edited.
    void setGrouping(bool on);

    // The value, including what is being typed.
    std::optional<double> value() const;
    void setValue(std::optional<double> v);
    // Null when empty (for a record's column).
    QVariant variant() const;
    void setVariant(const QVariant& v);

    // Takes the typed text as the value now (done on focus out).
    void commit();

    // The values the box accepts, both included (by default ±999 999 999 999
    // 999, below which every whole number is exact in a double; money
    // ±999 999 999 999.99, the widest amount the printouts show).
    void setLimits(double minimum, double maximum);
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    // Empty, or a number within the limits (what is being typed included).
    bool acceptable() const;
    // Why it is not acceptable, in French; empty when it is. With `name`
    // (the box's caption) the sentence names the box.
    QString problem() const;
    QString problem(const QString& name) const;
    // Why `v`, computed for this box (a total, quantity times price), lies
    // outside its limits, naming the box; empty when it fits or is empty.
    QString computedProblem(std::optional<double> v, const QString& name) const;
    static QString computedProblem(std::optional<double> v, double minimum, double maximum,
                                   int decimals, const QString& name);
    // The limits of every amount (MoneyEdit): 999 999 999 999.99 is the
    // widest amount the report patterns print ("### ### ### ###.00"), and a
    // double still holds such amounts, and sums of thousands of them, to well
    // under a cent (its step is about 0.0001 at 1e12).
    static constexpr double kMoneyMax = 999999999999.99;
    // The default limits of a number (quantities, rates).
    static constexpr double kNumberMax = 999999999999999.0;
    // The same check for any typed text, with `decimals` places in the
    // limits shown.
    static QString problemOf(const QString& text, double minimum, double maximum, int decimals,
                             const QString& name = {});

signals:
    void valueChanged();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QString textFor(std::optional<double> v, bool editing) const;
    void refresh(bool editing);
    void updateValidator();

    std::optional<double> value_;
    int decimals_ = -1;
    bool grouping_ = false;
    bool editing_ = false;
    QString editText_; // the text offered when editing began
    bool asTyped_ = false; // the committed text is kept as typed (refused)
    QString typedText_;
    double min_ = -kNumberMax;
    double max_ = kNumberMax;
};

// Money: two decimals, a space between thousands.
class MoneyEdit : public NumberEdit {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget* parent = nullptr);
};

} // namespace dalu
