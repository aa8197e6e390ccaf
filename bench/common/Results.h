#pragma once
// Figures a benchmark hands to bench/scales.sh: when DALU_BENCH_RESULTS
// names a file, each figure is appended to it as "key<TAB>value<TAB>unit",
// so one run on two sites can put the same figures side by side. The
// benchmark's own printed table is unchanged.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

namespace dalu::bench {

inline void record(const QString& key, double value, const char* unit = "ms") {
    const QByteArray path = qgetenv("DALU_BENCH_RESULTS");
    if (path.isEmpty()) return;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    QString k = key;
    k.replace(QLatin1Char('\t'), QLatin1Char(' '));
    f.write(k.toUtf8() + '\t' + QByteArray::number(value, 'f', 1) + '\t' + unit + '\n');
}

// Rows of a printed table: a label indented under the one above it
// ("  floor: bare fetch") is recorded under that one's name.
class TableRecorder {
public:
    explicit TableRecorder(QString prefix) : prefix_(std::move(prefix)) {}
    void operator()(const QString& label, double value, const char* unit = "ms") {
        const QString trimmed = label.trimmed();
        if (!label.startsWith(QLatin1Char(' '))) heading_ = trimmed;
        record(prefix_ + QLatin1String(": ") +
                   (trimmed == heading_ ? trimmed : heading_ + QLatin1String(", ") + trimmed),
               value, unit);
    }

private:
    QString prefix_, heading_;
};

} // namespace dalu::bench
