#pragma once
#include <QByteArray>
#include <QString>

namespace dalu {

// Runs `commandLine` as a hidden process and waits for it to end, in 10 ms
// steps, processing the program's events between steps so that its windows
// stay painted. The command line is split into a program and its arguments
// (quotes group words); no shell is involved. The child inherits the program's
// standard output and error; its input is empty. The exit code is not examined.
// Throws std::runtime_error with the system's message when the process cannot
// be started.
void RunAndWait(const QString& commandLine);

// The same, for the steps whose outcome counts (the installation of a post):
// `input` is written to the child's standard input (a secret is handed over
// this way, never on the command line), and the exit code is returned, -1
// for a program that crashed. With `output`, the child's output and errors
// are kept there instead of being passed on (shown when the step fails).
int RunAndWaitChecked(const QString& commandLine, const QByteArray& input = {},
                      QString* output = nullptr);

} // namespace dalu
