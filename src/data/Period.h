#pragma once
// A period chosen with two dates "Du" D and "Au" A: the half-open interval
// D 00:00 <= t < A + 1 day 00:00, so 23:59:59 on A counts, 00:00 the day
// after does not, and no moment counts in two consecutive periods. A null
// date is no bound on its side.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace dalu {

struct Period {
    QDate du; // null: from the beginning
    QDate au; // null: to the end

    bool isBounded() const { return du.isValid() || au.isValid(); }
    // First moment in, first moment after (invalid for no bound).
    QDateTime from() const { return du.isValid() ? QDateTime(du, QTime(0, 0)) : QDateTime(); }
    QDateTime until() const {
        return au.isValid() ? QDateTime(au.addDays(1), QTime(0, 0)) : QDateTime();
    }
    bool contains(const QDateTime& t) const;
    bool contains(const QDate& d) const { return contains(QDateTime(d, QTime(0, 0))); }

    // "COL >= ? AND COL < ?" for the bounds there are ("1 = 1" for none), and
    // the values to bind in that order. `column` is a name from the code,
    // never from user input.
    QString where(const QString& column) const;
    QVariantList params() const;

    bool operator==(const Period&) const = default;
};

} // namespace dalu
