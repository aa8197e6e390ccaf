#pragma once
// Where a database error that nothing else caught ends up: the user interface
// installs a reporter that shows the client library's text in a message box.

#include <QString>
#include <functional>

namespace dalu {

void setErrorReporter(std::function<void(const QString&)> reporter);
void reportError(const QString& text);
// While the connection is lost every re-read fails the same way: the loss is
// said once, and these failures are not repeated to the user.
void setErrorsQuiet(bool quiet);

// The same for an information message raised below the user interface
// ("Valeur incorrecte " of the amount in words).
void setInfoReporter(std::function<void(const QString&)> reporter);
void reportInfo(const QString& text);

} // namespace dalu
