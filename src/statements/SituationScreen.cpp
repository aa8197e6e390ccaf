/*
 * Lets the user browse one contract's statements, lines and client payments, edit them, and issue
 * a statement or cancel its issue, with two journals over all contracts. A choice runs downwards:
 * the project picks its first contract, the contract its highest-numbered statement, the statement
 * its lines, panels and buttons. A change runs back up: the database is written first, then the
 * lists are read again, because the server computes the statement amounts. Events from the hub
 * cause the same reads through reads_. Null stands for no current project, contract or statement,
 * and gives empty lists.
 */
#include "statements/SituationScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/Numbering.h"
#include "data/Record.h"
#include "data/Security.h"
#include "shell/ScreenRegistry.h"
#include "statements/DecompteTab.h"
#include "statements/SituationEditors.h"
#include "treasury/AllocationPanel.h"
#include "treasury/AllocationPanel.h"
#include "statements/SituationQueries.h"
#include "ui/DataGrid.h"
#include "ui/EnterAsTab.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace dalu {

namespace {
// These names go to the record commands. kLigne also finds the key columns in the schema, with
// which the delete guard and setLineQuantity() address one line.
const QString kSituation = QStringLiteral("PROJET_CONTRAT_SITUATION");
const QString kLigne = QStringLiteral("PROJET_CONTRAT_SITUATION_LIG");
const QString kPaiement = QStringLiteral("PROJET_CONTRAT_PAIEMENT");

// A rate as the user typed it: 9 -> "9", 7.5 -> "7.5".
QString rateText(const QVariant& v) {
    // Fifteen significant digits keep a typed decimal as it was: 19.6 gives "19.6", where
    // seventeen would give "19.600000000000001". An empty rate reads "0", as it counts in the
    // amounts.
    return QString::number(v.isNull() ? 0.0 : v.toDouble(), 'g', 15);
}
} // namespace

TF_Situation_Projet::TF_Situation_Projet(Data1& data, QWidget* parent)
    : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_Situation_Projet"));
    setWindowTitle(QStringLiteral("LES SITUATIONS DES PROJETS"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    // ---- top bar
    projet_ = new LookupCombo(this);
    projet_->setObjectName(QStringLiteral("PROJET"));
    projet_->setMinimumWidth(360);
    contrat_ = new LookupCombo(this);
    contrat_->setObjectName(QStringLiteral("CONTRAT"));
    contrat_->setMinimumWidth(360);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("   PROJET : "), this));
    top->addWidget(projet_);
    top->addWidget(new QLabel(QStringLiteral("   CONTRAT : "), this));
    top->addWidget(contrat_);
    top->addStretch(1);

    // ---- tabs
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TABS"));
    // The order of these titles must follow the Tab constants, which index pages below and are
    // compared with tabs_->currentIndex() for the journals. The DecompteTab page is added after
    // these five, so it shifts none of them.
    const QStringList titles{QStringLiteral("SITUATION"), QStringLiteral("SITUATION DÉTAILLÉE"),
                             QStringLiteral("PAIEMENTS"), QStringLiteral("JOURNAL PAIEMENTS"),
                             QStringLiteral("JOURNAL SITUATION")};
    QList<QWidget*> pages;
    for (const QString& t : titles) {
        auto* page = new QWidget(tabs_);
        tabs_->addTab(page, t);
        pages << page;
    }
    // The grids come before setupCommands(), which hands three of them to the RecordCommands
    // objects.
    situations_ = new DataGrid(pages[TabSituation]);
    lignes_ = new DataGrid(pages[TabDetail]);
    paiements_ = new DataGrid(pages[TabPaiements]);
    journalPaiements_ = new DataGrid(pages[TabJournalPaiements]);
    journalSituations_ = new DataGrid(pages[TabJournalSituation]);
    setupCommands();
    buildSituationTab(pages[TabSituation]);
    buildDetailTab(pages[TabDetail]);
    buildPaiementTab(pages[TabPaiements]);
    buildJournalPaiementTab(pages[TabJournalPaiements]);
    buildJournalSituationTab(pages[TabJournalSituation]);
    decompte_ = new DecompteTab(data_, tabs_);
    tabs_->addTab(decompte_, QStringLiteral("RETENUE ET DÉCOMPTE"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs_, 1);
    EnterAsTab::install(this);

    // The signals are connected after the pages are added. Adding the first page to an empty
    // QTabWidget already emits currentChanged, and that handler uses reads_, which is created
    // further down.
    connect(projet_, &LookupCombo::keyChanged, this, [this] { projetChanged(); });
    connect(contrat_, &LookupCombo::keyChanged, this, [this] { contratChanged(); });
    connect(situations_, &DataGrid::currentRowChanged, this, [this](int) { situationChanged(); });
    connect(lignes_, &DataGrid::cellEdited, this,
            [this](int row, const QString&, const QVariant& v) { setLineQuantity(row, v); });
    // The journals run over every contract of the site: each is read when its
    // tab is entered, and a change seen meanwhile is read then (entering the
    // payment journal always reads it).
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { reads_->entered(); });
    // The query uses only the connection it is handed and captures nothing of the screen; the
    // second function takes the rows over by move and shows them. The fallback is the ordinary
    // read, which goes through guarded() and so reports a database error to the user.
    journalPaiementsLive_ = new LiveRead(
        [](const QSqlDatabase& db) { return situation::journalPaiements(db); },
        [this](RowSet rows) { journalPaiements_->setRows(std::move(rows)); }, this);
    journalPaiementsLive_->setFallback([this] { readJournalPaiements(); });
    journalSituationsLive_ = new LiveRead(
        [](const QSqlDatabase& db) { return situation::situationsAll(db); },
        [this](RowSet rows) { journalSituations_->setRows(std::move(rows)); }, this);
    journalSituationsLive_->setFallback([this] { readJournalSituations(); });

    // The projects with their amounts follow every project's change and
    // every expense (TS_MOUVEMENT_FRAIS writes the project): read beside the
    // screen.
    projetsLive_ = new LiveRead([](const QSqlDatabase& db) { return situation::projets(db); },
                                [this](RowSet rows) { showProjets(std::move(rows)); }, this);
    projetsLive_->setFallback([this] { readProjets(); });

    // The parts on the statement tab are read on the spot; the journals beside
    // the screen when shown, else when entered.
    reads_ = new TabbedReads(this, 20);
    // These five parts have no shown condition and no live read of their own. PartProjets is not
    // named in listen(): the project event goes straight to projetsLive_.
    reads_->add(PartProjets, {.read = [this] { readProjets(); }});
    reads_->add(PartContrats, {.read = [this] { readContrats(); }});
    reads_->add(PartLignes, {.read = [this] { readLignes(); }});
    reads_->add(PartSituations, {.read = [this] { readSituations(); }});
    reads_->add(PartPaiements, {.read = [this] { readPaiements(); }});
    reads_->add(PartJournalPaiements,
                {.shown = [this] { return tabs_->currentIndex() == TabJournalPaiements; },
                 .read = [this] { readJournalPaiements(); },
                 .live = journalPaiementsLive_,
                 .readOnEntry = true});
    reads_->add(PartJournalSituations,
                {.shown = [this] { return tabs_->currentIndex() == TabJournalSituation; },
                 .read = [this] { readJournalSituations(); },
                 .live = journalSituationsLive_});
    // The journals have not been read at this point. The marks make the first entry of each tab
    // read it, which matters most for the statement journal, as it has no readOnEntry.
    reads_->setStale(PartJournalPaiements, true);
    reads_->setStale(PartJournalSituations, true);

    // The lists, the first project chosen, and the listeners.
    tabs_->setCurrentIndex(TabSituation);
    // This one call starts the whole chain: showProjets() finds no current project, chooses the
    // first and runs projetChanged(), which goes on to the contracts, statements and payments. It
    // therefore needs the live read, reads_ and the widgets to exist already.
    readProjets();
    listen();
}

TF_Situation_Projet::~TF_Situation_Projet() = default;

// ---------------------------------------------------------------- commands

void TF_Situation_Projet::setupCommands() {
    // Statements: numbered in their contract, each continuing the last period.
    situationCmd_ = new RecordCommands(situations_, kSituation, this);
    situationCmd_->setCaptions(QStringLiteral("Ajouter Situation"),
                               QStringLiteral("Modifier ituation"));
    situationCmd_->setEditor(
        [](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_PROJET_SITUATION(r, p); });
    // The guard prepares what the defaults below put in the new record. If the last statement is
    // number 4 and ends on 31 March, nextSituation_ becomes 5 and nextDu_ 1 April. A contract
    // without statements has last.number 0, so its first one gets number 1 and the contract's
    // start date, if there is one. Without a contract, or when the read fails, it returns false
    // and both members keep their old values.
    situationCmd_->setAddGuard([this] {
        if (currentContrat().isNull()) return false;
        return guarded([this] {
            const situation::LastSituation last =
                situation::lastSituation(data_.C1(), currentProjet(), currentContrat());
            nextSituation_ = last.number + 1;
            nextDu_ = situation::proposedStart(data_.C1(), currentProjet(), currentContrat(), last);
        });
    });
    situationCmd_->setDefaults([this](Record& r) {
        r.setValue(QStringLiteral("NUM_PROJET"), currentProjet());
        r.setValue(QStringLiteral("NUM_CONTRAT"), currentContrat());
        r.setValue(QStringLiteral("N_SITUATION"), nextSituation_);
        // With no proposed start the field stays empty for the user to fill, instead of receiving
        // an invalid date.
        if (nextDu_.isValid()) r.setValue(QStringLiteral("DU"), nextDu_);
        r.setValue(QStringLiteral("DATE_SUTUATION"),
                   data_.DATE_C()); // today, on the server's clock
        r.setValue(QStringLiteral("PENALITE"), 0.0);
        r.setValue(QStringLiteral("AUTRES_RETENUE"), 0.0);
    });
    // The two columns are the scope of the number: each contract counts its own statements, so two
    // contracts can both have a number 1.
    situationCmd_->setShownNumber(QStringLiteral("N_SITUATION"),
                                  {QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT")});
    // Empty deductions are 0, so that the net amount is never empty for them.
    situationCmd_->setBeforePost([](Record& r) {
        for (const QString& c : {QStringLiteral("PENALITE"), QStringLiteral("AUTRES_RETENUE")})
            if (r.value(c).isNull()) r.setValue(c, 0.0);
    });
    situationCmd_->setDeleteName([this] { return currentSituation().toString(); });
    situationCmd_->setReread(
        [this] {
            readSituations();
            refreshJournals(false, true);
        },
        false);

    // Lines: only the quantity is edited (in the grid); a line that bills
    // something cannot be deleted.
    ligneCmd_ = new RecordCommands(lignes_, kLigne, this);
    ligneCmd_->setDoubleClickModifies(false);
    // False keeps the line. That is the answer without a current row, after a failed read, and for
    // a positive stored quantity; an empty or zero quantity lets the deletion go on.
    ligneCmd_->setDeleteGuard([this] {
        const int row = lignes_->currentSourceRow();
        if (row < 0) return false;
        // The quantity as stored: another workstation may have billed it since.
        QVariant q;
        const bool read = guarded([&] {
            // The placeholders are filled by position from the schema's key columns, so the
            // conditions must stay in the same order as that key.
            q = scalar(data_.C1(),
                       QStringLiteral(
                           "SELECT QTE FROM PROJET_CONTRAT_SITUATION_LIG WHERE NUM_PROJET = ?"
                           " AND NUM_CONTRAT = ? AND N_SITUATION = ? AND BLOC = ? AND TRAVAUX = ?"),
                       lignes_->rows().rowValues(row, schema::table(kLigne).key));
        });
        if (!read) return false;
        if (!q.isNull() && q.toDouble() > 0) {
            Messages::warn(QStringLiteral("Cette ligne est facturée (quantité %1) : mettez sa "
                                          "quantité à 0 pour pouvoir la supprimer.")
                               .arg(Formats::display(q, ColumnKind::Double)));
            return false;
        }
        return true;
    });
    ligneCmd_->setDeleteName(
        [this] { return lignes_->currentValue(QStringLiteral("TRAVAUX")).toString(); });
    // The statement's amounts are sums over its lines, so both lists are read. The journals are
    // not asked for here; they follow the line event registered in listen().
    ligneCmd_->setReread(
        [this] {
            readLignes();
            readSituations();
        },
        false);

    // Client payments.
    paiementCmd_ = new RecordCommands(paiements_, kPaiement, this);
    paiementCmd_->setCaptions(QStringLiteral("Ajouter Paiement"),
                              QStringLiteral("Modifier Paiement"));
    paiementCmd_->setEditor([this](Record& r, QWidget* p) {
        auto* editor = new TF_Ajouter_Modifier_PROJET_PAIEMENT(r, p);
        // The panel belongs to the editor being opened. It is kept in allocation_ because the post
        // function below receives only the record and has to ask the panel for the parts.
        allocation_ = attachClientAllocation(*editor, r, editor->amountBox());
        return editor;
    });
    // The payment and what it pays of the statements, saved together.
    paiementCmd_->setPost([this](Record& r, QString* error) {
        // Without a panel the parts are nullopt, which is passed on as such, and the payment is
        // posted through the same call.
        const std::optional<allocation::Parts> parts =
            allocation_ ? allocation_->parts() : std::nullopt;
        return allocation::postClientPayment(data_.C1(), data_.currentUserName(), r, parts, error);
    });
    paiementCmd_->setAddGuard([this] {
        if (currentContrat().isNull()) return false;
        return guarded([this] {
            // Max_NUM_PROJET_CONTRAT_PAIEMENT
            nextPaiement_ = nextNumber(data_.C1(), kPaiement, QStringLiteral("NUM_PAIEMENT"),
                                       {{QStringLiteral("NUM_PROJET"), currentProjet()},
                                        {QStringLiteral("NUM_CONTRAT"), currentContrat()}});
        });
    });
    paiementCmd_->setDefaults([this](Record& r) {
        r.setValue(QStringLiteral("NUM_PROJET"), currentProjet());
        r.setValue(QStringLiteral("NUM_CONTRAT"), currentContrat());
        r.setValue(QStringLiteral("NUM_PAIEMENT"), nextPaiement_);
        r.setValue(QStringLiteral("VALIDE"), 0);
        r.setValue(QStringLiteral("MONTANT"), 0.0);
        r.setValue(QStringLiteral("DATE_PAIEMENT"), data_.DATE_C());
    });
    // The number is not shown in the editor: when another workstation took it
    // meanwhile, the payment is saved under the next one rather than lost.
    paiementCmd_->setNumberOnPost(QStringLiteral("NUM_PAIEMENT"),
                                  {QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT")});
    paiementCmd_->setDeleteName(
        [this] { return paiements_->currentValue(QStringLiteral("NUM_PAIEMENT")).toString(); });
    paiementCmd_->setReread(
        [this] {
            readPaiements();
            refreshJournals(true, false);
        },
        false);
}

void TF_Situation_Projet::listen() {
    // One save posts several events (a line, then its statement's amount):
    // each part is read once per burst.
    EventHub& ev = data_.events();
    const auto on = [this, &ev](const char* event, std::initializer_list<int> parts) {
        // The parts are copied into a vector because an initializer_list does not own its
        // elements: they are gone once the call to on() ends, while the listener runs much later.
        const std::vector<int> ids(parts);
        ev.listen(QString::fromLatin1(event), this, [this, ids] {
            for (int id : ids)
                reads_->changed({id});
        });
    };
    // The project list has its own live read, so this event bypasses reads_. showProjets() then
    // receives the new rows.
    ev.listen(QStringLiteral("EV_PROJET"), this, [this] { projetsLive_->changed(); });
    // An event names each part to read again, not just the list of its own table. A payment, for
    // example, also refreshes the statements and both journals, and a line also refreshes the
    // statements that sum it. A new list that shows such figures has to be added to the events
    // that change them.
    on("EV_PROJET_CONTRAT", {PartContrats});
    on("EV_PROJET_CONTRAT_SITUATION", {PartSituations, PartJournalSituations});
    on("EV_PROJET_CONTRAT_SITUATION_LIG",
       {PartLignes, PartSituations, PartJournalPaiements, PartJournalSituations});
    on("EV_SITUATION_EMISE", {PartLignes, PartSituations, PartJournalSituations});
    on("EV_PROJET_CONTRAT_PAIEMENT",
       {PartPaiements, PartSituations, PartJournalPaiements, PartJournalSituations});
}

void TF_Situation_Projet::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first showing sets the tab and the focus. When the dialog is hidden and shown
    // again, the user finds the tab where it was left.
    if (!shown_) {
        shown_ = true;
        tabs_->setCurrentIndex(TabSituation);
        projet_->setFocus();
    }
}

// Runs a database read and turns a DbError into a message and false; other exceptions pass
// through. Whatever the function was to assign may then be unset, so callers that go on to use it
// must test the result, as the line delete guard does.
bool TF_Situation_Projet::guarded(const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
}

// ---------------------------------------------------------------- current rows

QVariant TF_Situation_Projet::currentProjet() const {
    // The combo can keep a key whose row is gone, a state readContrats() tests for. The row
    // decides here, so that a vanished project counts as none and is not used in a query.
    return projet_->currentRow() < 0 ? QVariant() : projet_->key();
}

QVariant TF_Situation_Projet::currentContrat() const {
    return contrat_->currentRow() < 0 || currentProjet().isNull() ? QVariant() : contrat_->key();
}

QVariant TF_Situation_Projet::currentSituation() const {
    return situations_->currentValue(QStringLiteral("N_SITUATION"));
}

QLabel* TF_Situation_Projet::panelValue(const QString& column) const {
    return panelValues_.value(column);
}

QLabel* TF_Situation_Projet::panelCaption(const QString& column) const {
    return panelCaptions_.value(column);
}

// The signal is left unblocked here, so the choice takes the same way as one made by the user:
// keyChanged leads to projetChanged() and the lists below it.
void TF_Situation_Projet::chooseProjet(const QVariant& numProjet) {
    projet_->setKey(numProjet);
}

void TF_Situation_Projet::chooseContrat(const QVariant& numContrat) {
    contrat_->setKey(numContrat);
}

void TF_Situation_Projet::projetChanged() {
    readContrats();
    // The project's first contract becomes current (its number may equal the
    // previous project's, so the change is made here, not by the combo).
    const RowSet& rows = contrat_->rows();
    {
        const QSignalBlocker block(contrat_);
        // A project without contracts gets a null key, and contratChanged() then empties the
        // statements and payments of the previous project.
        contrat_->setKey(rows.isEmpty() ? QVariant()
                                        : rows.value(0, QStringLiteral("NUM_CONTRAT")));
    }
    contratChanged();
}

void TF_Situation_Projet::contratChanged() {
    updateRateCaptions();
    readSituations();
    // The contract's latest statement, the one being billed.
    const RowSet& rows = situations_->rows();
    // The search compares numbers and does not rely on the order of the rows. With numbers 1, 3, 2
    // it goes from row 0 to row 1 and stays there, as 2 is not above 3. For an empty list it
    // remains -1 and no row is set.
    int latest = -1;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (latest < 0 || rows.value(r, QStringLiteral("N_SITUATION")).toInt() >
                              rows.value(latest, QStringLiteral("N_SITUATION")).toInt())
            latest = r;
    if (latest >= 0) situations_->setCurrentSourceRow(latest);
    readPaiements();
    if (decompte_) decompte_->setContract(currentProjet(), currentContrat());
}

// Another statement needs its own lines, which is why they are read here. readSituations()
// refreshes only the panels and buttons, since the current statement may be unchanged there apart
// from its amounts.
void TF_Situation_Projet::situationChanged() {
    const QVariant n = currentSituation();
    numero_->setText(n.isNull() ? QString() : n.toString());
    readLignes();
    updatePanels();
    updateIssueButtons();
}

// ---------------------------------------------------------------- lists

void TF_Situation_Projet::readProjets() {
    guarded([this] { projetsLive_->readNow(data_.C1()); });
}

void TF_Situation_Projet::showProjets(RowSet read) {
    projet_->setRows(std::move(read), QStringLiteral("NUM_PROJET"), QStringLiteral("PROJET"));
    // A refresh that still contains the chosen project ends here, so a change made elsewhere to
    // some project does not move the user to another contract or statement.
    if (projet_->currentRow() >= 0) return;
    // No project chosen yet, or the chosen one is gone: the first one.
    const RowSet& rows = projet_->rows();
    // The signal is blocked because projetChanged() is called by hand just below; otherwise the
    // contracts and everything under them could be read twice.
    const QSignalBlocker block(projet_);
    projet_->setKey(rows.isEmpty() ? QVariant() : rows.value(0, QStringLiteral("NUM_PROJET")));
    projetChanged();
}

void TF_Situation_Projet::readContrats() {
    const QVariant p = currentProjet();
    // The key and the rates are taken before setRows() replaces the rows they come from;
    // afterwards there would be nothing to compare with.
    const QVariant before = contrat_->key();
    // Both rates are joined in one text, such as "20/10", so a single comparison notices a change
    // of either. The slash keeps 1 and 20 ("1/20") apart from 12 and 0 ("12/0").
    const QVariant rates = contrat_->value(QStringLiteral("TAXE_TVA")).toString() +
                           QLatin1Char('/') + contrat_->value(QStringLiteral("RETENUE")).toString();
    if (!guarded([&] {
            contrat_->setRows(p.isNull() ? RowSet() : situation::contrats(data_.C1(), p),
                              QStringLiteral("NUM_CONTRAT"), QStringLiteral("SS"));
        }))
        return;
    // When no contract had been chosen before, nothing is chosen here: projetChanged() does that
    // for a new project. The replacement runs contratChanged(), which sets the captions and reads
    // the statements, so the rate comparison below is skipped.
    if (contrat_->currentRow() < 0 && !contrat_->rows().isEmpty() && !before.isNull()) {
        // The current contract is gone: the first one of the project.
        const QSignalBlocker block(contrat_);
        contrat_->setKey(contrat_->rows().value(0, QStringLiteral("NUM_CONTRAT")));
        contratChanged();
        return;
    }
    // A new rate changes the captions and every amount of the contract.
    const QVariant now = contrat_->value(QStringLiteral("TAXE_TVA")).toString() + QLatin1Char('/') +
                         contrat_->value(QStringLiteral("RETENUE")).toString();
    if (now != rates) {
        updateRateCaptions();
        readSituations();
    }
}

void TF_Situation_Projet::readSituations() {
    const QVariant p = currentProjet(), c = currentContrat();
    if (!guarded([&] {
            situations_->setRows(c.isNull() ? RowSet() : situation::situations(data_.C1(), p, c));
        }))
        return;
    // The current statement may be the same one with new amounts.
    updatePanels();
    updateIssueButtons();
}

bool TF_Situation_Projet::lineBeingEdited() const {
    const QWidget* f = QApplication::focusWidget();
    const QWidget* viewport = lignes_->view()->viewport();
    // The table view opens a cell's editor as a child of its viewport. Focus on such a child means
    // that a cell is being typed in, while focus on the viewport itself is only moving about the
    // grid.
    return f && f != viewport && viewport->isAncestorOf(f);
}

void TF_Situation_Projet::readLignes() {
    // New rows would close the cell being typed in and lose what it holds:
    // the lines are read again once the user has left it.
    if (lineBeingEdited()) {
        // However many reads are asked for during typing, one timer runs at a time. It calls
        // readLignes() again after 150 ms, which waits once more if the cell is still open, and
        // finally reads the lines of whichever statement is current by then. The timer is tied to
        // the screen and does not fire after its destruction.
        if (!linesPending_) {
            linesPending_ = true;
            QTimer::singleShot(150, this, [this] {
                linesPending_ = false;
                readLignes();
            });
        }
        return;
    }
    const QVariant p = currentProjet(), c = currentContrat(), n = currentSituation();
    guarded([&] {
        lignes_->setRows(n.isNull() || c.isNull() ? RowSet()
                                                  : situation::lignes(data_.C1(), p, c, n));
    });
    updateOverContract();
}

// ---------------------------------------------------------------- over the contract

bool TF_Situation_Projet::overContract(int sourceRow) const {
    // An empty cumulative quantity is not over. An empty contract quantity counts as 0, so a
    // cumulative of 5 is over it. The slack absorbs binary rounding: 0.1 + 0.2 gives
    // 0.30000000000000004, which is not over 0.3, whereas 0.31 is.
    const QVariant cumul = lignes_->value(sourceRow, QStringLiteral("QTE_CUMULE"));
    const QVariant marche = lignes_->value(sourceRow, QStringLiteral("QTE_MARCHE"));
    // A little slack: quantities are decimals added up by the server.
    return !cumul.isNull() && cumul.toDouble() > marche.toDouble() + 1e-9;
}

int TF_Situation_Projet::linesOverContract() const {
    int n = 0;
    for (int r = 0; r < lignes_->rows().rowCount(); ++r)
        if (overContract(r)) ++n;
    return n;
}

// Exceeding the contract is a warning here, not a refusal: setLineQuantity() does not test for it.
// The count comes from the rows in the grid, so this has to run after they are replaced.
void TF_Situation_Projet::updateOverContract() {
    const int n = linesOverContract();
    const QColor red(200, 0, 0);
    lignes_->setFooterColor(QStringLiteral("Montant_CUMULE"), n > 0 ? red : QColor());
    status_->setText(n == 0 ? QString()
                     : n == 1
                         ? QStringLiteral("1 ligne dépasse la quantité du marché.")
                         : QStringLiteral("%1 lignes dépassent la quantité du marché.").arg(n));
    status_->setVisible(n > 0);
}

void TF_Situation_Projet::readPaiements() {
    const QVariant p = currentProjet(), c = currentContrat();
    guarded([&] {
        paiements_->setRows(c.isNull() ? RowSet() : situation::paiements(data_.C1(), p, c));
    });
}

void TF_Situation_Projet::refreshJournals(bool paiements, bool situations, bool now) {
    // With `now` the chosen journals are read at once. Otherwise refresh() reads a journal that is
    // on screen and leaves a hidden one to be read when its tab is entered.
    for (const auto& [asked, part] :
         {std::pair{paiements, PartJournalPaiements}, std::pair{situations, PartJournalSituations}}) {
        if (!asked) continue;
        if (now)
            reads_->readNow({part});
        else
            reads_->refresh({part});
    }
}

void TF_Situation_Projet::readJournalPaiements() {
    // The mark is cleared here and not by the callers, because this read is reached in several
    // ways: by entering the tab, by a refresh and as the live read's fallback.
    reads_->setStale(PartJournalPaiements, false);
    guarded([&] { journalPaiementsLive_->readNow(data_.C1()); });
}

void TF_Situation_Projet::readJournalSituations() {
    reads_->setStale(PartJournalSituations, false);
    guarded([&] { journalSituationsLive_->readNow(data_.C1()); });
}

// ---------------------------------------------------------------- captions and panels

void TF_Situation_Projet::updateRateCaptions() {
    const QString t = rateText(contrat_->value(QStringLiteral("TAXE_TVA")));
    const QString r = rateText(contrat_->value(QStringLiteral("RETENUE")));
    situations_->setColumnCaption(QStringLiteral("MONTANT_TVA"),
                                  QStringLiteral("Montant TVA (") + t + QStringLiteral("%)"));
    situations_->setColumnCaption(QStringLiteral("RETENUE_GARANTIE"),
                                  QStringLiteral("Ret Garantie (") + r + QStringLiteral("%)"));
    // The empty prefix is the current statement's own caption, between the previous (P_) and
    // cumulative (C_) ones. A column without a label in the map is passed over.
    for (const QString& prefix : {QStringLiteral("P_"), QString(), QStringLiteral("C_")})
        if (QLabel* l = panelCaptions_.value(prefix + QStringLiteral("MONTANT_TVA")))
            l->setText(QStringLiteral("Montant TVA (") + t + QStringLiteral("%) :"));
    if (QLabel* l = panelCaptions_.value(QStringLiteral("RETENUE_GARANTIE")))
        l->setText(QStringLiteral("Retenue Garantie (") + r + QStringLiteral("%) :"));
}

void TF_Situation_Projet::updatePanels() {
    const int row = situations_->currentSourceRow();
    // The map's keys are column names of the statement list, so a label registered under such a
    // name is filled without a change here. Without a current statement the boxes are emptied.
    for (auto it = panelValues_.begin(); it != panelValues_.end(); ++it) {
        const QVariant v = row < 0 ? QVariant() : situations_->value(row, it.key());
        const QString text = Formats::display(v, ColumnKind::Money);
        // The width is set again each time, so a box also shrinks back: a text of 200 pixels asks
        // for 214, one of 100 falls back to 140.
        it.value()->setText(text);
        // A large amount widens its box rather than being cut.
        it.value()->setMinimumWidth(
            std::max(140, it.value()->fontMetrics().horizontalAdvance(text) + 14));
    }
}

// ---------------------------------------------------------------- lines

bool TF_Situation_Projet::currentIssued() const {
    // An empty EMISE converts to 0, so a draft and the absence of a current statement both give
    // false. Callers that need to tell them apart also test currentSituation().
    return situations_->currentValue(QStringLiteral("EMISE")).toInt() == 1;
}

void TF_Situation_Projet::updateIssueButtons() {
    // This can be reached before the buttons are built. The one test stands for all three, so
    // annulerEmission_ and actualiser_ must exist whenever emettre_ does.
    if (!emettre_) return;
    const bool any = !currentSituation().isNull();
    const bool issued = currentIssued();
    emettre_->setEnabled(any && !issued && data_.taskAllowed(security::issueTask()));
    annulerEmission_->setEnabled(any && issued && data_.taskAllowed(security::cancelIssueTask()));
    // An issued statement's quantities are its record's: nothing to type.
    lignes_->setEditableColumn(any && issued ? QString() : QStringLiteral("QTE"));
    actualiser_->setEnabled(!issued);
}

bool TF_Situation_Projet::emettre() {
    // The keys are copied before the question is asked. Events can refresh the lists while the
    // message is open, and the statement issued must be the one whose number the user confirmed.
    const QVariant p = currentProjet(), c = currentContrat(), n = currentSituation();
    if (n.isNull() || !data_.taskAllowed(security::issueTask())) return false;
    if (currentIssued()) {
        Messages::info(QStringLiteral("La situation N° %1 est déjà émise.").arg(n.toString()));
        return false;
    }
    if (!Messages::ask(QStringLiteral("Émettre la situation N° %1 ?\nSes chiffres ne changeront "
                                      "plus (prix, quantités, taux).")
                           .arg(n.toString())))
        return false;
    return shownAfterIssue(situation::emettre(data_.C1(), p, c, n));
}

// Takes the reason returned by the issue or its cancellation, empty meaning done. The lists are
// read before the warning appears, so if another workstation was faster, the user already sees the
// statement's real state, buttons included, behind the message.
bool TF_Situation_Projet::shownAfterIssue(const QString& why) {
    // Issued or not, by this post or another: the lists show it as it is.
    readSituations();
    readLignes();
    refreshJournals(false, true);
    if (!why.isEmpty()) {
        Messages::warn(why);
        return false;
    }
    return true;
}

bool TF_Situation_Projet::annulerEmission() {
    const QVariant p = currentProjet(), c = currentContrat(), n = currentSituation();
    if (n.isNull() || !data_.taskAllowed(security::cancelIssueTask())) return false;
    if (!Messages::ask(QStringLiteral("Annuler l'émission de la situation N° %1 ?\nElle "
                                      "redevient un brouillon et suit de nouveau les prix, les "
                                      "quantités et les taux.")
                           .arg(n.toString())))
        return false;
    return shownAfterIssue(situation::annulerEmission(data_.C1(), p, c, n));
}

void TF_Situation_Projet::actualiser() {
    const QVariant p = currentProjet(), c = currentContrat(), n = currentSituation();
    // The button stays enabled when no statement is current, since updateIssueButtons() looks only
    // at issued ones; that case ends here.
    if (n.isNull()) return;
    guarded([&] { situation::actualiser(data_.C1(), data_.currentUserName(), p, c, n); });
    // The lines must be in the grid before focusEditableCell() looks for a cell, and the
    // statements are read as well because new lines change their sums. Both reads happen even if
    // the addition reported an error.
    readLignes();
    readSituations();
    // The quantities are typed next: into the framed cell, not the button.
    lignes_->focusEditableCell();
}

bool TF_Situation_Projet::setLineQuantity(int sourceRow, const QVariant& qte) {
    const RowSet& rows = lignes_->rows();
    if (sourceRow < 0 || sourceRow >= rows.rowCount()) return false;
    // The key is copied out now, since later reads replace the rows it comes from.
    const QVariantList key = rows.rowValues(sourceRow, schema::table(kLigne).key);
    // The quantity typed in the grid, and the amount it makes, within the
    // limits of the editors' boxes.
    const std::optional<double> q =
        qte.isNull() ? std::nullopt : std::optional<double>(qte.toDouble());
    // Both the quantity and its product with the price are tested, as an acceptable quantity can
    // still make too large an amount. A quantity of 12.5 at a price of 80 is tested as 12.5 and as
    // 1000. An empty quantity is passed as nullopt in both tests.
    const double price = rows.value(sourceRow, QStringLiteral("PRIX_SOUS_TRAITANT")).toDouble();
    for (const QString& problem :
         {NumberEdit::computedProblem(q, -NumberEdit::kNumberMax, NumberEdit::kNumberMax, -1,
                                      QStringLiteral("Quantité actuelle")),
          NumberEdit::computedProblem(q ? std::optional<double>(*q * price) : std::nullopt,
                                      -NumberEdit::kMoneyMax, NumberEdit::kMoneyMax, 2,
                                      QStringLiteral("Montant actuel"))})
        if (!problem.isEmpty()) {
            Messages::warn(problem);
            // The grid already displays the refused value; reading the lines puts the stored one
            // back.
            readLignes();
            return false;
        }
    bool saved = false;
    guarded([&] {
        // The stored row: the grid already shows the typed value.
        std::optional<Record> line = Record::load(data_.C1(), kLigne, key);
        if (!line) {
            Messages::warn(Record::failureText(Record::Failure::Deleted));
            return;
        }
        line->setValue(QStringLiteral("QTE"), qte);
        QString error;
        saved = line->post(data_.C1(), data_.currentUserName(), &error);
        if (!saved) {
            line->cancel();
            // Said once; a lost connection is said by the loss itself.
            if (line->failure() != Record::Failure::Unreachable) Messages::warn(error);
        }
    });
    // These reads serve both outcomes: after a save they bring the amounts computed from the new
    // quantity, after a failure they replace the typed value with the stored one.
    readLignes();
    readSituations();
    return saved;
}

void registerSituationScreen() {
    // The registry keeps a function, so the screen and its first reads cost nothing until it is
    // opened. Without a Data1 instance the function returns null, which whoever opens the screen
    // must expect.
    ScreenRegistry::add(QStringLiteral("B_Situation_Projet"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        return data ? new TF_Situation_Projet(*data, parent) : nullptr;
    });
}

} // namespace dalu
