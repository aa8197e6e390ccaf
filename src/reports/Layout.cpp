// First pass: the bands placed on pages, rows stretched, groups opened and
// closed, headings repeated, page breaks where the next band does not fit.

#include "reports/NumberPattern.h"
#include "reports/Prepared.h"
#include "reports/TextMetrics.h"

#include "ui/Formats.h"

#include <QDeadlineTimer>
#include <QSet>
#include <algorithm>
#include <vector>

namespace dalu::report {

namespace {

// Tolerance in millimetres, so that rounding in summed heights does not push out a band that
// exactly fits.
constexpr double kEpsilon = 1e-6;

// Such items are stretched with their band, which keeps the frames of neighbouring cells the same
// height when one of them wraps.
bool reachesBottom(const Item& item, const Band& band) {
    return item.rect.bottom() >= band.height - 0.01;
}

// Places a report page by page as a resumable machine: Start checks and opens a section, Rows
// places its data rows with their groups and details, Summary closes it and moves on to the next.
// Every placed band goes through place(), which advances y_; newPage() resets it. Pages keep
// pointers to the sections and bands of the report, so the report must stay alive and unchanged as
// long as the result is used.
class Layouter {
public:
    Layouter(const Report& report, const QDateTime& at) : report_(report) {
        out_.printedAt = at;
        out_.complete = false;
    }

    // Lays out until the end, or until `deadline` has passed with at least
    // `atLeast` pages final. Resumes where the last call stopped, between
    // two rows.
    bool run(const QDeadlineTimer& deadline, int atLeast) {
        // The deadline counts only once enough pages are final, so a caller gets the pages it
        // asked for even if the time has already run out.
        const auto enough = [&] { return finalPages() >= atLeast && deadline.hasExpired(); };
        // Counted in the first run rather than in the constructor, so that LayoutJob::run also
        // translates and remembers a data source failing here.
        if (totalRows_ < 0) {
            totalRows_ = 0;
            for (const auto& s : report_.sections)
                totalRows_ += s && s->data ? std::max(0, s->data->rowCount()) : 0;
        }
        while (!done_) {
            if (enough()) return false;
            if (stage_ == Stage::Start) {
                if (next_ >= report_.sections.size()) {
                    out_.complete = true;
                    done_ = true;
                    break;
                }
                const auto& s = report_.sections[next_];
                if (!s) throw ReportError(QStringLiteral("Section vide"));
                startSection(*s);
            } else if (stage_ == Stage::Rows) {
                const Section& s = *section_;
                // A few rows between two looks at the clock.
                for (int k = 0; k < 8 && row_ < rows_; ++k, ++row_) {
                    const int r = row_;
                    // Set before any band of the row, because a page started by its groups or by
                    // the row itself takes its header and footer context from it.
                    currentRow_ = r;
                    openGroups(r);
                    const double h = rowHeight(r);
                    // On a fresh page the row is placed even if it is too tall: moving it would
                    // only leave an empty page behind.
                    if (!fits(h) && !fresh()) newPage();
                    place(s.row, context(r, r, r + 1), h);
                    // The footer learns its page's rows as they arrive, as a half-open range: rows
                    // 10 to 24 give pageFirst 10 and pageLast 25. A row counts on the page where
                    // it starts, even if its detail runs on.
                    Context& foot = out_.pages.last().footerContext;
                    if (foot.pageFirst < 0) foot.pageFirst = r;
                    foot.pageLast = r + 1;
                    if (s.detail.rows) placeDetail(context(r, r, r + 1));
                    closeGroups(r);
                }
                if (row_ >= rows_) {
                    // Cleared before the summary, so that a page opened for it repeats neither the
                    // column header nor group headings.
                    inRows_ = false;
                    stage_ = Stage::Summary;
                }
            } else {
                // The summary sees the whole section as its range and the last row as current, or
                // -1 without rows.
                put(section_->summary, context(rows_ > 0 ? rows_ - 1 : -1, 0, rows_));
                rowsBefore_ += rows_;
                ++next_;
                stage_ = Stage::Start;
            }
        }
        return true;
    }

    bool done() const { return done_; }
    // The last page can still receive bands until the work is done: with 5 pages begun, 4 are
    // final.
    int finalPages() const { return done_ ? out_.pageCount() : std::max(0, out_.pageCount() - 1); }
    // Measured in rows over all sections; a report without rows stays at 0 until it is done.
    double progress() const {
        if (done_) return 1;
        return totalRows_ > 0
                   ? double(rowsBefore_ + (stage_ == Stage::Rows ? row_ : 0)) / totalRows_
                   : 0;
    }
    const PreparedReport& prepared() const { return out_; }
    PreparedReport take() { return std::move(out_); }

private:
    enum class Stage { Start, Rows, Summary };

    // Run before anything of the section is placed, so a faulty definition fails before its first
    // page.
    void check(const Section& s) {
        if (s.page.contentMm().width() <= 0 || s.page.contentMm().height() <= 0)
            throw ReportError(QStringLiteral("Marges plus grandes que la page"));
        auto index = std::make_shared<QHash<QString, int>>();
        if (s.data) {
            const QStringList cols = s.data->columns();
            for (int i = 0; i < cols.size(); ++i)
                index->insert(cols[i], i);
        }
        // Contexts carry a raw pointer to this index, so the prepared report keeps it alive for
        // the painting.
        out_.columnIndexes.append(index);
        index_ = index.get();
        // Every field named by a band must be in the data.
        auto checkBand = [&](const Band& b) {
            for (const Item& item : b.items) {
                if (item.rect.width() < 0 || item.rect.height() < 0)
                    throw ReportError(QStringLiteral("Objet de taille négative"));
                // Only direct fields can be verified; a name used inside an expression is met when
                // that expression is evaluated. The detail row is not checked here either, since
                // its columns belong to a source that each master row supplies later.
                if (const auto* f = std::get_if<Field>(&item.content)) {
                    if (!index_->contains(f->name))
                        throw ReportError(QStringLiteral("Champ inconnu : %1").arg(f->name));
                }
            }
        };
        for (const Band* b : {&s.title, &s.pageHeader, &s.columnHeader, &s.row, &s.summary, &s.pageFooter})
            checkBand(*b);
        for (const Group& g : s.groups) {
            if (!g.key) throw ReportError(QStringLiteral("Groupe sans clé"));
            checkBand(g.header);
            checkBand(g.footer);
        }
    }

    // `row` is the current row and [first, last) the range the band covers. The page number is
    // filled in when the band is placed.
    Context context(int row, int first, int last) const {
        Context c;
        c.data = section_->data;
        c.row = row;
        c.first = first;
        c.last = last;
        c.printedAt = out_.printedAt;
        c.columnIndex = index_;
        return c;
    }

    void startSection(const Section& s) {
        check(s);
        section_ = &s;
        rows_ = s.data ? s.data->rowCount() : 0;
        const int levels = int(s.groups.size());
        keys_.assign(size_t(levels), std::vector<QVariant>{});
        // All keys are read in advance because opening a group looks ahead for its last row.
        for (int l = 0; l < levels; ++l) {
            keys_[size_t(l)].reserve(size_t(rows_));
            for (int r = 0; r < rows_; ++r)
                keys_[size_t(l)].push_back(s.groups[l].key(context(r, r, r + 1)));
        }
        open_.assign(size_t(levels), -1);
        ends_.assign(size_t(levels), 0);
        rowHeights_.assign(size_t(rows_), -1);
        inRows_ = false;
        currentRow_ = rows_ > 0 ? 0 : -1;
        pagesInSection_ = 0;
        row_ = 0;

        // The footer is measured once per section, and its height is reserved on each page:
        // content 277 high with a footer of 10 leaves bottom_ at 267.
        const double footer = bandHeight(s.pageFooter, context(currentRow_, 0, rows_));
        bottom_ = s.page.contentMm().height() - footer;
        if (bottom_ <= 0) throw ReportError(QStringLiteral("Pied de page plus haut que la page"));

        newPage();
        if (rows_ > 0) {
            // The column header stays with the first row.
            const double head = bandHeight(s.columnHeader, context(0, 0, rows_));
            if (!fits(head + rowHeight(0)) && !fresh()) newPage();
            put(s.columnHeader, context(0, 0, rows_));
            inRows_ = true;
            stage_ = Stage::Rows;
        } else {
            stage_ = Stage::Summary;
        }
    }

    // The outermost level whose key changes at row r (levels if none).
    int changedLevel(int r) const {
        const int levels = int(keys_.size());
        if (r == 0) return 0;
        // Searched from the outside in, because a change of an outer key also ends the inner
        // groups: from (A, X) to (B, X) the answer is 0, and X is opened again under B.
        for (int l = 0; l < levels; ++l)
            if (keys_[size_t(l)][size_t(r)] != keys_[size_t(l)][size_t(r - 1)]) return l;
        return levels;
    }

    void openGroups(int r) {
        const Section& s = *section_;
        const int levels = int(s.groups.size());
        const int from = changedLevel(r);
        for (int l = from; l < levels; ++l) {
            // `end` is the first row where this level or an outer one changes: keys A, A, B opened
            // at row 0 give 2.
            int end = r + 1;
            while (end < rows_ && changedLevel(end) > l)
                ++end;
            ends_[size_t(l)] = end;
            const Group& g = s.groups[l];
            const Context c = context(r, r, end);
            // The first group stays on the section's first page, and nested groups that both ask
            // for a new page share a single break.
            if (g.newPage && r > 0 && !fresh()) newPage();
            if (g.keepTogether) {
                double h = bandHeight(g.header, c) + bandHeight(g.footer, c);
                // The sum stops once it exceeds a page. A group too tall to be kept whole then
                // starts where it is and flows on, instead of wasting the rest of this page.
                for (int k = r; k < end && h <= capacity(); ++k)
                    h += rowHeight(k);
                if (!fits(h) && h <= capacity() && !fresh()) newPage();
            }
            // A heading is never left alone at the foot of a page.
            if (!fits(bandHeight(g.header, c) + rowHeight(r)) && !fresh()) newPage();
            // Marked open only after the possible breaks: newPage repeats the headings of open
            // groups, so this one would otherwise be printed twice.
            open_[size_t(l)] = r;
            put(g.header, c);
        }
    }

    void closeGroups(int r) {
        const Section& s = *section_;
        // Innermost first, so that footers nest inside those of the outer groups.
        for (int l = int(s.groups.size()) - 1; l >= 0; --l) {
            if (open_[size_t(l)] < 0 || ends_[size_t(l)] != r + 1) continue;
            // The group is still open while its footer is placed; if the footer moves to a new
            // page, the heading can be repeated above it.
            put(s.groups[l].footer, context(open_[size_t(l)], open_[size_t(l)], r + 1));
            open_[size_t(l)] = -1;
        }
    }

    // Places the sub-rows of one master row, each through put(), so they may continue over several
    // pages with the headings repeated. A null or empty source adds nothing.
    void placeDetail(const Context& master) {
        std::shared_ptr<const DataSource> sub = section_->detail.rows(master);
        const int n = sub ? sub->rowCount() : 0;
        if (n == 0) return;
        auto index = std::make_shared<QHash<QString, int>>();
        const QStringList cols = sub->columns();
        for (int i = 0; i < cols.size(); ++i)
            index->insert(cols[i], i);
        out_.columnIndexes.append(index);
        // The contexts of the placed sub-rows point into this source, so it must live as long as
        // the pages.
        out_.detailSources.append(sub);
        for (int k = 0; k < n; ++k) {
            Context c = master;
            c.data = sub.get();
            c.columnIndex = index.get();
            c.row = k;
            c.first = k;
            c.last = k + 1;
            put(section_->detail.row, c);
        }
    }

    // The height is kept after the first measurement, since the same row is asked for by the
    // heading test, by groups kept together and when it is placed.
    double rowHeight(int r) {
        double& h = rowHeights_[size_t(r)];
        if (h < 0) h = bandHeight(section_->row, context(r, r, r + 1));
        return h;
    }

    // Starts a page and places its headings: the page header, then the title on the section's
    // first page, or, while rows are running, the column header and the headings of open groups
    // that repeat.
    void newPage() {
        const Section& s = *section_;
        out_.pages.append(Page{});
        Page& p = out_.pages.last();
        p.section = &s;
        p.footerContext = context(currentRow_, 0, rows_);
        // The footer itself is not placed as a band here, only evaluated, so that its failures
        // also surface during preparation.
        evaluate(s.pageFooter, p.footerContext);
        p.footerContext.page = out_.pageCount();
        y_ = 0;
        freshY_ = 1e9; // nothing moves to another page while the heading is placed
        ++pagesInSection_;
        put(s.pageHeader, context(currentRow_, 0, rows_));
        if (pagesInSection_ == 1) {
            put(s.title, context(currentRow_, 0, rows_));
        } else if (inRows_) {
            if (s.repeatColumnHeader) put(s.columnHeader, context(currentRow_, 0, rows_));
            for (int l = 0; l < int(s.groups.size()); ++l) {
                const int first = open_[size_t(l)];
                if (first >= 0 && s.groups[l].repeatHeader)
                    put(s.groups[l].header, context(first, first, ends_[size_t(l)]));
            }
        }
        // From here on the page is fresh until another band is placed, which is how the other
        // methods avoid breaking a page that holds only headings.
        freshY_ = y_;
    }

    // Every text once now, so that a field or expression that fails stops the
    // preparation rather than the painting.
    static void evaluate(const Band& b, const Context& c) {
        for (const Item& item : b.items) {
            // Wrapped texts are left out because bandHeight already reads them when it measures
            // the band.
            if (item.kind == Item::Kind::Text && !item.wordWrap) itemText(item, c);
            if (item.kind == Item::Kind::Picture && item.imageField) item.imageField(c);
        }
    }

    bool fits(double h) const { return y_ + h <= bottom_ + kEpsilon; }
    bool fresh() const { return y_ <= freshY_ + kEpsilon; }
    // Room between this page's headings and the footer, used as the measure of what a new page
    // would offer.
    double capacity() const { return bottom_ - freshY_; }

    // Evaluates before recording, so a band whose content fails is not added to the page. The
    // caller has already checked the room and measured `h`.
    void place(const Band& b, const Context& c, double h) {
        evaluate(b, c);
        out_.pages.last().bands.append(PlacedBand{&b, c, y_, h});
        out_.pages.last().bands.last().context.page = out_.pageCount();
        y_ += h;
    }

    // A band where it fits: on this page, or at the top of the next.
    void put(const Band& b, const Context& c) {
        if (b.isEmpty()) return;
        const double h = bandHeight(b, c);
        // One break at most: a band taller than a page is placed at the top of the next one and
        // runs past the bottom, since nothing here splits it.
        if (!fits(h) && !fresh() && !out_.pages.isEmpty()) newPage();
        place(b, c, h);
    }

    const Report& report_;
    PreparedReport out_;
    const Section* section_ = nullptr;
    const QHash<QString, int>* index_ = nullptr;
    int rows_ = 0;
    int row_ = 0;        // the next row to place
    qsizetype next_ = 0; // the next section to start
    Stage stage_ = Stage::Start;
    bool done_ = false;
    long long totalRows_ = -1, rowsBefore_ = 0; // -1: not counted yet
    int currentRow_ = -1;
    int pagesInSection_ = 0;
    bool inRows_ = false;
    // Millimetres from the top of the content area: the next free position, the position just
    // under the headings, and the limit set by the footer.
    double y_ = 0, freshY_ = 0, bottom_ = 0;
    std::vector<std::vector<QVariant>> keys_;
    // Per group level: the first row of the open group (-1 when closed) and the row after its
    // last.
    std::vector<int> open_, ends_;
    std::vector<double> rowHeights_;
};

} // namespace

// An unset expression yields an invalid value, which itemText turns into an empty text.
QVariant contentValue(const Item& item, const Context& c) {
    if (const auto* f = std::get_if<Field>(&item.content)) return c.field(f->name);
    if (const auto* e = std::get_if<Expression>(&item.content)) return *e ? (*e)(c) : QVariant();
    return std::get<QString>(item.content);
}

// An explicit format decides first; with Plain, the type of the value does, so a QDate without any
// format still prints as a date.
QString itemText(const Item& item, const Context& c) {
    const QVariant v = contentValue(item, c);
    if (v.typeId() == QMetaType::QString && item.format.kind == Format::Plain) return v.toString();
    if (!v.isValid() || v.isNull()) return {};
    switch (item.format.kind) {
    case Format::Pattern: {
        bool ok = false;
        const double x = v.toDouble(&ok);
        // A value that is not a number is shown as it is, not as zero.
        return ok ? formatNumber(x, item.format.pattern) : v.toString();
    }
    case Format::Money: return Formats::display(v, ValueKind::Money);
    case Format::Date: return Formats::display(v, ValueKind::Date);
    case Format::DateTime: return Formats::display(v, ValueKind::DateTime);
    case Format::Plain: break;
    }
    switch (v.typeId()) {
    case QMetaType::QDate: return Formats::display(v, ValueKind::Date);
    case QMetaType::QDateTime: return Formats::display(v, ValueKind::DateTime);
    case QMetaType::Double:
    case QMetaType::Float: return Formats::display(v, ValueKind::Double);
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

// Returns the rectangles of the items once wrapped texts have grown, in item order and relative to
// the band. Three passes: measure the growth, move down what stands below, then stretch the items
// that reach the band's foot.
QList<QRectF> placedItems(const Band& band, const Context& c, double* height) {
    const int n = int(band.items.size());
    QList<QRectF> out;
    out.reserve(n);
    std::vector<double> grow(size_t(n), 0.0);
    bool grows = false;
    for (int i = 0; i < n; ++i) {
        const Item& item = band.items[i];
        out.append(item.rect);
        if (item.kind != Item::Kind::Text || !item.wordWrap) continue;
        const double need = wrappedTextHeight(item, itemText(item, c));
        if (need > item.rect.height() + kEpsilon) {
            grow[size_t(i)] = need - item.rect.height();
            grows = true;
        }
    }
    if (grows) {
        // Top to bottom: an item moves down by what the items above it (that
        // it stands under, across) grew and moved.
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        // In order of their tops, the shift of each item above is final by the time the items
        // under it read it.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return band.items[a].rect.top() < band.items[b].rect.top();
        });
        std::vector<double> shift(size_t(n), 0.0);
        for (size_t k = 0; k < order.size(); ++k) {
            const int j = order[k];
            const QRectF& rj = band.items[j].rect;
            for (size_t m = 0; m < k; ++m) {
                const int i = order[m];
                const QRectF& ri = band.items[i].rect;
                const double across =
                    std::min(ri.right(), rj.right()) - std::max(ri.left(), rj.left());
                // An item at 0-5 that grows by 4 moves the one starting at 5 down to 9, while a
                // neighbour that does not overlap it across stays in place. With several items
                // above, the largest push wins; they are not added up.
                if (ri.bottom() <= rj.top() + 0.01 && across > 0.01)
                    shift[size_t(j)] =
                        std::max(shift[size_t(j)], shift[size_t(i)] + grow[size_t(i)]);
            }
        }
        for (int i = 0; i < n; ++i)
            out[i] = QRectF(out[i].left(), out[i].top() + shift[size_t(i)], out[i].width(),
                            out[i].height() + grow[size_t(i)]);
    }
    double h = band.height;
    for (int i = 0; i < n; ++i) {
        const Item& item = band.items[i];
        // The gap under the item stays as the definition drew it.
        const double below = reachesBottom(item, band) ? 0 : band.height - item.rect.bottom();
        // In a band of 12, an item ending at 10 leaves a gap of 2; if it grows to 14, the band
        // becomes 16.
        h = std::max(h, out[i].bottom() + std::max(0.0, below));
    }
    // Needs the final height, hence a pass of its own after the maximum is known.
    for (int i = 0; i < n; ++i) {
        const Item& item = band.items[i];
        if (item.kind == Item::Kind::Text && reachesBottom(item, band))
            out[i].setBottom(std::max(out[i].bottom(), h));
    }
    if (height) *height = h;
    return out;
}

double bandHeight(const Band& band, const Context& c) {
    bool wraps = false;
    double h = band.height;
    for (const Item& item : band.items) {
        wraps = wraps || (item.kind == Item::Kind::Text && item.wordWrap);
        h = std::max(h, item.rect.bottom());
    }
    // Without wrapped text nothing can grow, so the height is that of the drawing and no content
    // has to be read.
    if (!wraps) return h;
    placedItems(band, c, &h);
    return h;
}

namespace {

// Failures of a data source or an expression become a ReportError.
template <class F> auto translated(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const ReportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ReportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        throw ReportError(QStringLiteral("Erreur inconnue pendant la préparation"));
    }
}

} // namespace

struct LayoutJob::Impl {
    Impl(const Report& report, const QDateTime& at) : layouter(report, at) {}
    Layouter layouter;
};

LayoutJob::LayoutJob(const Report& report, const QDateTime& printedAt)
    : impl_(std::make_unique<Impl>(report, printedAt)) {}

LayoutJob::~LayoutJob() = default;

bool LayoutJob::run(const QDeadlineTimer& deadline, int atLeast) {
    // After a failure the layout is left half updated and cannot be resumed, so later calls repeat
    // the first error instead of continuing.
    if (failed_) throw ReportError(error_);
    try {
        return translated([&] { return impl_->layouter.run(deadline, atLeast); });
    } catch (const ReportError& e) {
        failed_ = true;
        error_ = e.text();
        throw;
    }
}

bool LayoutJob::finish() {
    // A deadline that never expires makes run() return only when everything is laid out, or throw.
    return run(QDeadlineTimer(QDeadlineTimer::Forever));
}

bool LayoutJob::done() const {
    return impl_->layouter.done();
}
int LayoutJob::finalPages() const {
    return impl_->layouter.finalPages();
}
double LayoutJob::progress() const {
    return impl_->layouter.progress();
}
const PreparedReport& LayoutJob::prepared() const {
    return impl_->layouter.prepared();
}

// The whole layout in one call. The Layouter is created inside the try, so a failure there also
// becomes a ReportError.
PreparedReport prepare(const Report& report, const QDateTime& printedAt) {
    try {
        Layouter l(report, printedAt);
        l.run(QDeadlineTimer(QDeadlineTimer::Forever), 0);
        return l.take();
    } catch (const ReportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ReportError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        throw ReportError(QStringLiteral("Erreur inconnue pendant la préparation"));
    }
}

} // namespace dalu::report
