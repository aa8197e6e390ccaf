// Second pass: the laid-out pages painted on a PDF writer, a printer or the
// preview, in hundredths of a millimetre.

#include "reports/Prepared.h"
#include "reports/TextMetrics.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>

#include <algorithm>

namespace dalu::report {

namespace {

QRectF units(const QRectF& mm) {
    return {mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm,
            mm.height() * kUnitsPerMm};
}

QPen penOf(double widthMm, const QColor& color = Qt::black) {
    QPen pen(color, widthMm * kUnitsPerMm);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A frame's sides as segments; drawn after every item of the band, so that
// a neighbour's fill never covers half of a shared border.
struct FrameLines {
    double width;
    QVector<QLineF> lines;
};

void addFrame(QList<FrameLines>& frames, const QRectF& r, const Item& item) {
    if (item.frameSides == NoSide) return;
    auto it = std::find_if(frames.begin(), frames.end(),
                           [&](const FrameLines& f) { return f.width == item.frameWidth; });
    if (it == frames.end()) {
        frames.append(FrameLines{item.frameWidth, {}});
        it = std::prev(frames.end());
    }
    const auto add = [&](const QPointF& a, const QPointF& b) {
        const QLineF l(a, b);
        // Two cells side by side share a border: drawn once.
        if (!it->lines.contains(l)) it->lines.append(l);
    };
    if (item.frameSides & Left) add(r.topLeft(), r.bottomLeft());
    if (item.frameSides & Top) add(r.topLeft(), r.topRight());
    if (item.frameSides & Right) add(r.topRight(), r.bottomRight());
    if (item.frameSides & Bottom) add(r.bottomLeft(), r.bottomRight());
}

void drawItem(QPainter& p, const Item& item, const QRectF& mm, const Context& c,
              QList<FrameLines>& frames) {
    const QRectF r = units(mm);
    switch (item.kind) {
    case Item::Kind::Line:
        p.setPen(penOf(item.frameWidth, item.textColor));
        p.drawLine(r.topLeft(), r.bottomRight());
        return;
    case Item::Kind::Picture: {
        QByteArray bytes = item.image;
        if (item.imageField) bytes = item.imageField(c).toByteArray();
        QImage image;
        if (bytes.isEmpty() || !image.loadFromData(bytes)) return;
        QSizeF s = image.size();
        s.scale(r.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), s);
        target.moveCenter(r.center());
        if (item.alignment & Qt::AlignRight) target.moveRight(r.right());
        if (item.alignment & Qt::AlignLeft && !(item.alignment & Qt::AlignHCenter)) target.moveLeft(r.left());
        p.drawImage(target, image);
        addFrame(frames, r, item);
        return;
    }
    case Item::Kind::Text: {
        if (item.fillColor.isValid()) p.fillRect(r, item.fillColor);
        const QString s = itemText(item, c);
        if (!s.isEmpty()) {
            p.setFont(itemFont(item, fittedPointSize(item, s)));
            QColor ink = item.colorOf ? item.colorOf(c) : QColor();
            p.setPen(ink.isValid() ? ink : item.textColor);
            const double pad = item.padding * kUnitsPerMm;
            p.drawText(r.adjusted(pad, pad / 2, -pad, -pad / 2), textFlags(item), s);
        }
        addFrame(frames, r, item);
        return;
    }
    }
}

// The band's items moved down by `y` rather than the painter: a PDF page
// then carries one transformation, not one per band (a fifth of the
// writing time of a long list; its file is a little larger, its rows no
// longer repeating the same coordinates).
void drawBand(QPainter& p, const Band& band, double y, const Context& c) {
    const QList<QRectF> placed = placedItems(band, c);
    QList<FrameLines> frames;
    for (int i = 0; i < band.items.size(); ++i)
        drawItem(p, band.items[i], placed[i].translated(0, y), c, frames);
    for (const FrameLines& f : frames) {
        p.setPen(penOf(f.width));
        p.drawLines(f.lines);
    }
}

} // namespace

void paintPage(const PreparedReport& report, int index, QPainter& p, bool mayTurn) {
    const Page& page = report.pages[index];
    const Section& s = *page.section;
    QPaintDevice* device = p.device();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpmX = device->logicalDpiX() / 25.4, dpmY = device->logicalDpiY() / 25.4; // dots per mm
    const QSizeF sheet(device->width() / dpmX, device->height() / dpmY);
    const QSizeF paper = s.page.paperMm();
    if (std::abs(sheet.width() - paper.width()) > 1 || std::abs(sheet.height() - paper.height()) > 1) {
        // Another sheet: turn a landscape page on portrait paper (or the
        // reverse), then scale it to fit.
        const bool turn = mayTurn && (sheet.width() > sheet.height()) != (paper.width() > paper.height());
        const QSizeF target = turn ? sheet.transposed() : sheet;
        if (turn) {
            p.translate(device->width(), 0);
            p.rotate(90);
        }
        const double k = std::min(target.width() / paper.width(), target.height() / paper.height());
        // Centred on the sheet.
        p.translate((target.width() - paper.width() * k) / 2 * dpmX, (target.height() - paper.height() * k) / 2 * dpmY);
        p.scale(k, k);
    }
    p.scale(dpmX / kUnitsPerMm, dpmY / kUnitsPerMm);
    p.translate(s.page.margins.left() * kUnitsPerMm, s.page.margins.top() * kUnitsPerMm);
    // "of M" is known once the last page is laid out; a page shown before
    // that says so.
    const int total = report.complete ? report.pageCount() : -1;
    for (const PlacedBand& b : page.bands) {
        Context c = b.context;
        c.pages = total;
        drawBand(p, *b.band, b.y, c);
    }
    if (!s.pageFooter.isEmpty()) {
        Context c = page.footerContext;
        c.pages = total;
        const double h = bandHeight(s.pageFooter, c);
        drawBand(p, s.pageFooter, s.page.contentMm().height() - h, c);
    }
    p.restore();
}

bool paintPages(const PreparedReport& report, QPagedPaintDevice& device, int from, int to,
                Paper paper, const PageProgress& progress) {
    // A device that refuses a new paper (a printer while it prints) keeps
    // its own, and the page is turned and fitted onto it.
    const bool changePaper = paper == Paper::PerPage || paper == Paper::PerPageOrTurnAndFit;
    const int last = to <= 0 ? report.pageCount() : std::min(to, report.pageCount());
    from = std::max(1, from);
    if (from > last) return true;
    if (changePaper) device.setPageLayout(report.pages[from - 1].section->page.pageLayout());
    QPainter p;
    if (!p.begin(&device)) return false;
    try {
        for (int i = from - 1; i < last; ++i) {
            if (i > from - 1) {
                if (changePaper) device.setPageLayout(report.pages[i].section->page.pageLayout());
                if (!device.newPage()) return false;
            }
            paintPage(report, i, p, paper != Paper::Fit);
            if (progress && !progress(i - from + 2, last - from + 1)) {
                p.end();
                return false;
            }
        }
    } catch (const std::exception&) {
        p.end();
        return false;
    }
    return p.end();
}

bool writePdf(const PreparedReport& report, const QString& path, const QString& title,
              QString* error, const PageProgress& progress) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (report.pages.isEmpty()) return fail(QStringLiteral("Aucune page à écrire."));
    if (!report.complete) return fail(QStringLiteral("La mise en page n'est pas terminée."));
    {
        QPdfWriter writer(path);
        // Qt 6.4 writes PDF 1.4 or 1.6 (or PDF/A-1b); 1.6 is the closest to 1.7.
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("DALU TP"));
        writer.setTitle(title);
        bool stopped = false;
        const auto tell = [&](int painted, int pages) {
            stopped = !progress(painted, pages);
            return !stopped;
        };
        if (!paintPages(report, writer, 1, 0, Paper::PerPage,
                        progress ? PageProgress(tell) : PageProgress()))
            return stopped ? false
                           : fail(QStringLiteral("Impossible d'écrire le fichier %1")
                                      .arg(QDir::toNativeSeparators(path)));
    }
    const QFileInfo written(path);
    if (!written.exists() || written.size() == 0)
        return fail(QStringLiteral("Impossible d'écrire le fichier %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace dalu::report
