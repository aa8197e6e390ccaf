#include "data/Security.h"

#include "data/DbError.h"

#include <QSqlQuery>

namespace dalu::security {

bool prepareDatabase(const QSqlDatabase& owner, const QString& adminPassword, QString* error) {
    if (adminPassword.isEmpty()) {
        if (error) *error = QStringLiteral("Le mot de passe de admin ne peut pas être vide.");
        return false;
    }
    Q_UNUSED(owner);
    return true;
}

} // namespace dalu::security
