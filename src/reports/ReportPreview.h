#pragma once
// The print preview every printout opens: the pages as they will print, one
// at a time, with "Imprimer", "Exporter PDF" and "Exporter Excel". Exports
// write PDF and XLSX; the legacy binary XLS format is not written.
//
// A long report opens on its first page while the rest is laid out in short
// slices between the user's clicks; the page count grows as it goes. Printing
// and PDF export wait for the last page (every "Page N/M" needs M).

#include "reports/PageView.h"
#include "reports/Prepared.h"
#include "ui/DataGrid.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPrinter;
class QSpinBox;
class QTimer;

namespace dalu::report {

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // `report` must outlive the dialog. The job may have laid out part of
    // the report already; the dialog lays out the rest while it is open.
    ReportPreview(const Report& report, std::unique_ptr<LayoutJob> job, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // The actions, also reachable from tests.
    bool print();     // asks for the printer, then prints; false when cancelled or failed
    bool exportPdf(); // asks for the file name; false when cancelled or failed
    bool exportXlsx();

    PageView* view() const { return view_; }
    const PreparedReport& prepared() const { return job_->prepared(); }
    bool layoutDone() const { return job_->done(); }
    bool layoutFailed() const { return job_->failed(); }
    // Lays out what is left, with a progress window for a long wait; false
    // when the user cancelled it or the layout failed.
    bool finishLayout();
    // The longest slice of layout run between two events so far (ms).
    double longestSliceMs() const { return longestSlice_; }

protected:
    void done(int result) override;

private:
    void layoutSlice();
    void showPages();
    void failed(const QString& text);
    QString proposedName(const QString& extension) const;

    // Grids keep the rows the report reads until the preview closes (rows
    // read meanwhile after another workstation's save wait in their grid).
    DataGrid::RowsHold holdRows_;
    const Report& report_;
    std::unique_ptr<LayoutJob> job_;
    PageView* view_;
    QSpinBox* pageBox_;
    QLabel* pageCount_;
    QTimer* slices_;
    double longestSlice_ = 0;
};

// Opens the preview of `report`: lays out its first pages (the whole report
// when it is short) and returns the dialog, not yet shown. Null when the
// layout fails at once (a definition error, a data source or expression that
// throws) or gives no page.
std::unique_ptr<ReportPreview> openPreview(const Report& report, QWidget* parent = nullptr);

// Shows `report` in the modal preview. When preparation fails no preview
// opens, nothing is reported, and the result is false; a failure found later
// in a long report, while the preview is open, is said and closes it (false).
bool showReport(const Report& report, QWidget* parent = nullptr);

// Prints on `printer`: each page on its own paper and orientation where the
// printer allows it, else turned and fitted onto the printer's paper.
// `progress` hears of each page painted.
bool printReport(const PreparedReport& prepared, QPrinter& printer,
                 const PageProgress& progress = {});

} // namespace dalu::report
