// Amounts in French words, as printed under a statement.

#include "data/ErrorReport.h"
#include "statements/CurrToWords.h"

#include <QtTest>

using namespace dalu;

// Checks the conversion of numbers to French words, first for two-digit strings, then for whole
// amounts with a unit and cents. Each table-driven test reads its rows from the function of the
// same name ending in _data. Messages the converter reports are gathered in a shared list, which
// lets the tests tell a silent result from a refused one.
class TestCurrToWords : public QObject {
    Q_OBJECT
    QStringList infos;

private slots:
    // Qt Test calls this before every data row, so a message left by one row cannot make the next
    // one fail.
    void init() {
        infos.clear();
        setInfoReporter([this](const QString& t) { infos << t; });
    }

    void twoDigits_data() {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("words");
        // Words carry a leading space so that they can be joined to what precedes them. Zero,
        // three digits and a negative all give an empty string.
        const QList<QPair<const char*, const char*>> cases{
            {"0", ""}, {"05", " cinq"}, {"7", " sept"}, {"16", " seize"}, {"20", " vingt"},
            {"21", " vingt et un"}, {"31", " trente et un"}, {"61", " soixante et un"},
            {"32", " trente-deux"}, {"69", " soixante-neuf"}, {"70", " soixante-dix"},
            {"71", " soixante-onze"}, {"77", " soixante-dix-sept"}, {"80", " quatre-vingt"},
            {"81", " quatre-vingt-un"}, {"86", " quatre-vingt-six"}, {"90", " quatre-vingt-dix"},
            {"91", " quatre-vingt-onze"}, {"99", " quatre-vingt-dix-neuf"}, {"100", ""}, {"-1", ""}};
        for (const auto& [d, w] : cases) QTest::newRow(d) << QString(d) << QString::fromUtf8(w);
    }
    void twoDigits() {
        QFETCH(QString, digits);
        QFETCH(QString, words);
        QCOMPARE(TwoDigitsToWords(digits), words);
    }

    void dinars_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("words");
        // Cents appear as soon as there is a fraction, even one that rounds to nothing: 12.004
        // ends in "et 00 cts.", while 12 has no cents part. 0.095 rounds up to 10.
        const QList<QPair<double, const char*>> cases{
            {1, "Un Dinars"},
            {21, "Vingt et un Dinars"},
            {71, "Soixante-onze Dinars"},
            {80, "Quatre-vingt Dinars"},
            {90, "Quatre-vingt-dix Dinars"},
            {100, "Cent Dinars"},
            {200, "Deux cent Dinars"},
            {1000, "Mille Dinars"},
            {1001, "Mille un Dinars"},
            {21000, "Vingt et un mille Dinars"},
            {70000, "Soixante-dix mille Dinars"},
            {101000, "Cent un mille Dinars"},
            {200000, "Deux cent mille Dinars"},
            {1000000, "Un million Dinars"},
            {1001000, "Un million mille Dinars"},
            {2000000, "Deux million Dinars"},
            {1001000000, "Un milliard un million Dinars"},
            {1234567.89, "Un million deux cent trente-quatre mille cinq cent soixante-sept Dinars, et 89 cts."},
            {1015.50, "Mille quinze Dinars, et 50 cts."},
            {0, " Dinars"},
            {12.004, "Douze Dinars, et 00 cts."},
            {12.996, "Douze Dinars, et 00 cts."},
            {0.095, " Dinars, et 10 cts."},
            {0.5, " Dinars, et 50 cts."},
            {999999999999999.0,
             "Neuf cent quatre-vingt-dix-neuf billion neuf cent quatre-vingt-dix-neuf milliard neuf cent "
             "quatre-vingt-dix-neuf million neuf cent quatre-vingt-dix-neuf mille neuf cent "
             "quatre-vingt-dix-neuf Dinars"},
        };
        for (const auto& [v, w] : cases)
            QTest::newRow(qPrintable(QString::number(v, 'f', 3))) << v << QString::fromUtf8(w);
    }
    void dinars() {
        QFETCH(double, value);
        QFETCH(QString, words);
        QCOMPARE(CurrToWords(" Dinars", value), words);
        // Zero has no words but is still valid, so it must not report anything.
        QVERIFY(infos.isEmpty());
    }

    void emptyUnitGivesBareWords() {
        QCOMPARE(CurrToWords("", 45), QString(" quarante-cinq"));
        // Without a unit the cents are dropped, and the leading space and small letter stay.
        QCOMPARE(CurrToWords("", 45.50), QString(" quarante-cinq"));
    }

    void outOfRangeIsRefused_data() {
        QTest::addColumn<double>("value");
        // The first value with 16 digits; 999999999999999, one less, is accepted above.
        QTest::newRow("16 digits") << 1e15;
        QTest::newRow("huge") << 1e300;
        QTest::newRow("negative") << -50.0;
        // NaN compares false with any bound, so a plain range test can miss it.
        QTest::newRow("not a number") << qQNaN();
    }
    void outOfRangeIsRefused() {
        QFETCH(double, value);
        QCOMPARE(CurrToWords(" Dinars", value), QString());
        // Comparing the whole list also proves that the refusal is reported exactly once.
        QCOMPARE(infos, QStringList{"Valeur incorrecte "});
    }
};

QTEST_GUILESS_MAIN(TestCurrToWords)
#include "tst_currtowords.moc"
