/*
 * Spells a non-negative amount in French words. The integer part becomes a digit string cut into
 * threes from the right; each group is spelled through the two-digit helper and followed by its
 * group word, while the cents are written as digits taken from the decimal text. Pieces carry
 * their own leading space so they can simply be joined, and that space is dropped only when a unit
 * is given.
 */
#include "statements/CurrToWords.h"

#include "data/ErrorReport.h"

#include <QLocale>
#include <cmath>

namespace dalu {

namespace {

const char* const kUnits[20] = {"",          " un",       " deux",     " trois",     " quatre",
                                " cinq",     " six",      " sept",     " huit",      " neuf",
                                " dix",      " onze",     " douze",    " treize",    " quatorze",
                                " quinze",   " seize",    " dix-sept", " dix-huit",  " dix-neuf"};
const char* const kTens[10] = {"", "", " vingt", " trente", " quarante", " cinquante", " soixante",
                               " soixante-dix", " quatre-vingt", " quatre-vingt-dix"};
// Entry 0 follows a hundreds digit; entry k follows the group that has k complete groups of three
// to its right.
const char* const kGroups[5] = {" cent", " mille", " million", " milliard", " billion"};

QString unit(int n) { return QString::fromUtf8(kUnits[n]); }
QString bare(int n) { return unit(n).mid(1); } // without its leading space

// The cents of `fraction` rounded half up, from the value's decimal text so
// that binary drift (1234567.89 - 1234567 = 0.8900000001) changes nothing. The
// rounding never carries into the integer part: .996 gives 00.
QString cents(double value) {
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    // Padding makes "5" read as 500 thousandths; digits after the third are cut, so they never
    // affect the rounding.
    decimals = (decimals + QStringLiteral("000")).left(3);
    const int thousandths = decimals.toInt();
    return QStringLiteral("%1").arg(((thousandths + 5) / 10) % 100, 2, 10, QLatin1Char('0'));
}

bool hasFraction(double value) {
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    for (qsizetype i = dot + 1; i < text.size(); ++i)
        if (text[i] != QLatin1Char('0')) return true;
    return false;
}

} // namespace

// 70 to 79 count on from sixty and 81 to 99 from eighty, using the units up to 19: 75 gives
// bare(15), so " soixante-quinze". Zero gives "".
QString TwoDigitsToWords(const QString& digits) {
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok || digits.isEmpty() || digits.size() > 2 || n < 0 || n > 99) return {};
    if (n < 20) return unit(n);
    const int d = n / 10, last = n % 10;
    if (n < 70) {
        if (last == 0) return QString::fromUtf8(kTens[d]);
        if (last == 1) return QString::fromUtf8(kTens[d]) + QStringLiteral(" et") + unit(1);
        return QString::fromUtf8(kTens[d]) + QLatin1Char('-') + bare(last);
    }
    if (n < 80) return QString::fromUtf8(kTens[6]) + QLatin1Char('-') + bare(n - 60);
    if (n == 80) return QString::fromUtf8(kTens[8]);
    return QString::fromUtf8(kTens[8]) + QLatin1Char('-') + bare(n - 80);
}

QString CurrToWords(const QString& unitText, double value) {
    // Only what fits in 15 digits can be written; negative amounts have no words.
    if (!std::isfinite(value) || value < 0 || value >= 1e15) {
        reportInfo(QStringLiteral("Valeur incorrecte "));
        return {};
    }
    // Truncated first because formatting with no decimals would round: 1.7 would print as 2.
    const QString D = QString::number(std::trunc(value), 'f', 0);
    const int L = int(D.size());
    if (L >= 16) {
        reportInfo(QStringLiteral("Valeur incorrecte "));
        return {};
    }
    // 1234567 has 7 digits, so g is 2 and one digit leads: " un million", then 234 with " mille",
    // then 567.
    const int g = L / 3;
    QString words;

    if (L % 3 != 0) {
        const QString H = D.left(L % 3);
        words = TwoDigitsToWords(H);
        if (H.toInt() == 1 && g == 1)
            words = QStringLiteral(" mille"); // 1 000 to 1 999: never "un mille"
        else if (L > 2)
            words += QString::fromUtf8(kGroups[g]);
    }

    for (int i = g; i >= 1; --i) {
        // Group i starts 3 * i digits from the right end.
        const QString G = D.mid(L - 3 * i, 3);
        const int h = G[0].digitValue();
        // A single hundred takes no "un": 100 is " cent".
        if (h == 1)
            words += QString::fromUtf8(kGroups[0]);
        else if (h > 1)
            words += TwoDigitsToWords(QString::number(h)) + QString::fromUtf8(kGroups[0]);
        // 1 001 000 reads "un million mille".
        if (!(i == 2 && G == QLatin1String("001"))) words += TwoDigitsToWords(G.mid(1));
        // An empty group gets no group word: 1 000 000 stays " un million".
        if (i > 1 && G != QLatin1String("000")) words += QString::fromUtf8(kGroups[i - 1]);
    }

    if (unitText.isEmpty()) return words;
    if (!words.isEmpty()) {
        words.remove(0, 1);
        if (!words.isEmpty()) words[0] = words[0].toUpper();
    }
    words += unitText;
    if (hasFraction(value)) words += QStringLiteral(", et ") + cents(value) + QStringLiteral(" cts.");
    return words;
}

} // namespace dalu
