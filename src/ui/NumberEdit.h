#pragma once
// Number and money edits. The user may type "12,5" or "12.5" (and spaces
// between thousands); an empty box is an empty value, never 0. Away from the
// keyboard the value is shown formatted (money: two decimals, a space between
// thousands); while the box has the focus it shows the plain number to edit.
// A value the user does not retype is kept exactly as stored, never rounded.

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
};

// Money: two decimals, a space between thousands.
class MoneyEdit : public NumberEdit {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget* parent = nullptr);
};

} // namespace dalu
