/*
 * Shows worker work in six tabs: two work logs, payments, balances, the statement of one worker
 * and project, and balances over a period. Every tab has a grid and a live reader: reader()
 * prepares the query from the tab's period or chosen pair, and shown() puts the rows in the grid
 * and clears the tab's stale mark. Saves made here and events from other workstations go through
 * refresh(), which also covers the balance tabs, since they add up the logs and payments. The
 * current balance row, the pair chooser and a double-clicked row all set the same worker and
 * project pair, which the statement reads. The choosing_ flag keeps these from setting each other
 * off in a loop.
 */
#include "workers/TravauxOuvrierScreen.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/LiveRead.h"
#include "data/TabbedReads.h"
#include "data/Record.h"
#include "maintenance/ExportGridToExcel.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "shell/ScreenRegistry.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/EnterAsTab.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/PeriodBox.h"
#include "ui/RecordCommands.h"
#include "workers/TravauxOuvrierEditors.h"
#include "workers/WorkerPrintouts.h"
#include "workers/WorkerQueries.h"

#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace dalu {

namespace {
// The first three are both table names and the stems of the event names; the last two are the
// columns that together identify a balance row.
const QString kMitrage = QStringLiteral("OUVRIER_MITRAGE");
const QString kJournee = QStringLiteral("OUVRIER_JOURNEE");
const QString kVersement = QStringLiteral("OUVRIER_VERSEMENT");
const QString kOuvrier = QStringLiteral("OUVRIER");
const QString kProjet = QStringLiteral("NUM_PROJET");

// Words a period for the printouts according to which ends are set. With no end set the text is
// empty, and subtitle() then adds nothing for the period.
QString periodText(const Period& p) {
    const auto d = [](const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); };
    if (p.du.isValid() && p.au.isValid())
        return QStringLiteral("Du %1 au %2").arg(d(p.du), d(p.au));
    if (p.du.isValid()) return QStringLiteral("À partir du %1").arg(d(p.du));
    if (p.au.isValid()) return QStringLiteral("Jusqu'au %1").arg(d(p.au));
    return {};
}
} // namespace

TF_TRAVAUX_OUVRIER::TF_TRAVAUX_OUVRIER(Data1& data, QWidget* parent)
    : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("TF_TRAVAUX_OUVRIER"));
    setWindowTitle(QStringLiteral("TRAVAUX OUVRIER"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TABS"));
    const QStringList titles{
        QStringLiteral("A LA TACHE"),           QStringLiteral("JOURNALIER"),
        QStringLiteral("VERSEMENTS"),           QStringLiteral("ETAT DE CRÉANCES"),
        QStringLiteral("SITUATION DE PROJETS"), QStringLiteral("CREANCE DATE")};
    QList<QWidget*> pages;
    for (const QString& t : titles) {
        auto* page = new QWidget(tabs_);
        tabs_->addTab(page, t);
        pages << page;
    }
    for (int t = 0; t < TabCount; ++t) {
        grids_[size_t(t)] = new DataGrid(pages[t]);
        // Copied into the lambdas by value, because they are called long after the loop variable
        // is gone.
        const Tab tab = Tab(t);
        live_[size_t(t)] = new LiveRead(LiveRead::Prepare([this, tab] { return reader(tab); }),
                                        [this, tab](RowSet rows) { shown(tab, std::move(rows)); },
                                        this);
        // The fallback is the ordinary read on the screen's own connection, which shows its errors
        // in a message.
        live_[size_t(t)]->setFallback([this, tab] { read(tab); });
    }
    // Another workstation's save: the shown list is read beside the screen
    // (the balances add up the whole site), the others when entered (every
    // save posts its event, so a list is read again only when one was seen).
    reads_ = new TabbedReads(this);
    for (int t = 0; t < TabCount; ++t) {
        const Tab tab = Tab(t);
        reads_->add(t, {.shown = [this, tab] { return tabs_->currentIndex() == tab; },
                        .read = [this, tab] { read(tab); },
                        .live = live_[size_t(t)]});
    }
    // Nothing has been read yet, so every tab starts stale and is read when first needed.
    reads_->setAllStale();
    // The grids exist by now, as the commands are built on them. The tabs are built before the
    // period boxes and the pair chooser are used below.
    declareGrids();
    setupCommands();
    buildLogTab(Mitrage, pages[Mitrage]);
    buildLogTab(Journee, pages[Journee]);
    buildVersementTab(pages[Versements]);
    buildCreanceTab(pages[Creances]);
    buildSituationTab(pages[Situation]);
    buildCreanceDateTab(pages[CreanceDate]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(tabs_);
    resize(1280, 780);
    EnterAsTab::install(this);

    // The log tabs and the period balances show the current month; the
    // payments and the statement every date until a period is chosen.
    const Period month = PeriodBox::currentMonth();
    for (Tab t : {Mitrage, Journee, CreanceDate})
        periods_[t]->setPeriod(month);
    for (Tab t : {Versements, Situation})
        periods_[t]->setPeriod({});
    // Connected only after the starting periods are set, so that setting them reads nothing. The
    // balances tab is absent from these lists because it covers all dates.
    for (Tab t : {Mitrage, Journee, Versements, Situation, CreanceDate})
        connect(periods_[t], &PeriodBox::changed, this, [this, t] { read(t); });

    connect(grids_[Creances], &DataGrid::currentRowChanged, this, [this] { balanceRowChanged(); });
    connect(grids_[Creances], &DataGrid::rowActivated, this, [this](int row) {
        if (row < 0) return;
        // The pair is set and its statement read before the tab is switched, so the statement is
        // already up to date on entry.
        chooseStatement(grids_[Creances]->value(row, kOuvrier),
                        grids_[Creances]->value(row, kProjet));
        tabs_->setCurrentIndex(Situation);
    });
    // A period row opens the statement of its worker and project over that period.
    connect(grids_[CreanceDate], &DataGrid::rowActivated, this, [this](int row) {
        if (row < 0) return;
        // The period goes first because chooseStatement() reads the statement with whatever period
        // its box holds at that moment.
        periods_[Situation]->setPeriod(periods_[CreanceDate]->period());
        chooseStatement(grids_[CreanceDate]->value(row, kOuvrier),
                        grids_[CreanceDate]->value(row, kProjet));
        tabs_->setCurrentIndex(Situation);
    });
    connect(pairChooser_, &LookupCombo::keyChanged, this, [this] {
        // Ignores changes made by the screen itself while it aligns the chooser with the grid, and
        // a chooser with no row selected.
        if (choosing_ || pairChooser_->currentRow() < 0) return;
        chooseStatement(pairChooser_->value(kOuvrier), pairChooser_->value(kProjet));
    });
    connect(tabs_, &QTabWidget::currentChanged, this, &TF_TRAVAUX_OUVRIER::tabEntered);

    tabs_->setCurrentIndex(Mitrage);
    // The two logs are read at once; the remaining tabs stay stale until they are entered or
    // something asks for them.
    read(Mitrage);
    read(Journee);
    // Last, so that events only reach a screen whose grids, readers and tabs are all in place.
    listen();
}

TF_TRAVAUX_OUVRIER::~TF_TRAVAUX_OUVRIER() = default;

void TF_TRAVAUX_OUVRIER::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first showing goes back to the first tab; when the screen is hidden and shown
    // again, the user finds the tab he left.
    if (!shown_) {
        shown_ = true;
        tabs_->setCurrentIndex(Mitrage);
    }
}

// The balance and statement tabs are read-only and give null, so a caller looping over the tabs
// must test the result.
RecordCommands* TF_TRAVAUX_OUVRIER::commands(Tab t) const {
    switch (t) {
    case Mitrage:
        return mitrageCmd_;
    case Journee:
        return journeeCmd_;
    case Versements:
        return versementCmd_;
    default:
        return nullptr;
    }
}

// Runs a read and turns a database error into a message and false. Other exceptions pass through.
bool TF_TRAVAUX_OUVRIER::guarded(const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
}

// ---------------------------------------------------------------- commands

void TF_TRAVAUX_OUVRIER::setupCommands() {
    // Puts 0 in the given columns, so a new row starts with zeros instead of nulls.
    const auto money = [](Record& r, const QStringList& cols) {
        for (const QString& c : cols)
            r.setValue(c, 0.0);
    };
    const QStringList amounts{QStringLiteral("PRIX"), QStringLiteral("QTE"),
                              QStringLiteral("EXTRA"), QStringLiteral("TOTAL")};
    // The log row's number is not shown: taken when it is saved (and taken
    // again when another workstation saved the same one meanwhile).
    const auto logCommands = [&](Tab t, const QString& table, const QString& what,
                                 RecordCommands::EditorFactory editor) {
        // The outer lambda may capture by reference since it is only called within this method.
        // The inner ones are kept by the commands, so they copy what they need.
        auto* cmd = new RecordCommands(grids_[t], table, this);
        cmd->setCaptions(QStringLiteral("Ajouter ") + what, QStringLiteral("Modifier ") + what);
        cmd->setEditor(std::move(editor));
        cmd->setDefaults([money, amounts](Record& r) {
            r.setValue(QStringLiteral("DATE_OP"), DateEdit::now());
            money(r, amounts);
        });
        cmd->setNumberOnPost(QStringLiteral("NUM_OPERATION"));
        // The row's total is applied as part of every save, so the stored value does not depend on
        // the dialog's total box.
        cmd->setBeforePost([](Record& r) { workers::applyTotal(r); });
        // With its number not on show, a log row is named to the user by its date and time.
        cmd->setDeleteName([this, t] {
            return Formats::display(grids_[t]->currentValue(QStringLiteral("DATE_OP")),
                                    ValueKind::DateTime);
        });
        cmd->setReread(
            [this, t] {
                // A log row changes the balances as well, so all three balance tabs are refreshed
                // along with the log.
                live_[t]->readBeside(data_.C1()); // the user's own save
                for (Tab b : {Creances, Situation, CreanceDate})
                    refresh(b);
            },
            false);
        return cmd;
    };
    mitrageCmd_ = logCommands(Mitrage, kMitrage, QStringLiteral("OUVRIER MITRAGE"),
                              [this](Record& r, QWidget* p) {
                                  return new TF_Ajouter_Modifier_OUVRIER_MITRAGE(r, data_.C1(), p);
                              });
    journeeCmd_ = logCommands(Journee, kJournee, QStringLiteral("OUVRIER JOURNEE"),
                              [this](Record& r, QWidget* p) {
                                  return new TF_Ajouter_Modifier_OUVRIER_JOURNEE(r, data_.C1(), p);
                              });

    versementCmd_ = new RecordCommands(grids_[Versements], kVersement, this);
    versementCmd_->setCaptions(QStringLiteral("Ajouter Ouvrier Versement"),
                               QStringLiteral("Modifier Ouvrier Versement"));
    versementCmd_->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_OUVRIER_VERSEMENT(r, data_.C1(), p);
    });
    versementCmd_->setDefaults(
        [](Record& r) { r.setValue(QStringLiteral("DATE_VERSEMENT"), DateEdit::now()); });
    versementCmd_->setNumberOnPost(QStringLiteral("NUM_VERSEMENT"));
    // A payment is never posted with a null amount or date: the amount becomes 0 and the date
    // becomes the present moment.
    versementCmd_->setBeforePost([](Record& r) {
        if (r.value(QStringLiteral("VERSEMENT")).isNull())
            r.setValue(QStringLiteral("VERSEMENT"), 0.0);
        if (r.value(QStringLiteral("DATE_VERSEMENT")).isNull())
            r.setValue(QStringLiteral("DATE_VERSEMENT"), DateEdit::now());
    });
    // A worker of spaces only counts as empty, because the name is trimmed before the test.
    versementCmd_->setKeepOnlyIf(
        [](const Record& r) { return !r.value(kOuvrier).toString().trimmed().isEmpty(); });
    versementCmd_->setDeleteName([this] {
        return grids_[Versements]->currentValue(QStringLiteral("NUM_VERSEMENT")).toString();
    });
    versementCmd_->setReread(
        [this] {
            live_[Versements]->readBeside(data_.C1()); // the user's own save
            for (Tab b : {Creances, Situation, CreanceDate})
                refresh(b);
        },
        false);
}

void TF_TRAVAUX_OUVRIER::listen() {
    EventHub& ev = data_.events();
    // Shared by the handlers below and copied into each, since they outlive this method.
    const auto balances = [this] {
        for (Tab b : {Creances, Situation, CreanceDate})
            refresh(b);
    };
    ev.listen(QStringLiteral("EV_OUVRIER_MITRAGE"), this, [this, balances] {
        refresh(Mitrage);
        balances();
    });
    ev.listen(QStringLiteral("EV_OUVRIER_JOURNEE"), this, [this, balances] {
        refresh(Journee);
        balances();
    });
    ev.listen(QStringLiteral("EV_OUVRIER_VERSEMENT"), this, [this, balances] {
        refresh(Versements);
        balances();
    });
    // Opening balances have no list on this screen; they only enter into the balance tabs.
    ev.listen(QStringLiteral("EV_OUVRIER_SOLDE_INITIAL"), this, balances);
    // Names shown in every list: a worker's telephone, a project's name, a
    // block works row's block.
    const auto all = [this] {
        for (int t = 0; t < TabCount; ++t)
            refresh(Tab(t));
    };
    ev.listen(QStringLiteral("EV_OUVRIER"), this, all);
    ev.listen(QStringLiteral("EV_PROJET"), this, all);
    ev.listen(QStringLiteral("EV_PROJET_CONTRAT_BLOC_TRAVAUX"), this, [this, balances] {
        refresh(Mitrage);
        balances();
    });
}

// ---------------------------------------------------------------- reading

void TF_TRAVAUX_OUVRIER::refresh(Tab t) {
    // Only the tab on show is read now; another tab is marked stale and read on entry, so a burst
    // of events costs little for hidden tabs.
    reads_->refresh({t});
}

bool TF_TRAVAUX_OUVRIER::isStale(Tab t) const {
    return reads_->isStale(t);
}

void TF_TRAVAUX_OUVRIER::tabEntered(int index) {
    // Qt gives -1 as the current index when there is no tab.
    if (index < 0 || index >= TabCount) return;
    // The statement needs the balances for its chooser.
    if (index == Situation && reads_->isStale(Creances)) read(Creances);
    // Must follow the read of the balances, which can change the chosen pair through shown() and
    // balanceRowChanged(); the statement is then read for the right pair.
    reads_->entered();
}

// Returns a query that holds its own copies of the period and pair. It takes nothing from the
// screen when it runs, so it can run beside it, and a later change of period does not affect a
// read already prepared.
BackgroundReads::Read TF_TRAVAUX_OUVRIER::reader(Tab t) const {
    // A tab without a period box gets an open period.
    const Period p = periods_[t] ? periods_[t]->period() : Period();
    switch (t) {
    case Mitrage:
        return [p](const QSqlDatabase& db) { return workers::mitrage(db, p); };
    case Journee:
        return [p](const QSqlDatabase& db) { return workers::journee(db, p); };
    case Versements:
        return [p](const QSqlDatabase& db) { return workers::versements(db, p); };
    case Creances:
        return [](const QSqlDatabase& db) { return workers::creances(db); };
    case Situation: {
        const QVariant w = pairWorker_, pr = pairProject_;
        // With no pair chosen the result has neither rows nor columns, which print() uses to tell
        // that there is no statement. A pair with just one part null is still queried.
        if (w.isNull() && pr.isNull()) return [](const QSqlDatabase&) { return RowSet(); };
        return [w, pr, p](const QSqlDatabase& db) { return workers::situation(db, w, pr, p); };
    }
    case CreanceDate:
        return [p](const QSqlDatabase& db) { return workers::creancesDate(db, p); };
    case TabCount:
        break;
    }
    return [](const QSqlDatabase&) { return RowSet(); };
}

void TF_TRAVAUX_OUVRIER::read(Tab t) {
    // Reads at once on the main connection. The stale mark is cleared by shown() when rows arrive,
    // not here.
    guarded([&] { live_[t]->readNow(data_.C1()); });
}

void TF_TRAVAUX_OUVRIER::shown(Tab t, RowSet rows) {
    // Rows read after another workstation's save may wait for their search
    // index (a large list being searched); the user's own reads show at once.
    if (live_[t]->isReadingNow())
        grids_[t]->setRows(std::move(rows));
    else
        grids_[t]->setRowsLater(std::move(rows));
    reads_->setStale(t, false);
    // The chooser lists the balance rows, so it is refilled first; balanceRowChanged() then looks
    // for the current pair among the new rows.
    if (t == Creances) {
        fillPairChooser();
        balanceRowChanged();
    }
}

// ---------------------------------------------------------------- the statement's pair

void TF_TRAVAUX_OUVRIER::fillPairChooser() {
    // Signals are blocked and the flag raised while the list is replaced, so refilling it is not
    // taken for a choice by the user.
    const QSignalBlocker block(pairChooser_);
    choosing_ = true;
    // The chooser is keyed by CLE, while the rest of the code finds its entries with
    // workers::pairKey(). Both must give the same key for a pair, or the chooser would show none.
    pairChooser_->setRows(grids_[Creances]->rows(), QStringLiteral("CLE"),
                          QStringLiteral("OUVRIER_PROJET"));
    choosing_ = false;
}

void TF_TRAVAUX_OUVRIER::balanceRowChanged() {
    // chooseStatement() moves the grid's current row itself and sets the pair on its own; reacting
    // here would overwrite the pair or read twice.
    if (choosing_) return;
    const DataGrid* g = grids_[Creances];
    const int row = g->currentSourceRow();
    // A pair chosen in the chooser that the grid's search hides stays chosen.
    if (row < 0 && !(pairWorker_.isNull() && pairProject_.isNull()) &&
        g->rows().findRow({kOuvrier, kProjet}, {pairWorker_, pairProject_}) >= 0)
        return;
    // With no current row the pair becomes null, which empties the statement.
    const QVariant w = row < 0 ? QVariant() : g->value(row, kOuvrier);
    const QVariant p = row < 0 ? QVariant() : g->value(row, kProjet);
    // Compared before the pair is overwritten. When the balances are re-read and the same worker
    // and project stay current, the statement is left alone unless it is stale.
    const bool same = w == pairWorker_ && p == pairProject_;
    pairWorker_ = w;
    pairProject_ = p;
    {
        const QSignalBlocker block(pairChooser_);
        choosing_ = true;
        pairChooser_->setKey(row < 0 ? QVariant() : QVariant(workers::pairKey(w, p)));
        choosing_ = false;
    }
    if (!same || reads_->isStale(Situation)) refresh(Situation);
}

void TF_TRAVAUX_OUVRIER::chooseStatement(const QVariant& worker, const QVariant& numProjet) {
    // Done before the pair is stored: reading the balances runs balanceRowChanged(), which would
    // replace the new pair with the grid's current row.
    if (reads_->isStale(Creances)) read(Creances);
    pairWorker_ = worker;
    pairProject_ = numProjet;
    choosing_ = true;
    // The grid's search may hide this row; the pair members keep the choice even then.
    grids_[Creances]->setCurrentKey({worker, numProjet});
    {
        const QSignalBlocker block(pairChooser_);
        pairChooser_->setKey(workers::pairKey(worker, numProjet));
    }
    choosing_ = false;
    // One direct read, after the flag is lowered, serves the grid and chooser changes together.
    read(Situation);
}

// ---------------------------------------------------------------- printing and export

QString TF_TRAVAUX_OUVRIER::subtitle(Tab t) const {
    if (t == Situation) {
        if (pairWorker_.isNull() && pairProject_.isNull()) return {};
        // The project's name comes from its balance row. When the pair has no such row, as after
        // its last entry was deleted, the project number is printed instead.
        const int row =
            grids_[Creances]->rows().findRow({kOuvrier, kProjet}, {pairWorker_, pairProject_});
        QString s = QStringLiteral("OUVRIER : ") + pairWorker_.toString() +
                    QStringLiteral("     PROJET : ") +
                    (row >= 0 ? grids_[Creances]->value(row, QStringLiteral("PROJET")).toString()
                              : pairProject_.toString());
        const QString p = periodText(periods_[t]->period());
        return p.isEmpty() ? s : s + QStringLiteral("     ") + p;
    }
    return periods_[t] ? periodText(periods_[t]->period()) : QString();
}

bool TF_TRAVAUX_OUVRIER::print(Tab t) {
    // A stale tab is read first, so the paper does not carry older figures than the database.
    if (reads_->isStale(t)) read(t);
    const DataGrid* g = grids_[t];
    // What the grid shows, in its order.
    const report::RowSetSource rows(g->rows(), g->visibleRows());
    const report::Identity id = report::listIdentity(data_.IDENTITE());
    const QString sub = subtitle(t);
    switch (t) {
    case Mitrage:
        return report::showReport(report::mitrageReport(id, rows, sub), this);
    case Journee:
        return report::showReport(report::journeeReport(id, rows, sub), this);
    case Versements:
        return report::showReport(report::versementsReport(id, rows, sub), this);
    case Creances:
        // No subtitle here, as the balances have neither a period nor a chosen pair.
        return report::showReport(report::creancesReport(id, rows), this);
    case Situation:
        // No columns means that no pair was chosen, so there is nothing to print.
        if (g->rows().columnCount() == 0) return false;
        return report::showReport(report::workerStatementReport(id, rows, sub), this);
    case CreanceDate:
        return report::showReport(report::creancesDateReport(id, rows, sub), this);
    case TabCount:
        break;
    }
    return false;
}

bool TF_TRAVAUX_OUVRIER::exportGrid(Tab t) {
    // The table also decides which tabs can be exported: a tab missing from it, such as the
    // payments, returns false before anything is read.
    static const QHash<int, QString> names{{Creances, QStringLiteral("CREANCE")},
                                           {Situation, QStringLiteral("SITUATION")},
                                           {CreanceDate, QStringLiteral("CREANCE_DATE")}};
    if (!names.contains(t)) return false;
    if (reads_->isStale(t)) read(t);
    // True only when the file was written; any other outcome counts as false.
    return ExportGridToExcel(grids_[t], names.value(t), this) == ExportResult::Written;
}

void registerTravauxOuvrierScreen() {
    ScreenRegistry::add(QStringLiteral("B_TRAVAUX_OUVRIER"), [](QWidget* parent) -> QDialog* {
        Data1* data = Data1::instance();
        // Without a Data1 instance no screen is made and the caller receives null.
        return data ? new TF_TRAVAUX_OUVRIER(*data, parent) : nullptr;
    });
}

} // namespace dalu
