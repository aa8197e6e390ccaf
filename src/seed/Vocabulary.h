#pragma once
// Words the generated site is made of: places, people, works, products.

#include <QString>
#include <QStringList>
#include <vector>

namespace dalu::seed {

struct WorksItem {
    QString name;
    QString unit;
    double labourPrice; // PRIX_MAIN_D_OEUVRE per unit
    QStringList details;
};

struct ProductItem {
    QString name;
    double price; // usual unit price
};

namespace vocab {

const QStringList& cities();
const QStringList& firstNames();
const QStringList& lastNames();
const QStringList& workerTrades();
const QStringList& projectKinds(); // "Réalisation de %1 logements LPL" ...
const QStringList& lots();
const QStringList& blockTypes();
const QStringList& supplierTrades();
const QStringList& cashReasons();
const QStringList& remarks();

// The works catalog, `count` distinct names (about 200 exist).
std::vector<WorksItem> worksCatalog(int count);
// Distinct product names with a usual price (about 300 exist).
std::vector<ProductItem> products(int count);

} // namespace vocab
} // namespace dalu::seed
