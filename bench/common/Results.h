#pragma once
// Figures a benchmark hands to bench/scales.sh: when DALU_BENCH_RESULTS
// names a file, each figure is appended to it as "key<TAB>value<TAB>unit",
// so one run on two sites can put the same figures side by side. The
// benchmark's own printed table is unchanged.

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace dalu::bench
