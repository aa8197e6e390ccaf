#pragma once
// Driving editors as a person does, for the screen suites.

#include <QDialog>
#include <QString>

class QLineEdit;

namespace dalu::test {

// Clears `edit` and types `text` key by key (accented letters included), so
// boxes that act on typing (upper case, number parsing) see real key events.
void retype(QLineEdit* edit, const QString& text);

// Clicks the "OK" of a RecordDialog.
void pressOk(QDialog& dialog);

} // namespace dalu::test
