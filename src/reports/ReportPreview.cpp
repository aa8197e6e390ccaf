/*
 * Runs the print preview dialog while its report is still being laid out. openPreview gives the
 * LayoutJob a first run and hands the same job to the dialog, where a timer drives layoutSlice and
 * showPages passes the pages that are final to the view. Printing and PDF export first call
 * finishLayout, which takes that job to its end in a loop of its own, so the timer must be stopped
 * while the loop runs. The Excel export reads the report itself and does not wait for pages.
 */
#include "reports/ReportPreview.h"

#include "platform/SaveFolder.h"
#include "reports/ReportSheet.h"
#include "ui/Messages.h"
#include "ui/Modal.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace dalu::report {

bool printReport(const PreparedReport& prepared, QPrinter& printer, const PageProgress& progress) {
    printer.setFullPage(true); // the report draws its own margins
    // Only an explicit page range is passed on: pages 3 to 5 give 3 and 5, while any other choice
    // gives 1 and 0, the whole report.
    const bool range = printer.printRange() == QPrinter::PageRange;
    return paintPages(prepared, printer, range ? printer.fromPage() : 1,
                      range ? printer.toPage() : 0, Paper::PerPageOrTurnAndFit, progress);
}

namespace {

constexpr int kFirstSliceMs = 150; // before the preview opens: a short report whole
constexpr int kSliceMs = 25;       // then between two events

} // namespace

ReportPreview::ReportPreview(const Report& report, std::unique_ptr<LayoutJob> job, QWidget* parent)
    : QDialog(parent), report_(report), job_(std::move(job)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(report.name.isEmpty() ? QStringLiteral("Aperçu") : QStringLiteral("Aperçu - ") + report.name);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1000, 760);

    view_ = new PageView(this);

    auto* bar = new QToolBar(this);
    bar->addAction(QStringLiteral("Imprimer"), this, [this] { print(); })->setObjectName("A_Imprimer");
    bar->addAction(QStringLiteral("Exporter PDF"), this, [this] { exportPdf(); })->setObjectName("A_PDF");
    bar->addAction(QStringLiteral("Exporter Excel"), this, [this] { exportXlsx(); })->setObjectName("A_XLSX");
    bar->addSeparator();
    bar->addAction(QStringLiteral("Pleine page"), view_, &PageView::fitInView);
    bar->addAction(QStringLiteral("Largeur"), view_, &PageView::fitToWidth);
    bar->addAction(QStringLiteral("Zoom +"), view_, &PageView::zoomIn);
    bar->addAction(QStringLiteral("Zoom -"), view_, &PageView::zoomOut);
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { view_->setCurrentPage(1); })
        ->setObjectName("A_Premiere");
    bar->addAction(QStringLiteral("<"), view_, &PageView::previousPage)
        ->setObjectName("A_Precedente");
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("E_Page"));
    pageBox_->setRange(1, 1);
    // Typing 12 must go straight to page 12; with tracking on, the first digit would already send
    // the view to page 1.
    pageBox_->setKeyboardTracking(false);
    pageBox_->setMinimumWidth(80);
    bar->addWidget(pageBox_);
    pageCount_ = new QLabel(bar);
    pageCount_->setObjectName(QStringLiteral("L_Pages"));
    pageCount_->setMinimumWidth(150);
    bar->addWidget(pageCount_);
    bar->addAction(QStringLiteral(">"), view_, &PageView::nextPage)->setObjectName("A_Suivante");
    // The count is read at each click, since it grows while the layout goes on.
    bar->addAction(QStringLiteral(">|"), this,
                   [this] { view_->setCurrentPage(view_->pageCount()); })
        ->setObjectName("A_Derniere");
    bar->addSeparator();
    bar->addAction(QStringLiteral("Fermer"), this, &QDialog::reject);

    connect(pageBox_, &QSpinBox::valueChanged, view_, &PageView::setCurrentPage);
    connect(view_, &PageView::currentPageChanged, this, [this](int page) {
        // The view has already moved; without the blocker the box would send the same page back to
        // it through valueChanged.
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(page);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);

    slices_ = new QTimer(this);
    // A zero interval fires as soon as the event loop has nothing else waiting, so clicks and
    // repaints get their turn between two slices.
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &ReportPreview::layoutSlice);
    // Pages laid out before the dialog existed are shown at once; the timer starts only if some
    // remain, so a short report never needs it.
    showPages();
    if (!job_->done() && !job_->failed()) slices_->start();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::done(int result) {
    slices_->stop(); // closed while the pages were being laid out: no more of them
    QDialog::done(result);
}

// Brings the view, the page box and the count label in line with the job. It is called again after
// each slice that succeeds, so it must keep the page the user is on.
void ReportPreview::showPages() {
    const bool complete = job_->done();
    const int shown = job_->finalPages();
    view_->setReport(&job_->prepared(), shown);
    {
        // Changing the range or the value would emit valueChanged and move the view. The lower
        // bound of 1 holds the box at page 1 while no page is final yet.
        const QSignalBlocker block(pageBox_);
        pageBox_->setRange(1, std::max(1, shown));
        pageBox_->setValue(std::max(1, view_->currentPage()));
    }
    const QLocale fr(QLocale::French);
    // Once complete the label reads "/ 12"; before that, 12 final pages at a progress of 0.378
    // read "/ 12… (37 %)", the fraction being cut off.
    pageCount_->setText(complete ? QStringLiteral("/ %1").arg(fr.toString(shown))
                                 : QStringLiteral("/ %1… (%2 %)")
                                       .arg(fr.toString(shown))
                                       .arg(int(job_->progress() * 100)));
}

void ReportPreview::layoutSlice() {
    if (job_->done() || job_->failed()) {
        slices_->stop();
        return;
    }
    QElapsedTimer t;
    t.start();
    try {
        job_->run(QDeadlineTimer(kSliceMs));
    } catch (const ReportError& e) {
        failed(e.text());
        // The dialog is closing by now, so the pages are not refreshed.
        return;
    }
    longestSlice_ = std::max(longestSlice_, t.nsecsElapsed() / 1e6);
    if (job_->done()) slices_->stop();
    showPages();
}

// The timer stops before the message, so that no slice can run while it is on screen. The reject
// then ends the modal loop in showReport, which reads the failure from the job and not from the
// dialog's result.
void ReportPreview::failed(const QString& text) {
    slices_->stop();
    Messages::error(QStringLiteral("Impossible de préparer l'impression : %1").arg(text));
    reject();
}

bool ReportPreview::finishLayout() {
    if (job_->failed()) return false;
    if (job_->done()) return true;
    QProgressDialog progress(QStringLiteral("Mise en page des pages…"), QStringLiteral("Annuler"),
                             0, 1000, this);
    progress.setObjectName(QStringLiteral("D_MiseEnPage"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    // processEvents below would deliver the timer's timeouts, and layoutSlice would then advance
    // the same job from inside this loop.
    slices_->stop();
    try {
        while (!job_->run(QDeadlineTimer(50))) {
            progress.setValue(int(job_->progress() * 1000));
            QCoreApplication::processEvents();
            if (progress.wasCanceled()) {
                // Cancelling gives up the wait, not the layout: the slices take over again from
                // where the job stands.
                slices_->start();
                return false;
            }
        }
    } catch (const ReportError& e) {
        failed(e.text());
        return false;
    }
    // With the timer stopped, nothing else would show the final page count.
    showPages();
    return true;
}

QString ReportPreview::proposedName(const QString& extension) const {
    const QString base = !report_.fileName.isEmpty() ? report_.fileName
                         : !report_.name.isEmpty()   ? report_.name
                                                     : QStringLiteral("Rapport");
    return SaveFolder::proposedPath(base, extension);
}

bool ReportPreview::print() {
    // The layout comes before the printer dialog, which needs the last page number for its limits.
    if (!finishLayout()) return false;
    const PreparedReport& laid = prepared();
    QPrinter printer(QPrinter::HighResolution);
    // Needs at least one page; openPreview returns no dialog for a report without any. The first
    // page only sets the starting paper, as printReport handles each page's own.
    printer.setPageLayout(laid.pages.first().section->page.pageLayout());
    printer.setFromTo(1, laid.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, laid.pageCount());
    if (Modal::exec(dialog) != QDialog::Accepted) return false;
    // A long report takes a while to reach the printer: its progress. No way
    // out: a print job cannot be taken back halfway.
    QProgressDialog progress(QStringLiteral("Impression…"), QString(), 0, 0, this);
    progress.setObjectName(QStringLiteral("D_Impression"));
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    const auto shown = [&](int page, int pages) {
        // Updates every 20 pages and on the last one: 45 pages give 20, 40 and 45.
        if (page % 20 == 0 || page == pages) {
            progress.setMaximum(pages);
            progress.setValue(page);
        }
        return true;
    };
    if (!printReport(laid, printer, shown)) {
        Messages::error(QStringLiteral("Impression impossible."));
        return false;
    }
    return true;
}

bool ReportPreview::exportPdf() {
    QString path = FileDialogs::saveFileName(this, QStringLiteral("Exporter en PDF"), proposedName(".pdf"),
                                             QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return false;
    // "bilan" becomes "bilan.pdf", while "BILAN.PDF" stays as typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    if (!finishLayout()) return false;
    // A long report takes a while: its progress, with the way out.
    QProgressDialog progress(QStringLiteral("Écriture du PDF…"), QStringLiteral("Annuler"), 0,
                             prepared().pageCount(), this);
    progress.setObjectName(QStringLiteral("D_EcriturePdf"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    QString error;
    const bool written = writePdf(prepared(), path, report_.name, &error, [&](int page, int) {
        if (page % 20 == 0) {
            // On a modal progress dialog setValue also processes events, which is what lets a
            // click on "Annuler" arrive before wasCanceled is read. Returning false then stops the
            // writing.
            progress.setValue(page);
            cancelled = progress.wasCanceled();
        }
        return !cancelled;
    });
    // Tested before the write result, so that a cancel is not reported as an error.
    if (cancelled) {
        QFile::remove(path); // a part of the report is no report
        return false;
    }
    if (!written) {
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
    // Exceptions thrown while the sheet is built or written come back as false with their text in
    // error, so none has to be caught here.
    if (!writeReportXlsx(report_, path, &error)) {
        Messages::error(error);
        return false;
    }
    SaveFolder::remember(path);
    return true;
}

std::unique_ptr<ReportPreview> openPreview(const Report& report, QWidget* parent) {
    auto job = std::make_unique<LayoutJob>(report);
    try {
        job->run(QDeadlineTimer(kFirstSliceMs), 1);
    } catch (const ReportError&) {
        return nullptr; // no preview, nothing reported
    }
    if (job->prepared().pages.isEmpty()) return nullptr;
    // The job moves into the dialog with the pages it already holds, so the layout continues
    // instead of starting over.
    return std::make_unique<ReportPreview>(report, std::move(job), parent);
}

bool showReport(const Report& report, QWidget* parent) {
    const std::unique_ptr<ReportPreview> preview = openPreview(report, parent);
    if (!preview) return false;
    Modal::exec(*preview);
    // The result tells whether the layout held, not what the user did: closing the preview without
    // printing still gives true.
    return !preview->layoutFailed();
}

} // namespace dalu::report
