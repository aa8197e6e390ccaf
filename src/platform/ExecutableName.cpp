/*
 * Keeps the one accepted program file name and compares a path's last component, extension
 * included, with it.
 */
#include "platform/ExecutableName.h"

#include <QFileInfo>

namespace dalu::ExecutableName {

QString expected() {
    return QStringLiteral("DALU_TP");
}

bool matches(const QString& executablePath) {
    return QFileInfo(executablePath).fileName() == expected();
}

} // namespace dalu::ExecutableName
