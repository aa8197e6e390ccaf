#include "reports/ReportPreview.h"

#include "platform/SaveFolder.h"
#include "reports/ReportSheet.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QAction>
#include <QDir>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace dalu::report {

bool printReport(const PreparedReport& prepared, QPrinter& printer) {
    printer.setFullPage(true); // the report draws its own margins
    const bool range = printer.printRange() == QPrinter::PageRange;
    return paintPages(prepared, printer, range ? printer.fromPage() : 1,
                      range ? printer.toPage() : 0, Paper::PerPageOrTurnAndFit);
}

ReportPreview::ReportPreview(const Report& report, const PreparedReport& prepared, QWidget* parent)
    : QDialog(parent), report_(report), prepared_(prepared),
      printer_(new QPrinter(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(report.name.isEmpty() ? QStringLiteral("Aperçu") : QStringLiteral("Aperçu - ") + report.name);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1000, 760);

    printer_->setFullPage(true);
    if (!prepared.pages.isEmpty()) printer_->setPageLayout(prepared.pages.first().section->page.pageLayout());
    view_ = new QPrintPreviewWidget(printer_, this);
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paint);

    auto* bar = new QToolBar(this);
    bar->addAction(QStringLiteral("Imprimer"), this, [this] { print(); })->setObjectName("A_Imprimer");
    bar->addAction(QStringLiteral("Exporter PDF"), this, [this] { exportPdf(); })->setObjectName("A_PDF");
    bar->addAction(QStringLiteral("Exporter Excel"), this, [this] { exportXlsx(); })->setObjectName("A_XLSX");
    bar->addSeparator();
    bar->addAction(QStringLiteral("Pleine page"), view_, &QPrintPreviewWidget::fitInView);
    bar->addAction(QStringLiteral("Largeur"), view_, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(QStringLiteral("Zoom +"), view_, [this] { view_->zoomIn(); });
    bar->addAction(QStringLiteral("Zoom -"), view_, [this] { view_->zoomOut(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("Fermer"), this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
}

ReportPreview::~ReportPreview() {
    delete view_; // before the printer it paints on
    view_ = nullptr;
    delete printer_;
}

void ReportPreview::paint(QPrinter* printer) {
    printer->setFullPage(true);
    paintPages(prepared_, *printer, 1, 0, Paper::Fit);
}

QString ReportPreview::proposedName(const QString& extension) const {
    const QString base = !report_.fileName.isEmpty() ? report_.fileName
                         : !report_.name.isEmpty()   ? report_.name
                                                     : QStringLiteral("Rapport");
    return SaveFolder::proposedPath(base, extension);
}

bool ReportPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(prepared_.pages.first().section->page.pageLayout());
    printer.setFromTo(1, prepared_.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, prepared_.pageCount());
    if (Modal::exec(dialog) != QDialog::Accepted) return false;
    if (!printReport(prepared_, printer)) {
        Messages::error(QStringLiteral("Impression impossible."));
        return false;
    }
    return true;
}

bool ReportPreview::exportPdf() {
    QString path = FileDialogs::saveFileName(this, QStringLiteral("Exporter en PDF"), proposedName(".pdf"),
                                             QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    QString error;
    if (!writePdf(prepared_, path, report_.name, &error)) {
        Messages::error(error);
        return false;
    }
    SaveFolder::remember(path);
    return true;
}

bool ReportPreview::exportXlsx() {
    QString path = FileDialogs::saveFileName(this, QStringLiteral("Exporter vers Excel"), proposedName(".xlsx"),
                                             QStringLiteral("Excel (*.xlsx)"));
    if (path.isEmpty()) return false;
    path = withXlsxExtension(path);
    QString error;
    if (!writeReportXlsx(report_, path, &error)) {
        Messages::error(error);
        return false;
    }
    SaveFolder::remember(path);
    return true;
}

bool showReport(const Report& report, QWidget* parent) {
    PreparedReport prepared;
    try {
        prepared = prepare(report);
    } catch (const ReportError&) {
        return false; // no preview, nothing reported
    }
    if (prepared.pages.isEmpty()) return false;
    ReportPreview preview(report, prepared, parent);
    Modal::exec(preview);
    return true;
}

} // namespace dalu::report
