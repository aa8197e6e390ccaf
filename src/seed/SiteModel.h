#pragma once
// The skeleton of a generated site, kept in memory: clients, projects,
// contracts, blocks, block works, statements, workers, suppliers, products,
// accounts. The large tables (statement lines, work log, payments, purchases,
// cash movements) are generated from it row by row while they are written.

#include "seed/Vocabulary.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

namespace dalu::seed {

// Row counts for a scale factor (1 = a large site).
struct Counts {
    int clients, projects, contracts, blocks, blockWorks, works;
    int statements, statementLines;
    int workers, dayRows, measuredRows, workerPayments;
    int suppliers, products, purchases, purchaseLines;
    int clientPayments, cashMovements;

    static Counts forScale(double scale);
};

// Days are counted from the first day of the ten generated years.
inline const QDate& firstDay() {
    static const QDate d(2015, 1, 1);
    return d;
}
inline int lastDayIndex() {
    return int(firstDay().daysTo(QDate(2024, 12, 31)));
}
inline QDate dayDate(int day) {
    return firstDay().addDays(day);
}

struct Client {
    int num;
    QString name, nameAr, city;
};

struct Project {
    int num;
    int client; // NUM_ENTREPRISE
    QString name, city;
    int firstDay = 0, lastDay = 0; // span of its contracts
    std::vector<int> contracts;    // indexes into SiteModel::contracts
    std::vector<int> rows;         // indexes into SiteModel::blockWorks
};

struct Statement {
    int number; // N_SITUATION, 1.. within the contract
    QDate date, du, au;
    int lines; // how many of the contract's block works it lists
};

struct Contract {
    int project; // index into SiteModel::projects
    int num;     // NUM_CONTRAT within the project
    int startDay = 0, endDay = 0;
    double tva = 9, retenue = 5;
    QString lot;
    int firstBlock = 0, blockCount = 0;
    int firstRow = 0, rowCount = 0; // its block works, contiguous in SiteModel::blockWorks
    std::vector<Statement> statements;
    double weight = 1; // drives how many client payments it gets
};

struct Block {
    int contract; // index into SiteModel::contracts
    QString name, type;
    int firstRow = 0, rowCount = 0;
};

struct BlockWorks {
    int block; // index into SiteModel::blocks
    int works; // index into SiteModel::catalog
    int numPCBT;
    double qte, priceClient, priceLabour;
};

struct Worker {
    QString name, trade, address, mobile;
    double dayWage;
    std::vector<int> projects; // indexes into SiteModel::projects
};

struct Supplier {
    QString name, address, mobile;
};

struct Account {
    QString name, type;
    QDate created;
    double opening;
};

struct SiteModel {
    Counts counts{};
    std::uint64_t seed = 0;
    std::vector<WorksItem> catalog;
    std::vector<ProductItem> products;
    std::vector<Client> clients;
    std::vector<Project> projects;
    std::vector<Contract> contracts;
    std::vector<Block> blocks;
    std::vector<BlockWorks> blockWorks;
    std::vector<Worker> workers;
    std::vector<Supplier> suppliers;
    std::vector<Account> accounts; // "CAISSE" first: it exists in every new database
    std::vector<double> accountWeights;

    static SiteModel build(double scale, std::uint64_t seed);

    const Contract& contractOf(const BlockWorks& r) const {
        return contracts[size_t(blocks[size_t(r.block)].contract)];
    }
    const Project& projectOf(const Contract& c) const { return projects[size_t(c.project)]; }
};

// Splits `total` into parts proportional to `weights` (largest remainder,
// deterministic), none above `cap` when cap > 0.
std::vector<int> apportion(long long total, const std::vector<double>& weights, int cap = 0);

} // namespace dalu::seed
