// The general recap and the product state on a seeded database (read only):
//   dalu_bench_recap --database /tmp/dalu-bench/lead1.fdb [--runs 5]
//   [--recap-only]
// Prints the recap's read against the bare read of the figures it adds up
// (stored ones where the database keeps them), what each of its reads costs
// alone and what the stored figures cost read from their rows; then the
// product state's fetch, screen opening and a search keystroke.

#include "common/BenchTarget.h"
#include "common/Results.h"
#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "purchases/EtatProduitQueries.h"
#include "purchases/EtatProduitScreen.h"
#include "treasury/RecapQueries.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dalu;

namespace {
template <class F> double medianMs(int runs, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Seeded database"),
                                      QStringLiteral("file"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs"), QStringLiteral("n"),
                                  QStringLiteral("5"));
    const QCommandLineOption recapOnly(QStringLiteral("recap-only"),
                                       QStringLiteral("Leave the product state out"));
    p.addOptions({database, runs, recapOnly});
    p.process(app);
    const int n = std::max(1, p.value(runs).toInt());
    const bool skipProducts = p.isSet(recapOnly);
    Data1 data;
    QString error;
    QElapsedTimer connecting;
    connecting.start();
    if (!data.connectC1(bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database)), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Includes the upgrade of a database that lacks a stored figure.
    std::printf("connection with its after-connect step: %.1f ms\n",
                connecting.nsecsElapsed() / 1e6);
    const QSqlDatabase db = data.C1();
    try {
        int projects = 0;
        const double recap = medianMs(n, [&] { projects = recap::recap(db).rowCount(); });
        // The floor: the bare read of every figure the recap adds up, as
        // stored (a contract's amount and payments, a statement's amount,
        // the balances per supplier or worker and project), without rates
        // or joins.
        const QStringList bare{
            "SELECT NUM_PROJET, SUM(HT_MARCHE), SUM(PAIEMENT_VALIDE) FROM PROJET_CONTRAT GROUP BY "
            "1",
            "SELECT NUM_PROJET, SUM(HT_SITUATION), SUM(PENALITE), SUM(AUTRES_RETENUE) FROM "
            "PROJET_CONTRAT_SITUATION GROUP BY 1",
            "SELECT NUM_PROJET, SUM(ACHAT), SUM(VERSEMENT), SUM(SOLDE_INITIAL) FROM "
            "SOLDE_FOURNISSEUR_PROJET GROUP BY 1",
            "SELECT NUM_PROJET, SUM(SOLDE_INITIAL), SUM(JOURNEE), SUM(METRAGE), SUM(VERSEMENT) "
            "FROM SOLDE_OUVRIER_PROJET GROUP BY 1",
            "SELECT NUM_PROJET, MONTANT_FRAIS FROM PROJET",
            "SELECT P.NUM_PROJET, P.PROJET, E.ENTREPRISE FROM PROJET P LEFT JOIN ENTREPRISE E "
            "ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"};
        const double bareMs = medianMs(n, [&] {
            for (const QString& q : bare)
                RowSet::fetch(db, q);
        });
        std::printf("recap: %d projects, %.1f ms (bare read of its figures %.1f ms, ratio %.2f)\n",
                    projects, recap, bareMs, recap / bareMs);
        bench::record(QStringLiteral("recap: open"), recap);
        bench::record(QStringLiteral("recap: bare read of its figures"), bareMs);
        // What each read of the recap costs alone.
        double all = 0;
        for (const recap::Source& src : recap::sources()) {
            const double ms = medianMs(n, [&] { RowSet::fetch(db, src.sql); });
            all += ms;
            std::printf("  %-13s %-44s %8.1f ms\n", qPrintable(src.group),
                        qPrintable(src.fields.join(", ")), ms);
            bench::record(QStringLiteral("recap: read %1 (%2)").arg(src.group, src.fields.join(QStringLiteral(", "))), ms);
        }
        std::printf("  %-58s %8.1f ms\n", "every read above", all);
        // The stored figures as they were read before they were stored:
        // every block works row, every payment, every expense.
        const QStringList fromRows{"SELECT B.NUM_PROJET, SUM(B.QTE * B.PRIX_SOUS_TRAITANT * (1 + "
                                   "COALESCE(C.TAXE_TVA, 0) / 100))"
                                   " FROM PROJET_CONTRAT_BLOC_TRAVAUX B JOIN PROJET_CONTRAT C"
                                   " ON C.NUM_PROJET = B.NUM_PROJET AND C.NUM_CONTRAT = "
                                   "B.NUM_CONTRAT GROUP BY B.NUM_PROJET",
                                   "SELECT NUM_PROJET, SUM(MONTANT) FROM PROJET_CONTRAT_PAIEMENT "
                                   "WHERE VALIDE = 1 GROUP BY NUM_PROJET",
                                   "SELECT NUM_PROJET, SUM(MONTANT) FROM ENCAISSEMENT_DECAISSEMENT "
                                   "WHERE CATEGORIE = 'FRAIS' GROUP BY 1"};
        for (const QString& q : fromRows) {
            const double ms = medianMs(n, [&] { RowSet::fetch(db, q); });
            std::printf("  from the rows: %-60.60s %8.1f ms\n",
                        qPrintable(q.section(QLatin1String(" FROM "), 1, 1)), ms);
        }
        if (skipProducts) return 0;

        int lines = 0;
        const double fetch = medianMs(n, [&] { lines = RowSet::fetch(db, purchases::etatProduitSql()).rowCount(); });
        const double rows = medianMs(n, [&] { purchases::etatProduit(db); });
        QElapsedTimer t;
        t.start();
        TF_ETAT_PRODUIT screen(data);
        screen.show();
        app.processEvents();
        const double open = t.nsecsElapsed() / 1e6;
        std::vector<double> keys;
        for (const char* s : {"C", "CI", "CIM", "CIME", "CIM", "CI", "C", ""}) {
            QElapsedTimer k;
            k.start();
            screen.searchBox()->setText(QString::fromLatin1(s));
            app.processEvents();
            keys.push_back(k.nsecsElapsed() / 1e6);
        }
        std::sort(keys.begin(), keys.end());
        std::printf("product state: %d lines, fetch %.1f ms, rows with date texts %.1f ms, screen open %.1f ms "
                    "(ratio %.2f to fetch), search keystroke median %.1f ms, max %.1f ms\n",
                    lines, fetch, rows, open, open / fetch, keys[keys.size() / 2], keys.back());
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
