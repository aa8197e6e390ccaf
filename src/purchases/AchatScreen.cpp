/*
 * Runs the ACHAT dialog: it reads five lists, shows them on four tabs and edits purchases,
 * supplier payments, suppliers and opening balances. reader() copies the period or supplier a
 * query needs, a LiveRead runs it, and shown() hands the rows to the grid and clears the stale
 * mark; TabbedReads decides when a list is due. The current row of the supplier grid is the shared
 * state: supplierChanged() carries it to the chooser, the opening balances and the statement.
 * After a purchase document closes, the payments of the suppliers it touched are settled before
 * readNow() asks for the lists again.
 */
#include "purchases/AchatScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/Leftovers.h"
#include "data/LiveRead.h"
#include "data/TabbedReads.h"
#include "data/Numbering.h"
#include "data/Record.h"
#include "maintenance/ExportGridToExcel.h"
#include "purchases/FormeAchat.h"
#include "purchases/PurchaseEditors.h"
#include "purchases/PurchaseQueries.h"
#include "shell/ScreenRegistry.h"
#include "treasury/Allocations.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/EnterAsTab.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace dalu {

namespace {
// The table's name. purchases::kAchat is another constant, the OPERATION value that marks a row as
// a purchase, so the qualifier matters where both are used.
const QString kAchat = QStringLiteral("ACHAT");
const QString kNum = QStringLiteral("NUM_ACHAT");
// Serves both as the suppliers' table and as the column holding the supplier's name, which is the
// key of the supplier grid.
const QString kFournisseur = QStringLiteral("FOURNISSEUR");
const QString kSolde = QStringLiteral("FOURNISSEUR_SOLDE_INITIAL");

// A new ACHAT row: every amount 0, paid in cash, stamped now.
void newRow(Record& r, const QString& operation) {
    // The operation tells the two kinds of row apart later: modifyAchat() opens the document for
    // purchases::kAchat and the payment editor for anything else.
    r.setValue(QStringLiteral("OPERATION"), operation);
    r.setValue(QStringLiteral("MODE_REGLEMENT"), QStringLiteral("Espèces"));
    r.setValue(QStringLiteral("DATE_ACHAT"), DateEdit::now());
    for (const char* c : {"TOTAL", "REMISE", "HT", "TAXE_TVA", "TVA", "NET_A_PAYER", "VERSEMENT"})
        r.setValue(QString::fromLatin1(c), 0.0);
}
} // namespace

// The order of the steps matters. The grids come first because the commands and bars use them;
// declareGrids() names them before the export and print buttons derive their own names;
// setupCommands() makes the command objects before the bars ask them for buttons and search boxes.
// Signals are connected once the period boxes and the chooser exist, and the first reads come
// after that.
TF_Achat::TF_Achat(Data1& data, QWidget* parent) : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_Achat"));
    setWindowTitle(QStringLiteral("ACHAT"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TABS"));
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 250px; min-height: 50px; }"));
    QList<QWidget*> pages;
    // The order must match enum Tab, whose values are used as page indexes here and are compared
    // with currentIndex().
    for (const char* t : {"OPERATIONS", "FOURNISSEURS", "SITUATIONS", "FOURNISSEUR PROJET"}) {
        auto* page = new QWidget(tabs_);
        tabs_->addTab(page, QString::fromLatin1(t));
        pages << page;
    }
    grids_[Achats] = new DataGrid(pages[Operations]);
    grids_[Suppliers] = new DataGrid(pages[Fournisseurs]);
    grids_[Soldes] = new DataGrid(pages[Fournisseurs]);
    grids_[Statement] = new DataGrid(pages[Situations]);
    grids_[PerProject] = new DataGrid(pages[FournisseurProjet]);
    // One LiveRead per list: its first callback prepares the query, its second receives the rows.
    // The list is copied into the lambdas because they run long after the loop variable is gone.
    for (int l = 0; l < ListCount; ++l) {
        const List list = List(l);
        live_[size_t(l)] =
            new LiveRead(LiveRead::Prepare([this, list] { return reader(list); }),
                         [this, list](RowSet rows) { shown(list, std::move(rows)); }, this);
        // The fallback goes through read(), so it uses the C1 connection and reports a database
        // error instead of throwing it.
        live_[size_t(l)]->setFallback([this, list] { read(list); });
    }
    // The supplier list first: the statement and the balances follow its
    // row. It feeds the statement's chooser and the opening balances, so it
    // is read whatever tab is shown; the others when their tab is.
    reads_ = new TabbedReads(this);
    // Suppliers gets an empty function where the others get a test of the current tab. The
    // std::function type is written out so that the two branches of the conditional have a common
    // type.
    for (List l : {Suppliers, Soldes, Achats, Statement, PerProject})
        reads_->add(l, {.shown = l == Suppliers ? std::function<bool()>()
                                                : [this, l] { return tabs_->currentIndex() == tabOf(l); },
                        .read = [this, l] { read(l); },
                        .live = live_[l]});
    reads_->setAllStale();
    declareGrids();
    setupCommands();
    buildOperations(pages[Operations]);
    buildFournisseurs(pages[Fournisseurs]);
    buildSituations(pages[Situations]);
    buildPerProject(pages[FournisseurProjet]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs_);
    resize(1280, 780);
    EnterAsTab::install(this);

    // Set before the changed signals are connected, so filling in the month does not start reads
    // of its own; the opening reads below do that once.
    const Period month = PeriodBox::currentMonth();
    opPeriod_->setPeriod(month);
    stPeriod_->setPeriod(month);
    connect(opPeriod_, &PeriodBox::changed, this, [this] { read(Achats); });
    connect(stPeriod_, &PeriodBox::changed, this, [this] { read(Statement); });

    connect(grids_[Suppliers], &DataGrid::currentRowChanged, this, [this] { supplierChanged(); });
    // Activating a supplier leads to his statement: the change of tab calls tabEntered(), which
    // lets reads_ bring a stale statement up to date.
    connect(grids_[Suppliers], &DataGrid::rowActivated, this, [this](int row) {
        if (row >= 0) tabs_->setCurrentIndex(Situations);
    });
    // modifyAchat() works on the current row, so the row carried by the signal is not needed.
    connect(grids_[Achats], &DataGrid::rowActivated, this, [this](int) { modifyAchat(); });
    connect(grids_[Statement], &DataGrid::rowActivated, this,
            [this](int row) { openStatementRow(row); });
    // choosing_ is set while the code itself fills the chooser, so those changes do not come back
    // as a choice. A key without a row in the list is ignored.
    connect(chooser_, &LookupCombo::keyChanged, this, [this] {
        if (!choosing_ && chooser_->currentRow() >= 0) chooseSupplier(chooser_->key().toString());
    });
    connect(tabs_, &QTabWidget::currentChanged, this, &TF_Achat::tabEntered);

    // Opening: the operations of the month, the suppliers with their sums,
    // the first supplier's statement and balances; the per-project balances
    // (every supplier and project pair of the site) are read beside the
    // screen and shown when ready.
    tabs_->setCurrentIndex(Operations);
    // Soldes is not named here: reading the suppliers reaches supplierChanged() through shown(),
    // and that reads the opening balances of the current row.
    for (List l : {Achats, Suppliers, Statement})
        read(l);
    // Marked current before its rows arrive, so that opening its tab meanwhile does not find it
    // stale and read it a second time.
    reads_->setStale(PerProject, false);
    live_[PerProject]->changed();
    listen();
    opPeriod_->duBox()->setFocus();
}

TF_Achat::~TF_Achat() = default;

// Soldes shares the suppliers' tab, so two lists answer to one page. ListCount is not a list; it
// leaves the switch with PerProject only so that every enum value has an answer.
TF_Achat::Tab TF_Achat::tabOf(List l) const {
    switch (l) {
    case Achats:
        return Operations;
    case Suppliers:
    case Soldes:
        return Fournisseurs;
    case Statement:
        return Situations;
    case PerProject:
    case ListCount:
        break;
    }
    return FournisseurProjet;
}

// ---------------------------------------------------------------- commands

void TF_Achat::setupCommands() {
    // The OPERATIONS list: separate payments through their editor, deletion
    // of either kind (a purchase takes its lines).
    achatCmd_ = new RecordCommands(grids_[Achats], kAchat, this);
    achatCmd_->setCaptions(QStringLiteral("AJOUTER VERSEMENT FOURNISSEUR"),
                           QStringLiteral("MODIFIER VERSEMENT FOURNISSEUR"));
    achatCmd_->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_ACHAT_VERSEMENT(r, data_, p);
    });
    // A row added through these commands is a separate payment; addAchat() fills a purchase with
    // the other operation.
    achatCmd_->setDefaults([](Record& r) { newRow(r, purchases::kReglement); });
    achatCmd_->setNumberOnPost(kNum);
    // An amount left empty is posted as 0: a null REMISE becomes 0.0, while a typed 150 stays 150.
    achatCmd_->setBeforePost([](Record& r) {
        for (const char* c : {"TAXE_TVA", "REMISE", "VERSEMENT"})
            if (r.value(QString::fromLatin1(c)).isNull()) r.setValue(QString::fromLatin1(c), 0.0);
    });
    // A payment and what it pays of the supplier's documents, saved together.
    achatCmd_->setPost([this](Record& r, QString* error) {
        return allocation::postSupplierPayment(data_.C1(), data_.currentUserName(), r, error);
    });
    // Off because the constructor connects rowActivated to modifyAchat(), which looks at the kind
    // of row first. The editor set above is the payment editor and does not suit a purchase.
    achatCmd_->setDoubleClickModifies(false);
    achatCmd_->setDeleteName([this] { return grids_[Achats]->currentValue(kNum).toString(); });
    // Its parts go with it, and the payments that paid it pay the others,
    // in the same transaction.
    achatCmd_->setRemove([this](QString* error) {
        Record::Failure why = Record::Failure::None;
        const bool done = allocation::removeSupplierRow(
            data_.C1(), data_.currentUserName(), grids_[Achats]->currentValue(kNum), error, &why);
        // Deleted and Busy are told here as a warning. The text is then emptied so that the same
        // message is not handed back with the false result; other failures keep their text for the
        // caller.
        if (!done && (why == Record::Failure::Deleted || why == Record::Failure::Busy)) {
            Messages::warn(*error);
            error->clear();
        }
        return done;
    });
    achatCmd_->setReread([this] { readNow({Achats, Suppliers, Statement, PerProject}); }, false);

    fournisseurCmd_ = new RecordCommands(grids_[Suppliers], kFournisseur, this);
    fournisseurCmd_->setCaptions(QStringLiteral("Ajouter Fournisseur"),
                                 QStringLiteral("Modifier Fournisseur"));
    fournisseurCmd_->setEditor([this](Record& r, QWidget* p) {
        // Tells the editor whether the supplier's name is already used elsewhere. A new supplier
        // starts unlocked; for an existing one the lookup uses the stored name, original(),
        // because the current value may have been edited.
        bool locked = false;
        if (!r.isInsert()) {
            try {
                locked =
                    purchases::fournisseurNamed(data_.C1(), r.original(kFournisseur).toString());
            } catch (const DbError&) {
                locked = true; // unknown is not "unused"; the database refuses anyway
            }
        }
        return new TF_Ajouter_Modifier_Fournisseur(r, locked, p);
    });
    fournisseurCmd_->setBeforePost([](Record& r) {
        // Only a new name is trimmed, so "ABC " is stored as "ABC". The name is the key, and for
        // an existing row it is left as it stands.
        if (r.isInsert()) r.setValue(kFournisseur, r.value(kFournisseur).toString().trimmed());
    });
    // A name made of blanks counts as empty. Trimming again here covers existing rows, which the
    // step above leaves alone.
    fournisseurCmd_->setKeepOnlyIf(
        [](const Record& r) { return !r.value(kFournisseur).toString().trimmed().isEmpty(); });
    // Activating a supplier's row opens his statement instead, as connected in the constructor.
    fournisseurCmd_->setDoubleClickModifies(false);
    fournisseurCmd_->addDeleteRefusal(
        [this] { return purchases::fournisseurUsed(data_.C1(), currentSupplier()); },
        QStringLiteral("Fournisseur Utulisé."));
    // His opening balances go with him, in the same transaction.
    fournisseurCmd_->setRemove([this](QString* error) {
        // The refusal above asks beforehand; this flag covers a use that the removal itself
        // reports, such as one saved between the two. The user reads the same words either way,
        // and the emptied text keeps the message from being handed back.
        bool referenced = false;
        const bool done =
            purchases::removeFournisseur(data_.C1(), currentSupplier(), error, &referenced);
        if (!done && referenced) {
            error->clear();
            Messages::warn(QStringLiteral("Fournisseur Utulisé."));
        }
        return done;
    });
    fournisseurCmd_->setReread(
        [this] {
            readNow({Suppliers, Soldes, Statement, PerProject});
        },
        false);

    soldeCmd_ = new RecordCommands(grids_[Soldes], kSolde, this);
    soldeCmd_->setCaptions(QStringLiteral("Ajouter Solde Initial"),
                           QStringLiteral("Modifier Solde Initial"));
    soldeCmd_->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_FOURNISSEUR_SOLDE_INITIAL(r, data_.C1(), p);
    });
    // Without a current supplier the new row would have no owner, since the defaults below take
    // the supplier from the grid.
    soldeCmd_->setAddGuard([this] { return !currentSupplier().isEmpty(); });
    soldeCmd_->setDefaults([this](Record& r) {
        r.setValue(kFournisseur, currentSupplier());
        r.setValue(QStringLiteral("SOLDE_INITIAL"), 0.0);
    });
    soldeCmd_->setBeforePost([](Record& r) {
        if (r.value(QStringLiteral("SOLDE_INITIAL")).isNull())
            r.setValue(QStringLiteral("SOLDE_INITIAL"), 0.0);
    });
    // A balance belongs to one supplier and one project, the two fields of this grid's key, so a
    // row without a project is not kept. An amount of 0 does not prevent keeping it.
    soldeCmd_->setKeepOnlyIf(
        [](const Record& r) { return !r.value(QStringLiteral("NUM_PROJET")).isNull(); });
    soldeCmd_->setDeleteName(
        [this] { return grids_[Soldes]->currentValue(QStringLiteral("PROJET")).toString(); });
    soldeCmd_->setReread([this] { readNow({Soldes, Suppliers, Statement, PerProject}); }, false);
}

// The number is taken before the document opens, because the document can save its header while it
// is still open. Cancelling therefore has to remove what was saved. Once the document has been
// shown, suppliers are settled and lists read again whether it was kept or not; the result is true
// only for a kept purchase.
bool TF_Achat::addAchat() {
    Record header = Record::append(kAchat);
    newRow(header, purchases::kAchat);
    try {
        header.setValue(kNum, nextNumber(data_.C1(), kAchat, kNum));
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    bool kept = false;
    QStringList suppliers;
    {
        // The inner block ends the document before the suppliers are settled and the lists read;
        // the names needed afterwards are copied out of it first.
        TF_Forme_Achat document(data_, header, true, this);
        kept = Modal::exec(document) == QDialog::Accepted;
        // Cancelled: the document goes, with the lines it was given.
        if (!kept && document.isSaved()) {
            QString error;
            Record::Failure why = Record::Failure::None;
            // original() gives the number under which the row was stored. Deleted counts as
            // success, since the row being gone is what cancelling asks for.
            if (!Record::remove(data_.C1(), kAchat, {header.original(kNum)}, &error, &why) &&
                why != Record::Failure::Deleted) {
                // The lines belong to the document, so this call has to stay inside the block
                // where the document still exists.
                if (why == Record::Failure::Unreachable)
                    keepUntilReconnected(header, *document.lines());
                else
                    Messages::error(error);
            }
        }
        suppliers = document.suppliersTouched();
    }
    settleSuppliers(suppliers);
    readNow({Achats, Suppliers, Statement, PerProject});
    if (kept) grids_[Achats]->setCurrentKey({header.value(kNum)});
    return kept;
}

// Builds its message from the rows in memory, since the server cannot be asked. The header goes to
// leftovers for the later removal, and the user is told what remains stored meanwhile.
void TF_Achat::keepUntilReconnected(const Record& header, const DataGrid& lines) {
    // The lines as this post last read them, with their total.
    const RowSet& rows = lines.rows();
    // Added up from the lines rather than taken from the header: lines of 100 and 250 are
    // announced as 350, whatever TOTAL the header holds.
    double total = 0;
    for (int r = 0; r < rows.rowCount(); ++r)
        total += rows.value(r, QStringLiteral("MONTANT")).toDouble();
    const int n = rows.rowCount();
    const QString what = QStringLiteral("le bon N° %1").arg(header.original(kNum).toString());
    leftovers::add(header,
                   {QStringLiteral("TOTAL"), QStringLiteral("HT"), QStringLiteral("TVA"),
                    QStringLiteral("NET_A_PAYER")},
                   what);
    // One arg() call fills the three markers in a single pass, so a percent sign inside one text
    // is not mistaken for another marker. The middle text follows the count: no line, one line, or
    // for example "avec ses 3 lignes".
    Messages::warn(
        QStringLiteral("Le serveur est injoignable : %1 n'a pas pu être supprimé.\n"
                       "Il reste enregistré pour l'instant, %2 (total %3).\n"
                       "Il sera supprimé dès que la connexion sera rétablie, sauf si un autre "
                       "poste l'a modifié entre-temps.")
            .arg(what,
                 n == 0   ? QStringLiteral("sans ligne")
                 : n == 1 ? QStringLiteral("avec sa ligne")
                          : QStringLiteral("avec ses %1 lignes").arg(n),
                 Formats::money(total)));
}

// Chooses the editor by the row's OPERATION. A purchase is loaded afresh from the database instead
// of being taken from the grid, whose rows may be older. True means that the document was opened,
// not that something changed in it, which is why the dialog's result is not looked at and the
// lists are read again regardless.
bool TF_Achat::modifyAchat() {
    const int row = grids_[Achats]->currentSourceRow();
    if (row < 0) return false;
    if (grids_[Achats]->value(row, QStringLiteral("OPERATION")).toString() != purchases::kAchat)
        return achatCmd_->modify();
    const QVariant num = grids_[Achats]->value(row, kNum);
    std::optional<Record> header;
    try {
        header = Record::load(data_.C1(), kAchat, {num});
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    // No record and no exception means that the row no longer exists. The operations list is
    // marked as changed so that it drops the row.
    if (!header) {
        Messages::warn(Record::failureText(Record::Failure::Deleted));
        changed({Achats});
        return false;
    }
    QStringList suppliers;
    {
        TF_Forme_Achat document(data_, *header, false, this);
        Modal::exec(document);
        suppliers = document.suppliersTouched();
    }
    // Settling comes before reading, because the PAYÉ and RESTE À PAYER columns show what payments
    // pay of the documents.
    settleSuppliers(suppliers);
    readNow({Achats, Suppliers, Statement, PerProject});
    return true;
}

void TF_Achat::settleSuppliers(const QStringList& suppliers) {
    // A document whose lines, discount or supplier changed: the payments of
    // its supplier (and former supplier) pay what is owed now.
    // Without the server (said already) they follow at the next save.
    if (suppliers.isEmpty() || !data_.isConnected()) return;
    QString error;
    // A failure is shown but not returned: the document has already been closed, and the callers
    // go on to read the lists.
    if (!allocation::settleSuppliers(data_.C1(), data_.currentUserName(), suppliers, &error))
        Messages::warn(QStringLiteral("Les paiements du fournisseur n'ont pas pu être réaffectés :\n") +
                       error);
}

bool TF_Achat::addVersement() {
    return achatCmd_->add();
}

// ---------------------------------------------------------------- suppliers

QString TF_Achat::currentSupplier() const {
    // An empty string stands for no current row; the add guard, the chooser and the statement's
    // reader all test for it.
    const DataGrid* g = grids_[Suppliers];
    return g->currentSourceRow() < 0 ? QString() : g->currentValue(kFournisseur).toString();
}

// Moves the grid and lets supplierChanged() do the rest. A stale list is read first because a
// recent name may not be in it yet. The direct call covers a row that was already current, where
// the grid has no change to announce, and sets the chooser to whatever supplier the grid ends on.
void TF_Achat::chooseSupplier(const QString& name) {
    if (reads_->isStale(Suppliers)) read(Suppliers);
    grids_[Suppliers]->setCurrentKey({name});
    supplierChanged();
}

// Carries the grid's supplier to the dependent parts. A list is read when it is stale or its rows
// belong to someone else: with soldesOf_ at A, moving to B reads, and calling again once B's rows
// are shown does not. The opening balances are read at once; the statement goes through refresh(),
// which waits for its tab.
void TF_Achat::supplierChanged() {
    if (choosing_) return;
    const QString s = currentSupplier();
    {
        const QSignalBlocker block(chooser_);
        choosing_ = true;
        chooser_->setKey(s.isEmpty() ? QVariant() : QVariant(s));
        choosing_ = false;
    }
    if (reads_->isStale(Soldes) || soldesOf_ != QVariant(s)) read(Soldes);
    if (reads_->isStale(Statement) || statementOf_ != QVariant(s)) refresh(Statement);
}

// Replacing the rows may change the chooser's key, and a keyChanged signal would lead back to
// chooseSupplier(). The signal blocker and choosing_ both stand against that loop while the rows
// and the key are set.
void TF_Achat::fillChooser() {
    const QSignalBlocker block(chooser_);
    choosing_ = true;
    chooser_->setRows(grids_[Suppliers]->rows(), kFournisseur, kFournisseur);
    const QString s = currentSupplier();
    chooser_->setKey(s.isEmpty() ? QVariant() : QVariant(s));
    choosing_ = false;
}

// Goes through the operations list: its period is set to the statement's, its rows are read, the
// row is made current by its number, and modifyAchat() opens it. Afterwards the operations tab
// keeps that period, so opening a row of a March statement leaves it on March.
bool TF_Achat::openStatementRow(int sourceRow) {
    if (sourceRow < 0) return false;
    const QVariant num = grids_[Statement]->value(sourceRow, QStringLiteral("NUM"));
    if (num.toInt() == 0) return false; // the opening balances
    opPeriod_->setPeriod(stPeriod_->period());
    // Read directly, because the rows must be in the grid before the key is looked up on the next
    // line.
    read(Achats);
    if (!grids_[Achats]->setCurrentKey({num})) {
        // Hidden by the search box: shown again.
        search_[Achats]->clear();
        if (!grids_[Achats]->setCurrentKey({num})) return false;
    }
    return modifyAchat();
}

// ---------------------------------------------------------------- reading

void TF_Achat::listen() {
    // The lists named for an event are those whose figures or names it can alter. A purchase moves
    // the supplier's sums, his statement and his project balances, but not the opening balances,
    // which are entered by hand.
    EventHub& ev = data_.events();
    ev.listen(QStringLiteral("EV_ACHAT"), this, [this] {
        changed({Achats, Suppliers, Statement, PerProject});
    });
    ev.listen(QStringLiteral("EV_FOURNISSEUR"), this, [this] {
        changed({Suppliers, Statement, PerProject});
    });
    ev.listen(QStringLiteral("EV_FOURNISSEUR_SOLDE_INITIAL"), this, [this] {
        changed({Soldes, Suppliers, Statement, PerProject});
    });
    // What payments pay of the documents (PAYÉ, RESTE À PAYER).
    ev.listen(QStringLiteral("EV_ACHAT_AFFECTATION"), this, [this] { changed({Achats}); });
    // Project names shown in the lists.
    ev.listen(QStringLiteral("EV_PROJET"), this, [this] { changed({Achats, Soldes, PerProject}); });
}

void TF_Achat::changed(std::initializer_list<List> lists) {
    for (List l : lists)
        reads_->changed({l});
}

void TF_Achat::readNow(std::initializer_list<List> lists) {
    // After this screen's own save: read at once, beside the screen; what was
    // saved becomes current when its rows arrive.
    for (List l : lists)
        reads_->changed({l});
    reads_->flush(true);
}

void TF_Achat::refresh(List l, bool now) {
    if (now)
        reads_->readNow({l});
    else
        reads_->refresh({l});
}

bool TF_Achat::isStale(List l) const {
    return reads_->isStale(l);
}

// Qt gives -1 when no tab is current, hence the range check. Stale lists are dealt with before the
// chooser is aligned, so it follows the supplier that is current after any read.
void TF_Achat::tabEntered(int index) {
    if (index < 0 || index >= TabCount) return;
    reads_->entered();
    if (index == Situations) {
        const QString s = currentSupplier();
        // Puts the chooser back on the grid's supplier, with signals blocked so that this does not
        // pass for a new choice.
        const QSignalBlocker block(chooser_);
        chooser_->setKey(s.isEmpty() ? QVariant() : QVariant(s));
    }
}

// Takes the period and supplier from the widgets now and returns a function that holds copies. The
// query can then run beside the screen without touching a widget, and a later change of row does
// not alter a read already asked for. readFor_ remembers the supplier until shown() records whose
// rows the grid holds.
BackgroundReads::Read TF_Achat::reader(List l) {
    switch (l) {
    case Achats: {
        const Period p = opPeriod_->period();
        return [p](const QSqlDatabase& db) { return purchases::achats(db, p); };
    }
    case Suppliers:
        return [](const QSqlDatabase& db) { return purchases::fournisseurs(db); };
    case Soldes: {
        const QString s = currentSupplier();
        readFor_[l] = s;
        return [s](const QSqlDatabase& db) { return purchases::soldesInitiaux(db, s); };
    }
    case Statement: {
        const QString s = currentSupplier();
        const Period p = stPeriod_->period();
        readFor_[l] = s;
        // Without a supplier the statement is empty and no query is made.
        return [s, p](const QSqlDatabase& db) {
            return s.isEmpty() ? RowSet() : purchases::situation(db, s, p);
        };
    }
    case PerProject:
        return [](const QSqlDatabase& db) { return purchases::fournisseurProjet(db); };
    case ListCount:
        break;
    }
    // Reached for ListCount. It returns a function giving no rows, because calling an empty
    // std::function would throw.
    return [](const QSqlDatabase&) { return RowSet(); };
}

void TF_Achat::read(List l) {
    // ListCount would index past the end of live_.
    if (l == ListCount) return;
    try {
        // Runs on the C1 connection. The stale mark is cleared in shown(), not here, so an error
        // caught below does not itself make the list count as current.
        live_[l]->readNow(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

void TF_Achat::shown(List l, RowSet rows) {
    // As in the other lists: another workstation's rows may wait for their
    // search index; the user's own reads show at once.
    if (live_[l]->isReadingNow())
        grids_[l]->setRows(std::move(rows));
    else
        grids_[l]->setRowsLater(std::move(rows));
    // Records the supplier the read was asked for, which may no longer be the current one;
    // supplierChanged() compares the two to decide on another read.
    if (l == Soldes) soldesOf_ = readFor_[l];
    if (l == Statement) statementOf_ = readFor_[l];
    reads_->setStale(l, false);
    if (l == Suppliers) {
        // The chooser is filled first, then the dependent lists follow the current row, which can
        // be another supplier if the former one is gone.
        fillChooser();
        supplierChanged();
    }
}

// Soldes has no entry in the names, so asking for it returns false. The list is brought up to date
// before the grid is written, and true means that a file was really written.
bool TF_Achat::exportGrid(List l) {
    static const QHash<int, QString> names{{Achats, QStringLiteral("Liste_Achat")},
                                           {Suppliers, QStringLiteral("FOURNISSEUR")},
                                           {Statement, QStringLiteral("Situation Des Clients")},
                                           {PerProject, QStringLiteral("FOURNISSEUR PROJET")}};
    if (!names.contains(l)) return false;
    reads_->ensureCurrent(l);
    return ExportGridToExcel(grids_[l], names.value(l), this) == ExportResult::Written;
}

// Without a Data1 instance the factory returns null, because TF_Achat keeps a reference to it and
// cannot be built without one.
void registerAchatScreen() {
    ScreenRegistry::add(QStringLiteral("B_Achat"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        return data ? new TF_Achat(*data, parent) : nullptr;
    });
}

} // namespace dalu
