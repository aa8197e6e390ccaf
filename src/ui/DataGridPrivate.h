#pragma once
// The parts of a DataGrid, shared by its source files.

#include "ui/DataGrid.h"
#include "ui/DataGridHeader.h"
#include "ui/DataGridModel.h"
#include "ui/DataGridView.h"

#include <QTimer>
#include <optional>
#include <vector>

class QLabel;
class QScrollBar;

namespace dalu {

struct DataGrid::Private {
    DataGridModel* model = nullptr;
    DataGridView* view = nullptr;
    DataGridHeader* header = nullptr;
    DataGridRowIndicator* indicator = nullptr;
    DataGridDelegate* delegate = nullptr;
    DataGridFooter* footer = nullptr;
    QScrollBar* hbar = nullptr;
    QWidget* filterStrip = nullptr;
    QLabel* filterLabel = nullptr;

    QStringList key;
    QString editableField;
    // Current once the rows on their way are shown: the row of a key, or the
    // row at a position.
    QStringList wantedFields;
    QVariantList wantedKey;
    int wantedAt = -1;
    std::optional<RowSet> heldRows; // arrived during a RowsHold
    GridStyleSet styles = GridStyleSet::standard();
    bool sorting = true;
    bool columnFilters = true;

    QList<int> spanned; // view rows of the group headings
    bool restoring = false; // moving the current row ourselves: one signal at the end
    int lastSource = -1;
    QVariantList lastKey;
    int currentColumn = -1;

    std::vector<int> contentWidth; // per column, the widest sampled text; -1 without rows
    std::vector<bool> userSized;   // per column, sized by the user: left as he made it
    bool sizing = false;           // the grid resizes its columns itself
    bool enterMovesDown = false;

    bool hasPending = false; // an edit waiting for its editor to close
    int pendingRow = -1;
    QString pendingField;
    QVariant pendingValue;

    // Find text typed while the search index of new rows is being built:
    // applied when it is there, so that a keystroke never waits for it.
    QString typed;
    QTimer* typedTimer = nullptr;
    // Rows waiting for their search index (setRowsLater).
    QTimer* rowsTimer = nullptr;
};

} // namespace dalu
