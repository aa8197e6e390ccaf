/*
 * Shows the cash movements of a period in a grid, with commands to add, change, delete, transfer,
 * print and export. RecordCommands drives the single movements through the guards and callbacks
 * set in the constructor, which send the halves of a transfer to the transfer functions instead.
 * LiveRead fills the grid, either at once or beside the screen, always for the period in shown_.
 * The shared COMPTES list is opened or reloaded here for the editors, and reloaded again after
 * changes made on this screen.
 */
#include "treasury/MouvementScreen.h"
#include "ui/ToolButton.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/LiveRead.h"
#include "maintenance/ExportGridToExcel.h"
#include "shell/ScreenRegistry.h"
#include "treasury/MouvementEditors.h"
#include "treasury/MouvementPrintout.h"
#include "treasury/TreasuryQueries.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/EnterAsTab.h"
#include "ui/Formats.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
const QString kTable = QStringLiteral("ENCAISSEMENT_DECAISSEMENT");
using treasury::kOutOfBalance;
using treasury::kSigned;

} // namespace

TF_Encaissement_decaissement::TF_Encaissement_decaissement(Data1& data, QWidget* parent)
    : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_Encaissement_decaissement"));
    setWindowTitle(QStringLiteral("ENCAISSEMENT / DECAISSEMENT"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    // ---- the list
    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("G_Encaissement_decaissement"));
    grid_->setColumns({
        {.field = QStringLiteral("DATE_OP"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::DateTime,
         .width = 125,
         .footer = Footer::Count},
        {.field = QStringLiteral("CATEGORIE"),
         .caption = QStringLiteral("CATEGORIE"),
         .width = 130},
        {.field = QStringLiteral("MOTIF"), .caption = QStringLiteral("MOTIF"), .width = 190},
        {.field = QStringLiteral("COMPTE1"), .caption = QStringLiteral("COMPTE"), .width = 110},
        {.field = kSigned,
         .caption = QStringLiteral("MONTANT"),
         .kind = ColumnKind::Money,
         .width = 130,
         .footer = Footer::Sum},
        // A movement whose category moves no balance: its amount here, out
        // of the net.
        {.field = kOutOfBalance,
         .caption = QStringLiteral("HORS SOLDE"),
         .kind = ColumnKind::Money,
         .width = 110,
         .footer = Footer::Sum},
        {.field = QStringLiteral("N_CHEQUE_RECU"),
         .caption = QStringLiteral("N° REF"),
         .width = 90},
        {.field = QStringLiteral("DATE_CHEQUE_RECU"),
         .caption = QStringLiteral("DATE REF"),
         .kind = ColumnKind::Date,
         .width = 110},
        {.field = QStringLiteral("ENCAISSEMENT_DECAISSEMENT"),
         .caption = QStringLiteral("TYPE"),
         .width = 100},
        {.field = QStringLiteral("UTILISATEUR"),
         .caption = QStringLiteral("UTILISATEUR"),
         .width = 135},
        {.field = QStringLiteral("PROJET"), .caption = QStringLiteral("PROJET"), .width = 170},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .kind = ColumnKind::Memo,
         .width = 220},
    });
    // Rows are identified by NUM; transfer() relies on this when it selects a new transfer by its
    // number.
    grid_->setKey({QStringLiteral("NUM")});
    grid_->setRowIndicator(true);
    grid_->view()->horizontalHeader()->setStretchLastSection(true);

    // ---- add, modify, delete
    cmd_ = new RecordCommands(grid_, kTable, this);
    cmd_->setCaptions(QStringLiteral("Ajouter Encaissement / Decaissement"),
                      QStringLiteral("Modifier Encaissement / Decaissement"));
    cmd_->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_Encaissement_decaissement(r, data_, p);
    });
    // The server's clock dates the new movement; nothing is written before
    // its editor is validated, and its number is taken then.
    cmd_->setAddGuard([this] {
        try {
            // The time is kept in now_ for the defaults set below. If it cannot be read, false
            // stops the addition before an editor opens.
            now_ = data_.DATE_NOW();
            return true;
        } catch (const DbError& e) {
            Messages::error(e.text());
            return false;
        }
    });
    // Fills a new movement before its editor shows it. The user name has no box in that editor, so
    // this is where it gets its value.
    cmd_->setDefaults([this](Record& r) {
        r.setValue(QStringLiteral("DATE_OP"), now_);
        r.setValue(QStringLiteral("COMPTE1"), treasury::kCaisse);
        r.setValue(QStringLiteral("UTILISATEUR"), data_.currentUserName());
    });
    cmd_->setNumberOnPost(QStringLiteral("NUM"));
    // With an empty list "Modifier" starts a new movement; a transfer's half
    // is changed with its other half in the transfer dialog.
    cmd_->setModifyGuard([this] {
        // Each branch that handles the request itself returns false, so that the usual editor does
        // not open as well. True is left for an ordinary movement.
        if (grid_->currentSourceRow() < 0) {
            cmd_->add();
            return false;
        }
        const QVariant t = currentTransfer();
        if (!t.isNull()) {
            modifyTransfer(t);
            return false;
        }
        return true;
    });
    // Gives the text that names the row to be deleted: the number for an ordinary movement, the
    // reason for a transfer, with a note that both of its movements go.
    cmd_->setDeleteName([this] {
        const QString motif = grid_->currentValue(QStringLiteral("MOTIF")).toString();
        return currentTransfer().isNull() ? grid_->currentValue(QStringLiteral("NUM")).toString()
                                          : motif + QStringLiteral(" (ses deux mouvements)");
    });
    cmd_->setRemove([this](QString* error) {
        // A transfer is deleted as a pair: removing only the current row would leave its other
        // half standing and the two accounts out of step.
        const QVariant t = currentTransfer();
        if (!t.isNull())
            return treasury::deleteTransfer(data_.C1(), t, error) == Record::Failure::None;
        Record::Failure why = Record::Failure::None;
        return Record::remove(data_.C1(), kTable, cmd_->currentKey(), error, &why);
    });
    cmd_->setDeleteFailure([](const QString& error) { Messages::warn(error); });
    // The period's movements of every account: another workstation's save
    // is read beside the screen.
    live_ = new LiveRead(LiveRead::Prepare([this] {
                             // The period is copied when a read is prepared, so the query uses its
                             // own value even if the user changes shown_ while it is running.
                             const Period p = shown_;
                             return [p](const QSqlDatabase& db) { return treasury::mouvements(db, p); };
                         }),
                         [this](RowSet rows) {
                             // An immediate read replaces the rows straight away, since its caller
                             // is waiting for them; rows read beside the screen are handed over
                             // for the grid to take in later.
                             if (live_->isReadingNow())
                                 grid_->setRows(std::move(rows));
                             else
                                 grid_->setRowsLater(std::move(rows));
                         },
                         this);
    // The fallback is the direct read, which goes through the same row callback and reports its
    // own errors.
    live_->setFallback([this] { readList(); });
    // The user's own save: read beside the screen, the saved row current
    // when it arrives.
    cmd_->setReread([this] { live_->readBeside(data_.C1()); });
    cmd_->setEventRead([this] { live_->changed(); });

    // ---- top bar
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel_Haut"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(2, 2, 2, 2);
    topRow->setSpacing(4);
    // The order of this table is the order of the buttons from left to right.
    const struct {
        RecordCommands::Command command;
        QString text;
    } commands[] = {{RecordCommands::Command::Add, QStringLiteral("Nouveau")},
                    {RecordCommands::Command::Modify, QStringLiteral("Modifier")},
                    {RecordCommands::Command::Delete, QStringLiteral("Supprimer")}};
    for (const auto& c : commands) {
        QToolButton* b = cmd_->makeButton(c.command, top);
        b->setText(c.text);
        b->setToolTip(c.text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        topRow->addWidget(b);
    }
    QToolButton* transfert =
        toolButton(top, QStringLiteral("B_Transfert"), QStringLiteral("Transfert"),
                   style()->standardIcon(QStyle::SP_BrowserReload));
    QToolButton* imprimer = toolButton(top, QStringLiteral("B_Imprimer"), QString(),
                                       style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                       QStringLiteral("Ipmrimé Situattion"));
    showTotal_ = new QCheckBox(QStringLiteral("Afficher Total  "), top);
    showTotal_->setObjectName(QStringLiteral("Afficher_Total"));
    topRow->addWidget(transfert);
    topRow->addWidget(imprimer);
    topRow->addSpacing(12);
    topRow->addWidget(showTotal_);
    topRow->addStretch(1);
    search_ = cmd_->makeSearchBox(top);
    topRow->addWidget(search_);

    // ---- the totals shown on demand: what came in, what went out
    totals_ = new QLabel(this);
    totals_->setObjectName(QStringLiteral("Totaux"));
    // Hidden until the check box is ticked; updateTotals() does no work before that.
    totals_->setVisible(false);
    totals_->setMargin(4);
    QFont bold = totals_->font();
    bold.setBold(true);
    totals_->setFont(bold);

    // ---- bottom bar: the period and "Excel"
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel_Bas"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(2, 2, 2, 2);
    period_ = new PeriodBox(bottom, QStringLiteral("Date du "), QStringLiteral("Date Au "));
    bottomRow->addWidget(period_);
    bottomRow->addStretch(1);
    QToolButton* excel =
        toolButton(bottom, QStringLiteral("B_Excel"), QStringLiteral("Excel"),
                   style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Excel"));
    bottomRow->addWidget(excel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(totals_);
    layout->addWidget(bottom);
    resize(1280, 720);
    EnterAsTab::install(this);

    connect(transfert, &QToolButton::clicked, this, [this] { transfer(); });
    connect(imprimer, &QToolButton::clicked, this, [this] { print(); });
    connect(excel, &QToolButton::clicked, this, [this] { exportExcel(); });
    connect(showTotal_, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking has to compute the text at once, because the totals were not kept up to date
        // while hidden.
        totals_->setVisible(on);
        updateTotals();
    });
    // The grid works out its footers again when its rows change, and the totals follow the same
    // signal so that both speak of the same rows.
    connect(grid_, &DataGrid::footersRecomputed, this, [this] { updateTotals(); });
    connect(period_, &PeriodBox::changed, this, &TF_Encaissement_decaissement::periodChanged);
    // This workstation's own changes move the balances at once; other
    // workstations' arrive through their events.
    connect(cmd_, &RecordCommands::posted, this, [this] { reloadBalances(); });
    connect(cmd_, &RecordCommands::removed, this, [this] { reloadBalances(); });

    // The accounts for the editors' pickers, with their balances.
    openedComptes_ = data_.COMPTES().columnCount() == 0;
    try {
        if (openedComptes_)
            data_.openCOMPTES();
        else
            data_.reloadCOMPTES();
    } catch (const DbError& e) {
        reportError(e.text());
    }

    // The last 30 days up to today (the server's date).
    shown_ = PeriodBox::lastDays(30);
    period_->setPeriod(shown_);
    readList();
}

TF_Encaissement_decaissement::~TF_Encaissement_decaissement() {
    // Closes the shared accounts only if this screen was the one to open them.
    if (openedComptes_) data_.closeCOMPTES();
}

QToolButton* TF_Encaissement_decaissement::button(const QString& objectName) const {
    // Searches the child widgets by object name, such as "B_Transfert", and returns null when no
    // tool button has that name.
    return findChild<QToolButton*>(objectName);
}

void TF_Encaissement_decaissement::periodChanged(const Period& p) {
    // An empty box keeps the list as it is and takes the focus back.
    if (!period_->hasBothBounds(p)) return;
    // Stored before the read, because readList() takes no argument and the query gets its period
    // from this member. Later reads beside the screen then use the new period too.
    shown_ = p;
    readList();
}

void TF_Encaissement_decaissement::readList() {
    try {
        // Reads on the screen's own connection and waits for the result. On failure the error is
        // reported and the rows shown before remain.
        live_->readNow(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

QVariant TF_Encaissement_decaissement::currentTransfer() const {
    // Null for an ordinary movement; any other value is the number shared by the two halves of a
    // transfer. The modify, delete and naming callbacks all branch on it.
    return grid_->currentValue(QStringLiteral("NUM_TRANSFERT"));
}

void TF_Encaissement_decaissement::updateTotals() {
    if (!showTotal_->isChecked()) return;
    double in = 0, out = 0;
    const RowSet& rows = grid_->rows();
    // The column is looked up once before the loop. It is -1 when the rows do not have it, and
    // every amount then counts as 0.
    const int c = rows.column(kSigned);
    // Only the rows left by the search and filters count. Amounts of 100, -30 and 50 give in = 150
    // and out = -30, shown as 150, 30 and a difference of 120; out stays negative until it is
    // formatted, which is why the difference is a sum.
    for (int r : grid_->visibleRows()) {
        const double v = c < 0 ? 0.0 : rows.value(r, c).toDouble();
        (v >= 0 ? in : out) += v;
    }
    totals_->setText(QStringLiteral("Total Encaissements : %1      Total Décaissements : %2      "
                                    "Différence : %3")
                         .arg(Formats::money(in), Formats::money(-out), Formats::money(in + out)));
}

void TF_Encaissement_decaissement::reloadBalances() {
    try {
        // On failure the error is reported and the caller goes on: the movement is already saved,
        // and only the balances shown may lag behind.
        data_.reloadCOMPTES();
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

bool TF_Encaissement_decaissement::transfer() {
    TF_Transfert dialog(data_, std::nullopt, this);
    const bool done = Modal::exec(dialog) == QDialog::Accepted;
    // The list is read again even after a cancel, while the balances are reloaded only if a
    // transfer was saved.
    live_->readBeside(data_.C1());
    if (done) reloadBalances();
    // The new row is not in the grid yet, since the read above is still running beside the screen,
    // so the selection is left to wait until the row appears.
    if (done && dialog.stored()) grid_->setCurrentKeyWhenShown({dialog.stored()->num});
    return done;
}

bool TF_Encaissement_decaissement::modifyTransfer(const QVariant& numTransfert) {
    std::optional<treasury::Transfer> stored;
    try {
        // The transfer is loaded from the database, not built from the grid row: the row is only
        // one half of it and may be out of date.
        stored = treasury::loadTransfer(data_.C1(), numTransfert);
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    if (!stored) {
        Messages::warn(Record::failureText(Record::Failure::Deleted));
        // Another workstation has deleted the transfer, so the list is read at once to take its
        // rows off the screen.
        readList();
        return false;
    }
    TF_Transfert dialog(data_, stored, this);
    const bool done = Modal::exec(dialog) == QDialog::Accepted;
    // Read again after a cancel as well, since the dialog may have shown a newer version than the
    // one in the grid.
    live_->readBeside(data_.C1());
    if (done) reloadBalances();
    return done;
}

bool TF_Encaissement_decaissement::print() {
    return printMouvements(data_, *grid_, this);
}

bool TF_Encaissement_decaissement::exportExcel() {
    // True only when the file was written; any other result of the export counts as false.
    return ExportGridToExcel(grid_, QStringLiteral("ENCAISSEMENT_DECAISSEMENT"), this) ==
           ExportResult::Written;
}

void registerMouvementScreen() {
    // Registers a function, not a screen: the dialog is built when the function is called. It
    // returns null when there is no Data1 instance, so the caller must be ready for that.
    ScreenRegistry::add(QStringLiteral("B_Encaisse_Decaisse"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        return data ? new TF_Encaissement_decaissement(*data, parent) : nullptr;
    });
}

} // namespace dalu
