#pragma once
// The one way a spreadsheet is imported: the user picks an XLSX file, the
// preview shows what would be created and the rows refused with their reason
// (the first sheet first; another can be chosen), and nothing is written
// until "Importer". A refused import says why, shows the preview again as
// things now stand and writes nothing.

#include "data/RowSet.h"
#include "maintenance/SheetImport.h"
#include "ui/DataGrid.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace dalu {

class ImportPreview : public QDialog {
    Q_OBJECT
public:
    // What one sheet would give.
    struct Content {
        QString problem; // the sheet cannot be imported at all
        QString summary;
        QList<GridColumn> columns; // of `created`
        RowSet created;
        QList<sheetimport::Refusal> refused;
    };
    using Planner = std::function<Content(const xlsx::Sheet& sheet)>;
    using Apply = std::function<bool(QString* error)>;

    ImportPreview(const QString& title, const xlsx::Workbook& book, Planner plan, Apply apply,
                  QWidget* parent = nullptr);

    QComboBox* sheetBox() const { return sheets_; }
    DataGrid* createdGrid() const { return created_; }
    DataGrid* refusedGrid() const { return refused_; }
    QLabel* summary() const { return summary_; }
    QPushButton* importButton() const { return import_; }

    // Reads the sheet at `index` and shows what it would give.
    void showSheet(int index);

private:
    void runImport();

    const xlsx::Workbook& book_;
    Planner plan_;
    Apply apply_;
    QComboBox* sheets_;
    QLabel* summary_;
    DataGrid* created_;
    DataGrid* refused_;
    QPushButton* import_;
};

// Asks for the file, shows the preview and imports on "Importer". True when
// something was written.
bool importFromSheet(QWidget* parent, const QString& title, const ImportPreview::Planner& plan,
                     const ImportPreview::Apply& apply);

// "12 lignes", "1 ligne": counts in the summaries.
QString countOf(int n, const QString& singular, const QString& plural);

} // namespace dalu
