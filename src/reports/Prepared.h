#pragma once
// A report laid out into pages: which band stands where on which page, and
// for which rows. Laying out is the first pass (it counts the pages); painting
// is the second, when "Page N/M" knows M. A long report is laid out a slice
// at a time (LayoutJob), so that its first pages show while the rest is
// laid out; it is printed and written only once complete.

#include "reports/Report.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>

namespace dalu::report {

struct PlacedBand {
    const Band* band = nullptr;
    Context context;
    double y = 0;      // mm from the top of the content area
    double height = 0; // mm, after stretching
};

struct Page {
    const Section* section = nullptr;
    QList<PlacedBand> bands; // page footer not included: it is drawn at the foot
    Context footerContext;
};

class PreparedReport {
public:
    QList<Page> pages;
    QDateTime printedAt;
    QList<std::shared_ptr<const QHash<QString, int>>> columnIndexes; // the contexts point into these
    QList<std::shared_ptr<const DataSource>> detailSources;             // ... and into these
    bool complete = true; // false while a LayoutJob is still adding pages
    int pageCount() const { return int(pages.size()); }
};

// Lays `report` out. Throws ReportError when the definition is wrong (a field
// the data has not, a band taller than a page with nothing else on it is
// allowed and clipped) or when the data source or an expression fails.
// `report` must outlive the result.
PreparedReport prepare(const Report& report, const QDateTime& printedAt = QDateTime::currentDateTime());

// The same layout, a slice at a time: each run() goes on where the last one
// stopped. The pages laid out so far are in prepared(); all of them but the
// last are final (finalPages()) until done(). What one slice costs is the
// caller's choice: the preview runs a few milliseconds at a time between the
// user's clicks. `report` must outlive the job.
class LayoutJob {
public:
    explicit LayoutJob(const Report& report,
                       const QDateTime& printedAt = QDateTime::currentDateTime());
    ~LayoutJob();
    LayoutJob(const LayoutJob&) = delete;
    LayoutJob& operator=(const LayoutJob&) = delete;

    // Lays out until the end, or until `deadline` has passed and at least
    // `atLeast` pages are final. True when the layout is complete. Throws
    // ReportError as prepare() does, and again on any later call.
    bool run(const QDeadlineTimer& deadline, int atLeast = 0);
    bool finish(); // run() to the end
    bool done() const;
    bool failed() const { return failed_; }
    int finalPages() const;
    double progress() const; // the share of the rows laid out, 0 to 1
    const PreparedReport& prepared() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool failed_ = false;
    QString error_;
};

// The value behind an item (a field's stored value, an expression's result).
QVariant contentValue(const Item& item, const Context& context);
// The text an item shows in `context`, formatted.
QString itemText(const Item& item, const Context& context);

// The height in mm that a band needs in `context` (its own height, or more
// for a wrapped text that needs more).
double bandHeight(const Band& band, const Context& context);

// Where each item of `band` stands in `context`, in mm from the band's
// top-left corner, in the band's order: a wrapped text as tall as its lines
// need, what stands under it (overlapping it across) moved down as much, and
// the texts that reach the band's foot stretched to the band's height, which
// `height` receives when not null.
QList<QRectF> placedItems(const Band& band, const Context& context, double* height = nullptr);

// How a page meets a sheet of other paper.
enum class Paper {
    PerPage,             // each page gets its own paper and orientation (a PDF)
    TurnAndFit,          // the job's one paper: a page of the other orientation is
                         // turned, then scaled to fit (a printer)
    Fit,                 // the job's one paper: scaled to fit, upright (the preview)
    PerPageOrTurnAndFit, // each page its own paper where the device takes it
                         // (a printer), else as TurnAndFit
};

// Paints pages [from, to] (1-based; to = 0 for the last) on a paged device
// whose painter is not yet begun. False when the device cannot be painted on
// or an expression fails.
// `progress`, when set, is told of each page painted (and of how many there
// are) and stops the painting by answering false.
using PageProgress = std::function<bool(int painted, int pages)>;
bool paintPages(const PreparedReport& report, QPagedPaintDevice& device, int from = 1, int to = 0,
                Paper paper = Paper::PerPage, const PageProgress& progress = {});
// Paints one page with `painter` already on the device's current page,
// turned (when `turn`) and scaled when the device's sheet is not the page's paper.
void paintPage(const PreparedReport& report, int index, QPainter& painter, bool turn = true);

// The PDF file of the prepared report (PDF 1.6: the highest version the
// writer offers), at 600 dpi. False with the reason in `error`.
// Stopped through `progress`, it returns false with no error text.
bool writePdf(const PreparedReport& report, const QString& path, const QString& title = {},
              QString* error = nullptr, const PageProgress& progress = {});

} // namespace dalu::report
