#include "ui/Formats.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace dalu::Formats {

namespace {

constexpr int kSignificant = 15; // what a double holds reliably
constexpr int kMaxDecimals = 15;
constexpr int kDigitsBuffer = 340; // 1e308 with every decimal

// Digits of |v| rounded to `decimals` places, without separators. Works on the
// first 15 significant digits so that sums such as 0.1 + 0.2 do not show their
// binary noise, then rounds half away from zero. Writes into `sig` (at least
// kDigitsBuffer chars) and returns their count; `intLen` digits stand before
// the point (at least one).
int roundedDigits(double a, int decimals, char* sig, int* intLen, bool* zero) {
    char sci[40];
    const auto res =
        std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, kSignificant - 1);
    *res.ptr = '\0';
    // sci is "d.dddddddddddddde+XX"
    int n = 0;
    sig[n++] = sci[0];
    const char* p = sci + 2;
    while (*p != 'e')
        sig[n++] = *p++;
    ++p;
    if (*p == '+') ++p;
    int exp = 0;
    std::from_chars(p, res.ptr, exp);
    int point = exp + 1;
    if (point < 0) { // 0.000ddd: put the leading zeros in
        const int k = -point;
        std::memmove(sig + k, sig, size_t(n));
        std::memset(sig, '0', size_t(k));
        n += k;
        point = 0;
    }
    const int keep = point + decimals;
    if (keep < n) {
        const bool up = sig[keep] >= '5';
        n = keep;
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (sig[i] == '9') {
                    sig[i] = '0';
                } else {
                    ++sig[i];
                    break;
                }
            }
            if (i < 0) {
                std::memmove(sig + 1, sig, size_t(n));
                sig[0] = '1';
                ++n;
                ++point;
            }
        }
    } else {
        std::memset(sig + n, '0', size_t(keep - n));
        n = keep;
    }
    if (point == 0) {
        std::memmove(sig + 1, sig, size_t(n));
        sig[0] = '0';
        ++n;
        point = 1;
    }
    *zero = std::all_of(sig, sig + n, [](char c) { return c == '0'; });
    *intLen = point;
    return n;
}

// `v` with `decimals` places into `buf`; returns the length.
int writeFixed(char* buf, double v, int decimals, bool group, bool stripZeros) {
    char sig[kDigitsBuffer];
    int intLen = 1;
    bool zero = true;
    const int n = roundedDigits(std::fabs(v), decimals, sig, &intLen, &zero);
    int len = 0;
    if (v < 0 && !zero) buf[len++] = '-';
    for (int i = 0; i < intLen; ++i) {
        if (group && i > 0 && (intLen - i) % 3 == 0) buf[len++] = ' ';
        buf[len++] = sig[i];
    }
    int frac = n - intLen;
    if (stripZeros)
        while (frac > 0 && sig[intLen + frac - 1] == '0')
            --frac;
    if (frac > 0) {
        buf[len++] = '.';
        std::memcpy(buf + len, sig + intLen, size_t(frac));
        len += frac;
    }
    return len;
}

// A plain number with as many decimals as it has, up to 15 significant digits.
int writeNumber(char* buf, double v) {
    const double a = std::fabs(v);
    int decimals = 0;
    if (a != 0) {
        const int mag = int(std::floor(std::log10(a))) + 1; // digits before the point
        decimals = std::clamp(kSignificant - mag, 0, kMaxDecimals);
    }
    return writeFixed(buf, v, decimals, false, true);
}

// |v| in whole cents when it lies clearly away from a half cent (its text
// then rounds to them), false near one and for huge values.
bool cents(double v, long long* c) {
    const double x = std::fabs(v) * 100;
    if (!(x < 1e15)) return false;
    const double whole = std::floor(x);
    const double frac = x - whole;
    if (std::fabs(frac - 0.5) <= 1e-12 * x + 1e-9) return false;
    *c = (long long)whole + (frac > 0.5 ? 1 : 0);
    return true;
}

void appendLatin1(QString& out, const char* s, int n) {
    out.append(QLatin1StringView(s, n));
}

void appendText(QString& out, const QVariant& v) {
    if (v.typeId() == QMetaType::QString)
        out += *static_cast<const QString*>(v.constData());
    else if (v.typeId() == QMetaType::QByteArray)
        out += QString::fromUtf8(*static_cast<const QByteArray*>(v.constData()));
    else
        out += v.toString();
}

bool numberOf(const QVariant& v, double* d) {
    switch (v.typeId()) {
    case QMetaType::Double:
        *d = *static_cast<const double*>(v.constData());
        return std::isfinite(*d);
    case QMetaType::Int:
        *d = *static_cast<const int*>(v.constData());
        return true;
    case QMetaType::LongLong:
        *d = double(*static_cast<const qlonglong*>(v.constData()));
        return true;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const auto n = parseNumber(v.toString());
        *d = n.value_or(0);
        return n.has_value();
    }
    default: {
        bool ok = false;
        *d = v.toDouble(&ok);
        return ok && std::isfinite(*d);
    }
    }
}

int writeDate(char* b, const QDate& date) {
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 1000 || y > 9999) return -1;
    b[0] = char('0' + d / 10);
    b[1] = char('0' + d % 10);
    b[2] = '/';
    b[3] = char('0' + m / 10);
    b[4] = char('0' + m % 10);
    b[5] = '/';
    b[6] = char('0' + y / 1000);
    b[7] = char('0' + y / 100 % 10);
    b[8] = char('0' + y / 10 % 10);
    b[9] = char('0' + y % 10);
    return 10;
}

void appendDate(QString& out, const QDate& date) {
    char b[10];
    if (writeDate(b, date) > 0)
        appendLatin1(out, b, 10);
    else
        out += date.toString(QStringLiteral("dd/MM/yyyy"));
}

void appendTime(QString& out, const QTime& t) {
    const char b[6] = {' ', char('0' + t.hour() / 10),   char('0' + t.hour() % 10),
                       ':', char('0' + t.minute() / 10), char('0' + t.minute() % 10)};
    appendLatin1(out, b, 6);
}

} // namespace

QString fixed(double v, int decimals, bool group) {
    if (!std::isfinite(v)) return QString();
    char buf[kDigitsBuffer + kDigitsBuffer / 3 + 4];
    const int n = writeFixed(buf, v, std::clamp(decimals, 0, kMaxDecimals), group, false);
    return QString::fromLatin1(buf, n);
}

QString money(double v) {
    return fixed(v, 2, true);
}

void appendDisplay(QString& out, const QVariant& v, ValueKind kind) {
    if (v.isNull() || !v.isValid()) return;
    char buf[kDigitsBuffer + kDigitsBuffer / 3 + 4];
    double d = 0;
    switch (kind) {
    case ValueKind::Text:
        appendText(out, v);
        return;
    case ValueKind::Memo: {
        QString s;
        appendText(s, v);
        s.replace(QLatin1String("\r\n"), QLatin1String(" "));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += s;
        return;
    }
    case ValueKind::Masked: {
        QString s;
        appendText(s, v);
        if (!s.isEmpty()) out += QStringLiteral("\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF");
        return;
    }
    case ValueKind::Check:
        return;
    case ValueKind::Integer: {
        if (!numberOf(v, &d)) break;
        const auto r = std::to_chars(buf, buf + sizeof buf, std::llround(d));
        appendLatin1(out, buf, int(r.ptr - buf));
        return;
    }
    case ValueKind::Money:
        if (!numberOf(v, &d)) break;
        appendLatin1(out, buf, writeFixed(buf, d, 2, true, false));
        return;
    case ValueKind::Double:
        if (!numberOf(v, &d)) break;
        appendLatin1(out, buf, writeNumber(buf, d));
        return;
    case ValueKind::Percent: {
        if (!numberOf(v, &d)) break;
        const int n = writeFixed(buf, d, 2, false, false);
        buf[n] = '%';
        appendLatin1(out, buf, n + 1);
        return;
    }
    case ValueKind::Date:
        if (v.typeId() == QMetaType::QDate)
            return appendDate(out, *static_cast<const QDate*>(v.constData()));
        if (v.typeId() == QMetaType::QDateTime) return appendDate(out, v.toDateTime().date());
        break;
    case ValueKind::DateTime:
        if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            appendDate(out, dt.date());
            appendTime(out, dt.time());
            return;
        }
        if (v.typeId() == QMetaType::QDate) {
            appendDate(out, *static_cast<const QDate*>(v.constData()));
            appendTime(out, QTime(0, 0));
            return;
        }
        break;
    }
    appendText(out, v); // not a value of the kind: shown as it is
}

bool sameText(double a, double b, ValueKind kind) {
    if (a == b) return true;
    double place = 0;
    switch (kind) {
    case ValueKind::Money:
    case ValueKind::Percent:
        place = 0.01;
        break;
    case ValueKind::Integer:
        place = 1;
        break;
    case ValueKind::Double:
        place = 1e-15; // kMaxDecimals; larger values are covered by the noise term
        break;
    default:
        break;
    }
    if (place == 0 || !std::isfinite(a) || !std::isfinite(b))
        return display(a, kind) == display(b, kind);
    // A text is its value's first 15 significant digits (each off by at most
    // 5e-15 of the value) rounded to the kind's last place: two values with
    // one text lie less than that place apart, plus that noise. The margins
    // are wide: they also cover a plain number's place counted one too large
    // and the rounding of the difference itself.
    const double scale = std::max(std::fabs(a), std::fabs(b));
    if (std::fabs(b - a) > place * (1 + 1e-9) + 1e-12 * scale) return false;
    if (kind == ValueKind::Integer) return std::llround(a) == std::llround(b);
    if (place == 0.01) {
        // Cents far from a half cent (nearly all of them) round one way
        // whatever the noise: compared without writing the digits.
        long long ca = 0, cb = 0;
        if (cents(a, &ca) && cents(b, &cb)) return ca == cb && (ca == 0 || (a < 0) == (b < 0));
    }
    char ta[kDigitsBuffer + kDigitsBuffer / 3 + 4];
    char tb[kDigitsBuffer + kDigitsBuffer / 3 + 4];
    int na = 0, nb = 0;
    switch (kind) {
    case ValueKind::Double:
        na = writeNumber(ta, a);
        nb = writeNumber(tb, b);
        break;
    default: // the grouping and the percent sign are the same for both
        na = writeFixed(ta, a, 2, false, false);
        nb = writeFixed(tb, b, 2, false, false);
        break;
    }
    return na == nb && std::memcmp(ta, tb, size_t(na)) == 0;
}

QString display(const QVariant& v, ValueKind kind) {
    QString s;
    appendDisplay(s, v, kind);
    return s;
}

std::optional<double> parseNumber(const QString& text) {
    QByteArray ascii;
    ascii.reserve(text.size());
    bool digit = false, separator = false;
    const QString t = text.trimmed();
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            ascii.append(char(c.unicode()));
            digit = true;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            ascii.append(char(c.unicode()));
        } else if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (separator) return std::nullopt;
            separator = true;
            ascii.append('.');
        } else if (c.isSpace() && digit && !separator) {
            // a thousands separator: only between digits of the whole part
            if (i + 1 >= t.size() || !t[i + 1].isDigit()) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    bool ok = false;
    const double d = ascii.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool isNumeric(ValueKind kind) {
    return kind == ValueKind::Integer || kind == ValueKind::Money || kind == ValueKind::Double ||
           kind == ValueKind::Percent;
}

namespace {
// The folded form of every character of the basic plane, made once: the base
// letter of a precomposed one (É -> E, ç -> c, ễ -> e), then case-folded.
const char16_t* foldTable() {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (uint u = 0; u < 0x10000; ++u) {
            QChar c{char16_t(u)};
            if (u >= 0x80 && !c.isSurrogate()) {
                for (int depth = 0; depth < 4 && c.decompositionTag() == QChar::Canonical; ++depth) {
                    const QString d = c.decomposition();
                    if (d.isEmpty()) break;
                    c = d.at(0);
                }
                // Case folding of one character to one (a few become two:
                // those keep their own case folding of one).
                const QString f = QString(c).toCaseFolded();
                c = f.size() == 1 ? f.at(0) : c.toLower();
            } else if (u < 0x80) {
                c = c.toLower();
            }
            t[u] = c.unicode();
        }
        return t;
    }();
    return table.data();
}
} // namespace

QString searchFolded(QStringView text) {
    const char16_t* table = foldTable();
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    const QChar* in = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        o[i] = QChar(table[in[i].unicode()]);
    return out;
}

bool containsFolded(QStringView text, QStringView what) {
    return searchFolded(text).contains(searchFolded(what));
}

bool equalFolded(QStringView a, QStringView b) {
    return a.size() == b.size() && searchFolded(a) == searchFolded(b);
}

} // namespace dalu::Formats
