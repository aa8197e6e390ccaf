#pragma once
#include <QString>

namespace dalu::ExecutableName {

// The name the program file must have ("DALU_TP"; Windows adds ".exe").
QString expected();

// True when the file name of `executablePath` (without folder) is exactly the
// expected name, letter case included.
bool matches(const QString& executablePath);

} // namespace dalu::ExecutableName
