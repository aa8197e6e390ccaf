// The worker, purchase and movement printouts on paper with the longest
// names their columns hold and the largest amounts an editor takes (negative
// ones too): every word lies inside its cell and the page, and each cell
// draws its whole text (a number cut on its left, a lost minus sign fail).

#include "ReportFixtures.h"
#include "purchases/PurchasePrintouts.h"
#include "purchases/PurchaseQueries.h"
#include "treasury/MouvementPrintout.h"
#include "workers/WorkerPrintouts.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace dalu;
using namespace dalu::report;

namespace {

// `size` characters of a realistic name made of words (the printouts wrap
// at blanks), accents and all.
QString longName(const QString& words, int size) {
    // Whole copies of the words, each followed by a blank, are added until the size is reached, so
    // the loop ends even for empty words. The cut may fall inside a word: 150 characters of the
    // 66-character phrase below are two copies and then "ÉTABLISSEMENT BE".
    QString out;
    while (out.size() < size)
        out += words + QLatin1Char(' ');
    // Trimming after the cut can leave the text shorter than asked. At size 50 the cut falls on
    // the blank after "PUBLICS", so the result has 49 characters and no row number in it.
    return out.left(size).trimmed();
}

// These four lists together are the columns of the one table that feeds the printouts. A field
// belongs in the list whose kind of value it takes, and in one list only, since the lists are
// joined to make the columns.
const QStringList kTextFields{"OUVRIER",     "PROJET",        "TRAVAUX",
                              "BLOC",        "FOURNISSEUR",   "MOBILE1",
                              "OPERATION",   "CATEGORIE",     "MOTIF",
                              "COMPTE1",     "N_CHEQUE_RECU", "ENCAISSEMENT_DECAISSEMENT",
                              "UTILISATEUR", "OBSERVATION",   "PRODUIT"};
const QStringList kAmountFields{"PRIX",         "QTE",           "EXTRA",         "TOTAL",
                                "VERSEMENT",    "SOLDE_INITIAL", "TRAVAIL",       "SOLDE",
                                "RESTE",        "ANCIEN_SOLDE",  "NOUNEAU_SOLDE", "NET_A_PAYER",
                                "SOLDE_GLOBAL", "ACHAT",         "REMISE",        "Montant_ED",    "Montant_HS",
                                "PRIX_ACHAT",   "MONTANT",       "CREANCE"};
const QStringList kDateFields{"DATE_OP",    "DATE_VERSEMENT",   "DATEP",
                              "DATE_ACHAT", "DATE_CHEQUE_RECU", "DATE"};
const QStringList kNumberFields{"NUM", "NUM_ACHAT", "NUM_VERSEMENT"};

int sizeOf(const QString& field) {
    // Keyed by column name and built once, on the first call. A new name in kTextFields needs its
    // width here, or its cells are tested with the fallback of 50.
    static const QHash<QString, int> sizes{
        {"OUVRIER", 150},    {"PROJET", 255},       {"TRAVAUX", 150},
        {"BLOC", 150},       {"FOURNISSEUR", 255},  {"MOBILE1", 50},
        {"OPERATION", 50},   {"CATEGORIE", 50},     {"MOTIF", 100},
        {"COMPTE1", 50},     {"N_CHEQUE_RECU", 50}, {"ENCAISSEMENT_DECAISSEMENT", 50},
        {"UTILISATEUR", 50}, {"OBSERVATION", 255},  {"PRODUIT", 100}};
    return sizes.value(field, 50);
}

// Three rows: the largest amount, the most negative one (or the largest
// again: totals beyond what a row holds), a large one.
TableSource longestRows(bool negative, const QString& operation = "Achat") {
    // Values have no names when a row is appended, so this order must stay the order of the four
    // loops that fill the row. Swapping two lists here alone would put amounts under date columns.
    QStringList columns = kTextFields + kAmountFields + kDateFields + kNumberFields;
    TableSource rows(columns);
    // With negative set, the three amounts add up to 888 888 888 888.88. Without it they reach 2
    // 888 888 888 888.86, one digit more than a single row holds, which tests the width of the
    // total cells.
    const double amounts[] = {999999999999.99, negative ? -999999999999.99 : 999999999999.99,
                              888888888888.88};
    for (int r = 0; r < 3; ++r) {
        QVariantList row;
        // The operation stays a real word, "Achat" by default, while the other text columns take a
        // long name cut to their own size.
        for (const QString& f : kTextFields)
            row << (f == "OPERATION"
                        ? QVariant(operation)
                        : QVariant(longName(QString("ÉTABLISSEMENT BENABDELLAH ET FILS "
                                                    "TRAVAUX PUBLICS %1 SIDI BEL ABBÈS")
                                                .arg(r + 1),
                                            sizeOf(f))));
        for (int k = 0; k < kAmountFields.size(); ++k)
            row << amounts[r];
        for (int k = 0; k < kDateFields.size(); ++k)
            row << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        // Counts down from the largest 32-bit integer, so the numbers have ten digits and differ
        // from row to row without overflowing.
        for (int k = 0; k < kNumberFields.size(); ++k)
            row << 2147483647 - r;
        rows.append(row);
    }
    return rows;
}

} // namespace

class TstListPrintouts : public QObject {
    Q_OBJECT

private slots:
    // The tag is what the test log shows; the value is the key the test looks up in its table of
    // reports. A new printout needs a line in both places.
    void longestNamesAndAmountsReadWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ouvrier à la tâche") << "mitrage";
        QTest::newRow("ouvrier journalier") << "journee";
        QTest::newRow("versements ouvriers") << "versements";
        QTest::newRow("créances") << "creances";
        QTest::newRow("situation ouvrier") << "workerStatement";
        QTest::newRow("créances à une date") << "creancesDate";
        QTest::newRow("situation fournisseur détaillée") << "supplierStatement";
        QTest::newRow("fournisseurs") << "fournisseurs";
        QTest::newRow("fournisseurs par projet") << "fournisseurProjet";
        QTest::newRow("opérations achats") << "achats";
        QTest::newRow("encaissements décaissements") << "mouvements";
    }
    void longestNamesAndAmountsReadWhole() {
        QFETCH(QString, name);
        for (bool negative : {true, false}) {
            // The rows are a local that lives until the pass ends, after the report has been
            // written and checked. The purchase lines are shared instead, because the callback in
            // StatementPrint hands them out whatever key it is asked for.
            const TableSource rows = longestRows(negative);
            const auto lines = std::make_shared<TableSource>(longestRows(negative));
            StatementPrint p;
            p.du = "01/01/2026";
            p.au = "31/12/2026";
            p.lines = [lines](const QVariant&) { return std::shared_ptr<const DataSource>(lines); };
            // Each entry is a function, so only the report under test is built. They capture
            // locals by reference, which holds because the call comes within the same pass.
            const QHash<QString, std::function<Report()>> reports{
                {"mitrage", [&] { return mitrageReport({}, rows, "Du 01/01/2026 au 31/12/2026"); }},
                {"journee", [&] { return journeeReport({}, rows); }},
                {"versements", [&] { return versementsReport({}, rows); }},
                {"creances", [&] { return creancesReport({}, rows); }},
                {"workerStatement", [&] { return workerStatementReport({}, rows); }},
                {"creancesDate", [&] { return creancesDateReport({}, rows); }},
                {"supplierStatement", [&] { return supplierStatementReport({}, rows, p); }},
                {"fournisseurs", [&] { return fournisseursReport({}, rows); }},
                {"fournisseurProjet", [&] { return fournisseurProjetReport({}, rows); }},
                {"achats", [&] { return achatsReport({}, rows); }},
                {"mouvements", [&] { return mouvementsReport({}, rows); }},
            };
            // Looking up an unknown name in a const hash gives an empty function, and calling that
            // would throw; this turns a mistyped key into a plain test failure.
            QVERIFY(reports.contains(name));
            QTemporaryDir dir;
            QString pdf;
            const QStringList problems =
                fixtures::writeAndCheck(dir, reports[name](), name + ".pdf", &pdf);
            // The temporary directory is removed at the end of the pass. The copy is made before
            // the verdict so that a failing printout can be looked at too.
            if (qEnvironmentVariableIsSet("DALU_KEEP_PICTURES"))
                QFile::copy(pdf, QDir::temp().filePath(name + "-long.pdf"));
            // Shows at most the first twelve problems, as one bad column can repeat its fault on
            // row after row.
            QVERIFY2(problems.isEmpty(), qPrintable(problems.mid(0, 12).join('\n')));
        }
    }
};

QTEST_MAIN(TstListPrintouts)
#include "tst_listprintouts.moc"
