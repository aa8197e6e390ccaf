/*
 * Shows the journal of changes as a filtered list above a before/after pane, and one row's whole
 * history in a second dialog. A changed filter goes into filter_ and through readList to live_,
 * whose prepared read runs journal::rows; the delivery callback then hands the rows to the grid.
 * When the current row moves, showCurrent fetches that row's two texts for the detail pane. A
 * refresh after EV_JOURNAL uses the same filter_ and the same callback. right_ is asked before a
 * read of the list starts and again when its rows arrive.
 */
#include "shell/JournalScreen.h"
#include "ui/ToolButton.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/LiveRead.h"
#include "data/Security.h"
#include "maintenance/ExportGridToExcel.h"
#include "shell/JournalDetail.h"
#include "shell/JournalPrintout.h"
#include "shell/ScreenRegistry.h"
#include "shell/UsersRight.h"
#include "ui/DataGrid.h"
#include "ui/EnterAsTab.h"
#include "ui/GridParts.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/PeriodBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {


// The time of day beside the date: the grid's dates and times stop at the
// minute, a journal tells changes of the same minute apart.
void addTime(RowSet& rows) {
    // The position is looked up once and copied into the lambda, which computes the cell from the
    // row it is given. Changes at 14:05:09 and 14:05:41 share a minute but stay distinct in this
    // column. It has to be added before the rows reach a grid, since journalColumns names HEURE.
    const int at = rows.column(QStringLiteral("DATE_HEURE"));
    rows.addColumn(QStringLiteral("HEURE"), [at](const RowSet& r, int row) -> QVariant {
        const QDateTime t = r.value(row, at).toDateTime();
        return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : QVariant();
    });
}

// The columns of a list of journal rows; `withTable` for the screen's list
// (a history is one row's).
QList<GridColumn> journalColumns(bool withTable) {
    // NUM is not among the columns: both grids use it as their key and it is read from the row
    // set, so it need not be shown.
    QList<GridColumn> c{
        {.field = QStringLiteral("DATE_HEURE"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date,
         .width = 90,
         .footer = Footer::Count},
        {.field = QStringLiteral("HEURE"), .caption = QStringLiteral("HEURE"), .width = 70},
        {.field = QStringLiteral("UTILISATEUR"), .caption = QStringLiteral("UTILISATEUR"), .width = 140},
        {.field = QStringLiteral("POSTE"), .caption = QStringLiteral("POSTE"), .width = 170},
    };
    // Table and key are the same on all rows of a history, whose dialog carries them in its title
    // instead. OPERATION is then the last column and takes the spare width, since both grids
    // stretch their last section.
    if (withTable)
        c << GridColumn{.field = QStringLiteral("TABLE_NOM"),
                        .caption = QStringLiteral("TABLE"),
                        .width = 220};
    c << GridColumn{.field = QStringLiteral("OPERATION"),
                    .caption = QStringLiteral("OPÉRATION"),
                    .width = 100};
    if (withTable)
        c << GridColumn{.field = QStringLiteral("CLE"), .caption = QStringLiteral("CLÉ"), .width = 300};
    return c;
}

} // namespace

TF_JOURNAL::TF_JOURNAL(Data1& data, QWidget* parent)
    : QDialog(parent), data_(data),
      right_(new UsersRight(data, security::journalTask(), this)) {
    setObjectName(QStringLiteral("TF_JOURNAL"));
    setWindowTitle(QStringLiteral("Journal des modifications"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    // ---- the list, and the current row before and after
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_JOURNAL"));
    grid_->setColumns(journalColumns(true));
    grid_->setKey({QStringLiteral("NUM")});
    grid_->setRowIndicator(true);
    grid_->view()->horizontalHeader()->setStretchLastSection(true);
    detail_ = new JournalDetail(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Separateur"));
    split->addWidget(grid_);
    split->addWidget(detail_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    // ---- top bar: history, print, export, search
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel_Haut"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(2, 2, 2, 2);
    QToolButton* history = toolButton(top, QStringLiteral("B_Historique"),
                                      QStringLiteral("Historique de la ligne"),
                                      style()->standardIcon(QStyle::SP_FileDialogContentsView));
    QToolButton* imprimer = toolButton(top, QStringLiteral("B_Imprimer"), QStringLiteral("Imprimer"),
                                       style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    QToolButton* excel = toolButton(top, QStringLiteral("B_Excel"), QStringLiteral("Excel"),
                                    style()->standardIcon(QStyle::SP_DialogSaveButton));
    search_ = makeFindBox(grid_, top, QStringLiteral("Recherche"));
    search_->setMaximumWidth(260);
    topRow->addWidget(history);
    topRow->addWidget(imprimer);
    topRow->addWidget(excel);
    topRow->addStretch(1);
    topRow->addWidget(search_);

    // ---- filter bar: period, user, table, key
    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("Panel_Filtres"));
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(2, 2, 2, 2);
    period_ = new PeriodBox(filters, QStringLiteral("Du"), QStringLiteral("Au"));
    user_ = new QComboBox(filters);
    user_->setObjectName(QStringLiteral("Filtre_Utilisateur"));
    user_->setMinimumContentsLength(16);
    // The width follows the sixteen characters set above and not the contents, so names that
    // addUsers inserts later do not widen the filter bar.
    user_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The first entry carries an empty text as its data, which Filter takes as no restriction.
    // addUsers relies on this entry staying at index 0.
    user_->addItem(QStringLiteral("(Tous)"), QString());
    table_ = new QComboBox(filters);
    table_->setObjectName(QStringLiteral("Filtre_Table"));
    table_->addItem(QStringLiteral("(Toutes)"), QString());
    QStringList tables = security::journaledTables();
    tables.sort();
    for (const QString& t : tables)
        table_->addItem(t, t);
    key_ = new QLineEdit(filters);
    key_->setObjectName(QStringLiteral("Filtre_Cle"));
    key_->setPlaceholderText(QStringLiteral("ex. NUM=12"));
    key_->setClearButtonEnabled(true);
    key_->setMaximumWidth(220);
    filterRow->addWidget(period_);
    filterRow->addSpacing(12);
    filterRow->addWidget(new QLabel(QStringLiteral("Utilisateur"), filters));
    filterRow->addWidget(user_);
    filterRow->addWidget(new QLabel(QStringLiteral("Table"), filters));
    filterRow->addWidget(table_);
    filterRow->addWidget(new QLabel(QStringLiteral("Clé contient"), filters));
    filterRow->addWidget(key_);
    filterRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(top);
    layout->addWidget(filters);
    layout->addWidget(split, 1);
    resize(1280, 760);
    EnterAsTab::install(this);

    // A control added to either bar belongs in this list too, or right_ does not know of it. The
    // list's type is spelled out because the pointers have different classes and no common type
    // would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{history, imprimer, excel, search_, period_,
                                                      user_, table_, key_})
        right_->addControl(w);
    right_->onLost([this] {
        // The empty row set is built from the current columns, so the grid loses its rows but
        // keeps its structure.
        grid_->setRows(RowSet(grid_->rows().columns()));
        detail_->clear();
    });

    // The period's changes, read beside the screen when another
    // workstation saves.
    live_ = new LiveRead(LiveRead::Prepare([this] {
                             // The filter is copied when a read is prepared. The inner function
                             // then uses only this copy and the connection it receives, so a
                             // filter changed meanwhile does not alter a read already under way.
                             const journal::Filter f = filter_;
                             return [f](const QSqlDatabase& db) {
                                 RowSet rows = journal::rows(db, f);
                                 addTime(rows);
                                 return rows;
                             };
                         }),
                         [this](RowSet rows) {
                             // The right may have been withdrawn between the start of the read and
                             // its delivery; rows that come too late are dropped.
                             if (!right_->allowed()) return;
                             // The names are collected first because the rows are moved into the
                             // grid below and can't be read afterwards.
                             QStringList names;
                             for (int r = 0; r < rows.rowCount(); ++r)
                                 names << rows.value(r, QStringLiteral("UTILISATEUR")).toString();
                             // A read asked for by readList replaces the rows at once, which lets
                             // showCurrent run on them right after. Rows from a background refresh
                             // go through setRowsLater.
                             if (live_->isReadingNow())
                                 grid_->setRows(std::move(rows));
                             else
                                 grid_->setRowsLater(std::move(rows));
                             addUsers(names);
                         },
                         this);
    live_->setFallback([this] { readList(); });
    data_.events().listen(QStringLiteral("EV_JOURNAL"), this, [this] {
        if (right_->allowed()) live_->changed();
    });

    connect(history, &QToolButton::clicked, this, [this] { showHistory(); });
    connect(imprimer, &QToolButton::clicked, this, [this] { print(); });
    connect(excel, &QToolButton::clicked, this, [this] { exportExcel(); });
    connect(grid_, &DataGrid::rowActivated, this, [this] { showHistory(); });
    connect(grid_, &DataGrid::currentRowChanged, this, [this] { showCurrent(); });
    connect(period_, &PeriodBox::changed, this, &TF_JOURNAL::periodChanged);
    // The boxes are connected only now, after they were filled, so that adding their first entries
    // does not start a read through filterChanged.
    connect(user_, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
    connect(table_, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
    connect(key_, &QLineEdit::editingFinished, this, [this] { filterChanged(); });

    // The last 30 days up to today (the server's date).
    filter_.period = PeriodBox::lastDays(30);
    period_->setPeriod(filter_.period);
    // Without the right, construction ends before the first query; registerJournalScreen then asks
    // allowed() and discards the screen.
    if (!right_->allowed()) return;
    try {
        // A failure here is reported and the list is still read: the user box can also fill from
        // the rows delivered later.
        addUsers(journal::users(data_.C1()));
    } catch (const DbError& e) {
        reportError(e.text());
    }
    readList();
}

TF_JOURNAL::~TF_JOURNAL() = default;

bool TF_JOURNAL::allowed() const {
    return right_->allowed();
}

QToolButton* TF_JOURNAL::button(const QString& objectName) const {
    return findChild<QToolButton*>(objectName);
}

void TF_JOURNAL::addUsers(const QStringList& names) {
    // Kept in order; the choice stays.
    for (const QString& n : names) {
        // Empty names are skipped, since they would act like "(Tous)", and so are names already in
        // the box.
        if (n.isEmpty() || user_->findData(n) >= 0) continue;
        int at = 1;
        // The search for the place starts at 1 to keep "(Tous)" on top. With Ali and Samir at 1
        // and 2, Karim passes Ali, stops at Samir and goes in at 2.
        while (at < user_->count() && user_->itemData(at).toString() < n)
            ++at;
        // Inserting above the chosen name shifts its index; unblocked, that signal would reach
        // filterChanged although the choice is the same.
        const QSignalBlocker quiet(user_);
        user_->insertItem(at, n, n);
    }
}

void TF_JOURNAL::periodChanged(const Period& p) {
    // An empty box keeps the list as it is and takes the focus back: the
    // journal is always read over a bounded period.
    if (!period_->hasBothBounds(p)) return;
    filter_.period = p;
    readList();
}

void TF_JOURNAL::filterChanged() {
    // Starting from a copy keeps the period, which periodChanged alone updates after construction.
    journal::Filter f = filter_;
    f.user = user_->currentData().toString();
    f.table = table_->currentData().toString();
    f.key = key_->text().trimmed();
    // editingFinished also comes when the key box merely loses the focus, so an unchanged filter
    // must not cause another read.
    if (f == filter_) return;
    filter_ = f;
    readList();
}

void TF_JOURNAL::readList() {
    if (!right_->allowed()) return;
    try {
        // Runs the prepared read on the main connection; the rows reach the grid through the
        // delivery callback set in the constructor.
        live_->readNow(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
    // This runs after a failed read too. When the current row is still the one shown, shownNum_
    // stops it before any query.
    showCurrent();
}

void TF_JOURNAL::showCurrent() {
    const QVariant num = grid_->currentValue(QStringLiteral("NUM"));
    if (num.isNull()) {
        // Forgetting the number makes the same row load its texts again if it becomes current
        // later.
        shownNum_.clear();
        detail_->clear();
        return;
    }
    if (num == shownNum_) return;
    // The texts of this row only: the list never carries them.
    QString avant, apres;
    try {
        if (!journal::texts(data_.C1(), num, &avant, &apres)) return;
    } catch (const DbError& e) {
        reportError(e.text());
        return;
    }
    // Recorded only once the texts are read, so a row whose read failed is tried again the next
    // time it is current.
    shownNum_ = num;
    detail_->show(grid_->currentValue(QStringLiteral("TABLE_NOM")).toString(),
                  grid_->currentValue(QStringLiteral("OPERATION")).toString(),
                  grid_->currentValue(QStringLiteral("CLE")).toString(), avant, apres);
}

bool TF_JOURNAL::showHistory() {
    // The list may hold no current row, for instance when the filter matches nothing; the right is
    // then checked before the history is read.
    if (grid_->currentSourceRow() < 0 || !right_->check()) return false;
    const QString table = grid_->currentValue(QStringLiteral("TABLE_NOM")).toString();
    const QString key = grid_->currentValue(QStringLiteral("CLE")).toString();
    RowSet rows;
    try {
        rows = journal::history(data_.C1(), table, key);
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    addTime(rows);
    TF_JOURNAL_HISTORIQUE dialog(std::move(rows), table, key, this);
    // Opens the history on the very change that was current in the list, found by its NUM.
    dialog.grid()->setCurrentKey({grid_->currentValue(QStringLiteral("NUM"))});
    Modal::exec(dialog);
    return true;
}

bool TF_JOURNAL::print() {
    if (!right_->check()) return false;
    return printJournal(data_, *grid_, filter_.period, this);
}

bool TF_JOURNAL::exportExcel() {
    if (!right_->check()) return false;
    // True only for a written file; any other result of the export counts as false.
    return ExportGridToExcel(grid_, QStringLiteral("JOURNAL_DES_MODIFICATIONS"), this) ==
           ExportResult::Written;
}

// ---------------------------------------------------------------- history

TF_JOURNAL_HISTORIQUE::TF_JOURNAL_HISTORIQUE(RowSet history, const QString& table,
                                             const QString& key, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TF_JOURNAL_HISTORIQUE"));
    setWindowTitle(QStringLiteral("Historique de la ligne : %1 (%2)").arg(table, key));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_HISTORIQUE"));
    grid_->setColumns(journalColumns(false));
    grid_->setKey({QStringLiteral("NUM")});
    grid_->setRowIndicator(true);
    grid_->view()->horizontalHeader()->setStretchLastSection(true);
    grid_->setRows(std::move(history));
    detail_ = new JournalDetail(this);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grid_);
    split->addWidget(detail_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    resize(1100, 680);
    connect(grid_, &DataGrid::currentRowChanged, this, [this] { showCurrent(); });
    // The rows were set before currentRowChanged was connected, so the pane needs this first call
    // to show anything on opening.
    showCurrent();
}

void TF_JOURNAL_HISTORIQUE::showCurrent() {
    const int r = grid_->currentSourceRow();
    if (r < 0) {
        detail_->clear();
        return;
    }
    // A history already carries AVANT and APRES, so unlike the main screen this pane needs no
    // query. Values that arrive as bytes are decoded as UTF-8.
    const auto text = [&](const char* field) {
        const QVariant v = grid_->value(r, QString::fromLatin1(field));
        return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                   : v.toString();
    };
    detail_->show(text("TABLE_NOM"), text("OPERATION"), text("CLE"), text("AVANT"), text("APRES"));
}

void registerJournalScreen() {
    // The factory hands its caller a screen to run and delete, or null when there is nothing to
    // open; openScreen in the main window does nothing more on null.
    ScreenRegistry::add(security::journalTask(), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        if (!data) return nullptr;
        auto* screen = new TF_JOURNAL(*data, parent);
        // Reached without the task by any path: refused, nothing shown.
        if (!screen->allowed()) {
            // The parent would otherwise keep the refused screen alive until it is destroyed
            // itself.
            delete screen;
            Messages::info(UsersRight::refusal());
            return nullptr;
        }
        return screen;
    });
}

} // namespace dalu
