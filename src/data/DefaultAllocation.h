#pragma once
// What a statement or a purchase document owes, and the default rule that
// allocates a payment (oldest first): the one definition of each, used by
// the allocations of the treasury and by the upgrade that allocates the
// payments of a database made before they were allocated.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace dalu::allocation {

// ---- what is owed: the one definition of each
// What a statement owes, over the statement `s` (PROJET_CONTRAT_SITUATION)
// and its contract `c` (PROJET_CONTRAT): an issued statement's net to pay as
// it was issued; a draft's from the stored amounts (0 without lines), its
// repayment of the contract's advance deducted as its net does.
QString situationOwed(const QString& s = QStringLiteral("S"), const QString& c = QStringLiteral("C"));
// A draft's repayment of its contract's advance, over `s` and `c` as above.
QString draftAdvanceRepayment(const QString& s = QStringLiteral("S"),
                              const QString& c = QStringLiteral("C"));
// A derived table: NUM_PROJET, NUM_CONTRAT, N_SITUATION, DATE_SUTUATION, DU.
QString situationDuSql();
// What a purchase document owes, over the ACHAT row `a`: its net to pay
// ("Achat" rows; 0 for a separate payment).
QString bonOwed(const QString& a = QStringLiteral("A"));
// What an ACHAT row pays: its VERSEMENT (0 when empty or negative).
QString versementOf(const QString& a = QStringLiteral("A"));

// ---- the default rule, on the workstation
struct Part {
    int target = 0; // N_SITUATION, or the document's NUM_ACHAT
    double amount = 0;
};
using Parts = std::vector<Part>;
struct Due {
    int target = 0;
    double remaining = 0; // what is still owed, others' parts deducted
};
// Pays `dues` in their order, each up to what it still owes, until `amount`
// is spent. Dues owing nothing (within half a cent) get no part.
Parts oldestFirst(const std::vector<Due>& dues, double amount);
// Below this, two amounts are the same (half a cent).
constexpr double kCent = 0.005;

// ---- a database made before payments were allocated
// One statement with its values.
using Statement = std::pair<QString, QVariantList>;
// The parts that allocate by the default rule every client payment without
// parts of the projects NUM_PROJET from `lo` to `hi`, in the order of the
// payments (date, number). Throws DbError.
std::vector<Statement> existingClientParts(const QSqlDatabase& db, const QVariant& lo,
                                           const QVariant& hi);
// The same for the payments to the suppliers named from `lo` to `hi`.
std::vector<Statement> existingSupplierParts(const QSqlDatabase& db, const QVariant& lo,
                                             const QVariant& hi);

} // namespace dalu::allocation
