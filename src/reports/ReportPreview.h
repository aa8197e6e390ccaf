#pragma once
// The print preview every printout opens: the pages as they will print, with
// "Imprimer", "Exporter PDF" and "Exporter Excel". Exports write PDF and
// XLSX; the legacy binary XLS format is not written.

#include "reports/Prepared.h"

#include <QDialog>

class QPrintPreviewWidget;
class QPrinter;

namespace dalu::report {

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // `report` and `prepared` must outlive the dialog.
    ReportPreview(const Report& report, const PreparedReport& prepared, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // The actions, also reachable from tests.
    bool print();     // asks for the printer, then prints; false when cancelled or failed
    bool exportPdf(); // asks for the file name; false when cancelled or failed
    bool exportXlsx();

    QPrintPreviewWidget* view() const { return view_; }

private:
    void paint(QPrinter* printer);
    QString proposedName(const QString& extension) const;

    const Report& report_;
    const PreparedReport& prepared_;
    QPrinter* printer_;
    QPrintPreviewWidget* view_;
};

// Prepares `report` and shows it in the modal preview. When preparation fails
// (a definition error, a data source or expression that throws) no preview
// opens, nothing is reported, and the result is false.
bool showReport(const Report& report, QWidget* parent = nullptr);

// Prints on `printer`: each page on its own paper and orientation where the
// printer allows it, else turned and fitted onto the printer's paper.
bool printReport(const PreparedReport& prepared, QPrinter& printer);

} // namespace dalu::report
