/*
 * Tests a moment against the period in memory and builds the matching SQL condition with its
 * values.
 */
#include "data/Period.h"

#include <QStringList>

namespace dalu {

bool Period::contains(const QDateTime& t) const {
    if (!t.isValid()) return false;
    if (du.isValid() && t < from()) return false;
    if (au.isValid() && t >= until()) return false;
    return true;
}

QString Period::where(const QString& column) const {
    QStringList parts;
    if (du.isValid()) parts << column + QStringLiteral(" >= ?");
    if (au.isValid()) parts << column + QStringLiteral(" < ?");
    return parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "));
}

// One value per placeholder of where(), the lower bound first; a period without bounds gives an
// empty list to go with 1 = 1.
QVariantList Period::params() const {
    QVariantList out;
    if (du.isValid()) out << from();
    if (au.isValid()) out << until();
    return out;
}

} // namespace dalu
