#include "platform/VersionInfo.h"

#include <QFile>
#include <QList>

#ifndef DALU_PRODUCT_VERSION
#error "DALU_PRODUCT_VERSION must come from the build"
#endif
#ifndef DALU_RELEASE_DATE_TEXT
#error "DALU_RELEASE_DATE_TEXT must come from the build"
#endif

namespace dalu {

namespace {
// The marker is stored once in the whole program: the reader takes it from the
// block itself rather than from a literal of its own, so a search of the
// executable finds the block and nothing else. The array is not const: the
// compiler would otherwise repeat a constant's value in the debug information.
#define DALU_VERSION_MARKER                                                                        \
    "\x7f"                                                                                         \
    "DALU_TP version block 5b1e0c7a\n"
constexpr qsizetype kMarkerSize = sizeof(DALU_VERSION_MARKER) - 1;
[[gnu::used]] char kVersionBlock[] = DALU_VERSION_MARKER "ProductVersion=" DALU_PRODUCT_VERSION "\n"
                                                         "MAJ=" DALU_RELEASE_DATE_TEXT "\n";
constexpr qsizetype kMaxBlock = 4096;

VerInfo parse(QByteArrayView body) {
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0) body = body.first(nul);
    QString product, file, maj;
    for (const QByteArray& raw : body.toByteArray().split('\n')) {
        const qsizetype eq = raw.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = raw.left(eq).trimmed();
        const QString value = QString::fromUtf8(raw.mid(eq + 1)).trimmed();
        if (key == "ProductVersion")
            product = value;
        else if (key == "FileVersion")
            file = value;
        else if (key == "MAJ")
            maj = value;
    }
    return {product.isEmpty() ? file : product, maj};
}

QByteArrayView blockMarker() {
    return QByteArrayView(kVersionBlock, kMarkerSize);
}
} // namespace

QByteArray versionBlockMarker() {
    return blockMarker().toByteArray();
}

VerInfo ownVersionInfo() {
    return parse(QByteArrayView(kVersionBlock + kMarkerSize, sizeof(kVersionBlock) - kMarkerSize));
}

VerInfo ReadVerInfo(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0) return {};
    const uchar* map = f.map(0, f.size());
    QByteArray whole;
    QByteArrayView data;
    if (map) {
        data = QByteArrayView(reinterpret_cast<const char*>(map), f.size());
    } else {
        whole = f.readAll();
        data = whole;
    }
    const qsizetype at = data.indexOf(blockMarker());
    if (at < 0) return {};
    const QByteArrayView body = data.sliced(at + kMarkerSize);
    return parse(body.first(std::min(body.size(), kMaxBlock)));
}

} // namespace dalu
