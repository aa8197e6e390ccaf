#include "ui/UpperLineEdit.h"

#include <QValidator>

namespace dalu {

namespace {
// A validator may rewrite what is being typed; the cursor stays in place.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
    void fixup(QString& input) const override { input = input.toUpper(); }
};
} // namespace

UpperLineEdit::UpperLineEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new UpperCase(this));
}

} // namespace dalu
