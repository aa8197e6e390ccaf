#pragma once
// A printout's definition: pages, bands and the objects placed in them, in
// millimetres. A definition reads like the page it draws:
//
//   Report r;
//   Section& s = r.section(PageSetup::a4Landscape(5));
//   s.data = &rows;                                   // any DataSource
//   s.title.height = 30;
//   s.title << text({0, 0, 120, 6}, identity.name).bold().size(12)
//           << picture({247, 0, 40, 20}, identity.logo)
//           << text({0, 23, 287, 8}, "JOURNAL_PAIEMENT").bold().size(15).center();
//   s.columnHeader << text({0, 0, 60, 7}, "PROJET").bold().center().frame()
//                  << text({60, 0, 40, 7}, "MONTANT").bold().center().frame();
//   s.row << text({0, 0, 60, 5.5}, field("PROJET")).frame().wrap()
//         << text({60, 0, 40, 5.5}, field("MONTANT")).pattern(kAmount).right().frame();
//   s.summary << text({60, 1, 40, 6}, sumOf("MONTANT")).pattern(kAmountLong).bold().right();
//   s.pageFooter << line({0, 1}, {287, 1}) << text({0, 2, 287, 6}, pageOfPages()).center();
//   showReport(r);                                    // prepare, then the modal preview
//
// Fields are read from the section's data source; expressions are C++
// functions of the band's context (its row, the page, sums over its rows).
// Nothing here draws: prepare() lays the pages out and paintPages() paints them.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <variant>

namespace dalu::report {

// A definition that cannot be laid out (an unknown field, a bad band), or a
// data source or expression that failed while the report was prepared.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Rows and named columns of values: a RowSet, a grid's shown rows, a table
// built by hand. May throw (a query that fails); the report is then not
// prepared.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual QStringList columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
};

// Rows held in memory.
class TableSource : public DataSource {
public:
    TableSource() = default;
    explicit TableSource(QStringList columns, QList<QVariantList> rows = {})
        : columns_(std::move(columns)), rows_(std::move(rows)) {}
    void append(QVariantList row) { rows_.append(std::move(row)); }
    QStringList columns() const override { return columns_; }
    int rowCount() const override { return int(rows_.size()); }
    QVariant value(int row, int column) const override { return rows_[row].value(column); }

private:
    QStringList columns_;
    QList<QVariantList> rows_;
};

// Rows read through functions (a RowSet, a grid model's shown rows).
class FunctionSource : public DataSource {
public:
    FunctionSource(QStringList columns, std::function<int()> rowCount,
                   std::function<QVariant(int row, int column)> value)
        : columns_(std::move(columns)), count_(std::move(rowCount)), value_(std::move(value)) {}
    QStringList columns() const override { return columns_; }
    int rowCount() const override { return count_(); }
    QVariant value(int row, int column) const override { return value_(row, column); }

private:
    QStringList columns_;
    std::function<int()> count_;
    std::function<QVariant(int, int)> value_;
};

struct PageSetup {
    QPageSize::PageSizeId size = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10}; // mm: left, top, right, bottom

    static PageSetup a4Portrait(double m = 10) { return {QPageSize::A4, QPageLayout::Portrait, {m, m, m, m}}; }
    static PageSetup a4Landscape(double m = 10) { return {QPageSize::A4, QPageLayout::Landscape, {m, m, m, m}}; }
    static PageSetup letterLandscape(double m = 10) {
        return {QPageSize::Letter, QPageLayout::Landscape, {m, m, m, m}};
    }
    QSizeF paperMm() const; // the sheet as it lies (landscape: wide)
    QSizeF contentMm() const; // inside the margins
    QPageLayout pageLayout() const; // with no margins: the report draws its own
};

class Section;

// What an expression sees: the band's row (for a group band, the group's
// first row; for the summary, the last row), the rows the band stands for
// (the group, or all rows), the page, and when it was printed.
class Context {
public:
    const DataSource* data = nullptr;
    int row = -1;   // -1 when the band has no row (a title over no data)
    int first = 0;  // the rows of the band's scope: [first, last)
    int last = 0;
    int page = 0;   // 1-based, counted over the whole report
    int pages = 0;  // 0 while the pages are being laid out; -1 on a page painted
                    // before the last page is laid out (a preview)
    QDateTime printedAt;
    const QHash<QString, int>* columnIndex = nullptr; // set by the layout
    // In the page footer: the rows printed on the page, [pageFirst, pageLast);
    // -1 when the page holds none.
    int pageFirst = -1, pageLast = -1;

    QVariant field(const QString& name) const; // of `row`; throws ReportError for an unknown name
    double sum(const QString& name) const;     // over the scope; null and text count 0
    double pageSum(const QString& name) const; // over the page's rows (page footer)
    int count() const { return last - first; }
    QVariant fieldAt(int row, const QString& name) const;
};

using Expression = std::function<QVariant(const Context&)>;

// Cell content: a fixed text, a field of the row, or an expression.
struct Field {
    QString name;
};
using Content = std::variant<QString, Field, Expression>;

inline Field field(const QString& name) { return {name}; }
Expression pageOfPages(const QString& before = QStringLiteral("Page ")); // "Page 3/7"
Expression printedAt(const QString& before = QStringLiteral("Imprimé le : ")); // date and time
Expression sumOf(const QString& name); // the field's sum over the band's scope
// In a page footer: the field's sum over the rows of the page; null (no
// text) on a page without rows.
Expression pageSumOf(const QString& name);
// The field's value written after `before` (and before `after`).
Expression concat(const QString& before, const QString& name, const QString& after = {});

enum Side { NoSide = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };

// How a value becomes text: as it is (numbers plainly, dates dd/MM/yyyy),
// a number pattern (NumberPattern.h), or the grids' money format.
struct Format {
    enum Kind { Plain, Pattern, Money, Date, DateTime };
    Kind kind = Plain;
    QString pattern;
};

// One object of a band, placed in mm from the band's top-left corner.
class Item {
public:
    enum class Kind { Text, Line, Picture };

    Kind kind = Kind::Text;
    QRectF rect; // mm; a line runs from its top-left to its bottom-right corner
    Content content;
    Format format;
    QString family = QStringLiteral("Nimbus Sans");
    double pointSize = 9;
    bool isBold = false, isItalic = false, isUnderline = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int frameSides = NoSide;
    double frameWidth = 0.2; // mm, also a line's width
    QColor fillColor;        // invalid: none
    QColor textColor = Qt::black;
    std::function<QColor(const Context&)> colorOf; // per row; an invalid colour: textColor
    bool wordWrap = false;   // wraps and makes its band grow to fit
    double padding = 1.2;    // mm between the frame and the text
    QByteArray image;        // a picture's encoded bytes (PNG, JPEG ...)
    Expression imageField;   // or a picture read from the row

    Item& bold(bool on = true) { isBold = on; return *this; }
    Item& italic(bool on = true) { isItalic = on; return *this; }
    Item& underline(bool on = true) { isUnderline = on; return *this; }
    Item& size(double pt) { pointSize = pt; return *this; }
    Item& font(const QString& f) { family = f; return *this; }
    Item& align(Qt::Alignment a) { alignment = a; return *this; }
    Item& left() { return align(Qt::AlignLeft | Qt::AlignVCenter); }
    Item& center() { return align(Qt::AlignHCenter | Qt::AlignVCenter); }
    Item& right() { return align(Qt::AlignRight | Qt::AlignVCenter); }
    Item& frame(int sides = AllSides, double widthMm = 0.2) { frameSides = sides; frameWidth = widthMm; return *this; }
    Item& fill(const QColor& c) { fillColor = c; return *this; }
    Item& color(const QColor& c) { textColor = c; return *this; }
    Item& colorBy(std::function<QColor(const Context&)> f) { colorOf = std::move(f); return *this; }
    Item& wrap(bool on = true) { wordWrap = on; return *this; }
    Item& pattern(const QString& p) { format = {Format::Pattern, p}; return *this; }
    Item& money() { format = {Format::Money, {}}; return *this; }
    Item& date() { format = {Format::Date, {}}; return *this; }
    Item& dateTime() { format = {Format::DateTime, {}}; return *this; }
};

Item text(const QRectF& mm, Content content);
Item line(const QPointF& fromMm, const QPointF& toMm, double widthMm = 0.3);
Item picture(const QRectF& mm, QByteArray bytes);
Item picture(const QRectF& mm, Expression bytes);

struct Band {
    double height = 0; // mm; the least height, more when a wrapped text needs it
    QList<Item> items;
    Band& operator<<(const Item& item) { items.append(item); return *this; }
    bool isEmpty() const { return items.isEmpty() && height <= 0; }
};

// Rows with equal keys, in the order the data brings them, form a group.
struct Group {
    Expression key; // the group's key, usually field(...) through byField
    Band header;
    Band footer;
    bool newPage = false;      // each group after the first starts a new page
    bool keepTogether = false; // a group that fits on a page is not split
    bool repeatHeader = false; // the header again at the top of each page of the group
};

// Rows printed under each data row, from a source of their own (the lines of
// a purchase under its statement row). A row without detail prints none.
struct Detail {
    std::function<std::shared_ptr<const DataSource>(const Context& master)> rows;
    Band row;
};

class Section {
public:
    PageSetup page;
    const DataSource* data = nullptr; // may be null: a section of fixed bands
    Band title;                       // once, at the top of the section's first page
    Band pageHeader;                  // at the top of every page
    Band columnHeader;                // before the first row, only when there are rows
    bool repeatColumnHeader = false;  // ... and at the top of every following page
    Band row;                         // once per data row
    Detail detail;                    // under each data row, when set
    QList<Group> groups;              // outermost first
    Band summary;                     // once, after the rows (scope: every row)
    Band pageFooter;                  // at the foot of every page

    Group& groupBy(const QString& fieldName);
    Group& groupBy(Expression key);
};

class Report {
public:
    QString name;     // the printout's own name (the preview's title)
    QString fileName; // what an export proposes to call the file ("Situation 2 - ..."); `name` when
                      // empty
    QList<std::shared_ptr<Section>> sections;

    Section& section(const PageSetup& page = {}) {
        sections.append(std::make_shared<Section>());
        sections.last()->page = page;
        return *sections.last();
    }
};

} // namespace dalu::report
