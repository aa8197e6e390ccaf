/*
 * Keeps in one process-wide list the rows whose removal could not be done, and retries them in
 * settle(). Each entry carries its own Record, so the retry compares against the values that
 * Record read and needs nothing from the screen that added it. An entry leaves the list once its
 * outcome is reported; Unreachable and Busy keep it for another settle().
 */
#include "data/Leftovers.h"

#include "data/ErrorReport.h"

#include <vector>

namespace dalu::leftovers {

namespace {
struct Leftover {
    Record row;
    QStringList ignored;
    QString what;
};
std::vector<Leftover>& list() {
    static std::vector<Leftover> l;
    return l;
}
} // namespace

void add(const Record& row, const QStringList& ignored, const QString& what) {
    list().push_back({row, ignored, what});
}

int pending() {
    return int(list().size());
}

void settle(const QSqlDatabase& db) {
    std::vector<Leftover> still;
    // Taken out first: a report shown below may run the event loop.
    std::vector<Leftover> now = std::move(list());
    // A moved-from vector has unspecified contents, so it is emptied explicitly; an add() made
    // while a report is shown then lands in a known list.
    list().clear();
    for (Leftover& l : now) {
        QString error;
        const bool removed = l.row.removeAsRead(db, l.ignored, &error);
        using F = Record::Failure;
        switch (removed ? F::None : l.row.failure()) {
        case F::None:
        case F::Deleted:
            reportInfo(QStringLiteral("Connexion rétablie : %1, annulé pendant la coupure, est "
                                      "supprimé.")
                           .arg(l.what));
            break;
        case F::Modified:
            reportInfo(QStringLiteral("Connexion rétablie : %1, annulé pendant la coupure, a été "
                                      "modifié entre-temps par un autre poste ; il est gardé.")
                           .arg(l.what));
            break;
        case F::Unreachable:
        case F::Busy:
            still.push_back(std::move(l)); // at the next connection
            break;
        default:
            reportInfo(QStringLiteral("Connexion rétablie : %1, annulé pendant la coupure, n'a "
                                      "pas pu être supprimé :\n%2")
                           .arg(l.what, error));
            break;
        }
    }
    // Appended rather than assigned, so entries added during the loop are kept.
    for (Leftover& l : still)
        list().push_back(std::move(l));
}

} // namespace dalu::leftovers
