// The general recap and the product state on a seeded database (read only):
//   dalu_bench_recap --database /tmp/dalu-bench/lead1.fdb [--runs 5]
// Prints the recap's read against the bare per-table sums it adds up, and
// the product state's fetch, screen opening and a search keystroke.

#include "common/BenchTarget.h"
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
    p.addOptions({database, runs});
    p.process(app);
    const int n = std::max(1, p.value(runs).toInt());
    Data1 data;
    QString error;
    if (!data.connectC1(bench::settingsFor(QStringLiteral("127.0.0.1"), 3050, p.value(database)), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = data.C1();
    try {
        int projects = 0;
        const double recap = medianMs(n, [&] { projects = recap::recap(db).rowCount(); });
        const QStringList bare{
            "SELECT B.NUM_PROJET, SUM(B.QTE * B.PRIX_SOUS_TRAITANT) FROM PROJET_CONTRAT_BLOC_TRAVAUX B GROUP BY 1",
            "SELECT NUM_PROJET, SUM(HT_SITUATION), SUM(PENALITE), SUM(AUTRES_RETENUE) FROM PROJET_CONTRAT_SITUATION GROUP BY 1",
            "SELECT NUM_PROJET, SUM(MONTANT) FROM PROJET_CONTRAT_PAIEMENT WHERE VALIDE = 1 GROUP BY 1",
            "SELECT NUM_PROJET, SUM(NET_A_PAYER), SUM(VERSEMENT) FROM ACHAT GROUP BY 1",
            "SELECT NUM_PROJET, SUM(SOLDE_INITIAL) FROM FOURNISSEUR_SOLDE_INITIAL GROUP BY 1",
            "SELECT NUM_PROJET, SUM(SOLDE_INITIAL) FROM OUVRIER_SOLDE_INITIAL GROUP BY 1",
            "SELECT NUM_PROJET, SUM(TOTAL) FROM OUVRIER_JOURNEE GROUP BY 1",
            "SELECT B.NUM_PROJET, SUM(M.TOTAL) FROM OUVRIER_MITRAGE M JOIN PROJET_CONTRAT_BLOC_TRAVAUX B "
            "ON B.NUM_P_C_B_T = M.NUM_P_C_B_T GROUP BY 1",
            "SELECT NUM_PROJET, SUM(VERSEMENT) FROM OUVRIER_VERSEMENT GROUP BY 1",
            "SELECT NUM_PROJET, SUM(MONTANT) FROM ENCAISSEMENT_DECAISSEMENT WHERE CATEGORIE = 'FRAIS' GROUP BY 1",
            "SELECT P.NUM_PROJET, P.PROJET, E.ENTREPRISE FROM PROJET P LEFT JOIN ENTREPRISE E "
            "ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"};
        const double bareMs = medianMs(n, [&] {
            for (const QString& q : bare)
                RowSet::fetch(db, q);
        });
        std::printf("recap: %d projects, %.1f ms (bare sums %.1f ms, ratio %.2f)\n", projects, recap, bareMs,
                    recap / bareMs);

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
