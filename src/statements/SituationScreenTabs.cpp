// The layout of the statement workspace: the five tabs, their grids with
// their columns, bands and footers, their buttons and the three panels of
// the current statement.

#include "statements/SituationScreen.h"

#include "statements/StatementPrintouts.h"

#include "maintenance/ExportGridToExcel.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/RecordCommands.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
using columns::money;
using columns::hidden;
// Decodes the bytes as UTF-8, so accented captions such as "PENALITÉ" keep their accents; a
// Latin-1 conversion would turn each accented letter into two characters.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

// The amounts shared by the statement list and the statement journal.
QList<GridColumn> amountColumns() {
    // Built anew and returned by value on each call, so a caller may alter the columns it
    // receives. The statement journal relies on this to hide PAYE and RESTE, which it finds by
    // field name: a renamed field here has to be renamed there too.
    return {money(QStringLiteral("MONTANT_HT"), QStringLiteral("MONTANT HT")),
            money(QStringLiteral("MONTANT_TVA"), QStringLiteral("MONTANT TVA")),
            money(QStringLiteral("MONTANT_TTC"), QStringLiteral("MONTANT TTC")),
            money(QStringLiteral("PENALITE"), S("PENALITÉ")),
            money(QStringLiteral("RETENUE_GARANTIE"), QStringLiteral("RETENUE G.")),
            money(QStringLiteral("NET_A_PAYER"), QStringLiteral("NET A PAYER")),
            money(QStringLiteral("PAYE"), S("PAYÉ")),
            money(QStringLiteral("RESTE"), QStringLiteral("RESTE"))};
}

// The deductions beside the retention: the advance repaid, the others.
QList<GridColumn> deductionColumns() {
    // Kept apart from amountColumns() because the statement list alone appends them; the journal
    // shows the amounts without these two deductions.
    return {money(QStringLiteral("REMB_AVANCE"), QStringLiteral("REMB. AVANCE")),
            money(QStringLiteral("AUTRES_RETENUE"), QStringLiteral("AUTRES RETENUES"))};
}

// "Brouillon" or "Émise": an issued statement shows its record.
GridColumn etatColumn() {
    // Displays the ETAT text as it comes with the row. The colouring in markIssued() tests EMISE
    // instead, so changing the wording of the state has no effect on the colours.
    return {.field = QStringLiteral("ETAT"), .caption = S("ÉTAT"), .width = 80};
}

// Issued statements in dark blue, their state in bold blue.
void markIssued(DataGrid* grid) {
    // The field argument is ignored, so a whole row takes the colour. EMISE is not one of the
    // grid's columns: the rows read into the grid have to carry it, and a null counts as 0, which
    // leaves the row in the default colour.
    grid->setCellColor([grid](int row, const QString&) {
        return grid->value(row, QStringLiteral("EMISE")).toInt() == 1 ? QColor(0, 60, 150)
                                                                       : QColor();
    });
}

// In a dialog a push button is an auto-default one unless told otherwise, and Enter would then
// click it. Turning that off matters here because Enter is a working key in the lines grid, where
// it moves to the next quantity. The object name is how a button can be found from outside.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// A journal tab: its search box, "Imprimer" and "Transfert vers Excel" over
// the grid. Buttons are named B_Imprimer_<name> and B_Excel_<name>.
void layJournal(QWidget* page, DataGrid* grid, const QString& searchName, const QString& name,
                const QString& fileName, std::function<void()> print) {
    // The grid exists before this call and the layout made further down takes it over as a child
    // of the page. Both connections use the page as their context, so they end with it, and the
    // captured grid and file name are copies because the lambdas run long after this function has
    // returned.
    auto* bar = new QHBoxLayout;
    bar->addWidget(makeFindBox(grid, page, searchName));
    bar->addStretch(1);
    auto* printButton =
        button(QStringLiteral("Imprimer"), QStringLiteral("B_Imprimer_") + name, page);
    QObject::connect(printButton, &QPushButton::clicked, page, std::move(print));
    bar->addWidget(printButton);
    auto* excel =
        button(QStringLiteral("Transfert vers Excel"), QStringLiteral("B_Excel_") + name, page);
    // The parent window is looked up at the click, not now: while the tabs are being built the
    // grid may not yet sit in its final window.
    QObject::connect(excel, &QPushButton::clicked, page,
                     [grid, fileName] { ExportGridToExcel(grid, fileName, grid->window()); });
    bar->addWidget(excel);
    auto* v = new QVBoxLayout(page);
    // The grid gets the stretch, so the button bar keeps its natural height and the rows take the
    // rest of the page.
    v->addLayout(bar);
    v->addWidget(grid, 1);
}

} // namespace

// The grid and situationCmd_ must exist before this runs, since the bar is created from the
// commands. It is also here that emettre_ and annulerEmission_ get their value; until then both
// are null.
void TF_Situation_Projet::buildSituationTab(QWidget* page) {
    situations_->setObjectName(QStringLiteral("G_PROJET_CONTRAT_SITUATION"));
    // The field names are those of the rows read from the database and serve as lookup keys.
    // DATE_SUTUATION is spelled the same way in the journal and in the printouts, so the spelling
    // has to change everywhere or nowhere.
    QList<GridColumn> cols{
        {.field = QStringLiteral("N_SITUATION"),
         .caption = S("N°"),
         .kind = ColumnKind::Integer,
         .width = 60,
         .footer = Footer::Count},
        {.field = QStringLiteral("DATE_SUTUATION"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("DU"), .caption = QStringLiteral("DU"), .kind = ColumnKind::Date},
        {.field = QStringLiteral("AU"), .caption = QStringLiteral("AU"), .kind = ColumnKind::Date},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 220},
    };
    // The order of these appends is the order on screen: the amounts, the two deductions, then the
    // state with its issue date and the hidden user columns.
    cols << amountColumns() << deductionColumns();
    cols << etatColumn()
         << GridColumn{.field = QStringLiteral("DATE_EMISSION"),
                       .caption = S("ÉMISE LE"),
                       .kind = ColumnKind::Date};
    cols << hidden(QStringLiteral("CREE_PAR"), S("Crée Par"))
         << hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par"));
    situations_->setColumns(cols);
    // A statement's number is completed by its project and contract to identify the row.
    // NUM_PROJET and NUM_CONTRAT are not shown as columns, so the rows have to contain them all
    // the same for the key to work.
    situations_->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                         QStringLiteral("N_SITUATION")});

    markIssued(situations_);
    // The bar comes with the record commands' own buttons; the two issue buttons are appended to
    // its layout and so stand after them.
    auto* bar = situationCmd_->createBar(page);
    emettre_ = button(S("Émettre la situation"), QStringLiteral("B_Emettre_Situation"), page);
    annulerEmission_ =
        button(S("Annuler l'émission"), QStringLiteral("B_Annuler_Emission"), page);
    // The result is dropped on purpose: emettre() returns false when it was refused and has
    // already told the user why. The same holds for the cancellation below.
    connect(emettre_, &QPushButton::clicked, this, [this] { emettre(); });
    connect(annulerEmission_, &QPushButton::clicked, this, [this] { annulerEmission(); });
    bar->layout()->addWidget(emettre_);
    bar->layout()->addWidget(annulerEmission_);
    auto* v = new QVBoxLayout(page);
    v->addWidget(bar);
    v->addWidget(situations_, 1);
}

// Needs lignes_ and ligneCmd_ to exist, and fills numero_, actualiser_, status_ and the two panel
// hashes. Code that updates the panels can therefore find its labels only once this has run.
void TF_Situation_Projet::buildDetailTab(QWidget* page) {
    lignes_->setObjectName(QStringLiteral("G_PROJET_CONTRAT_SITUATION_LIG"));
    // The four quantity columns share the caption "Qte"; the band above tells the reader which one
    // it is, and the field name tells the code.
    const auto qty = [](const QString& field) {
        return GridColumn{.field = field,
                          .caption = QStringLiteral("Qte"),
                          .kind = ColumnKind::Double,
                          .width = 80};
    };
    // Bands group the same pair, quantity and amount, for the contract, the cumulative, the
    // previous and the current figures. The two user columns sit in a band created invisible,
    // which hides them together.
    lignes_->setBands({
        {S("BLOC"),
         {{.field = QStringLiteral("BLOC"),
           .caption = QStringLiteral("BLOC"),
           .width = 140,
           .footer = Footer::Count},
          {.field = QStringLiteral("TYPE1"), .caption = QStringLiteral("TYPE"), .width = 90}}},
        {QStringLiteral("TRAVEAU"),
         {{.field = QStringLiteral("TRAVAUX"),
           .caption = QStringLiteral("TRAVEAU"),
           .width = 260}}},
        {S("MARCHÉ"),
         {{.field = QStringLiteral("PRIX_SOUS_TRAITANT"),
           .caption = QStringLiteral("Prix (HT)"),
           .kind = ColumnKind::Money},
          qty(QStringLiteral("QTE_MARCHE")),
          money(QStringLiteral("Montant_MARCHE"), QStringLiteral("Montant"))}},
        {QStringLiteral("CUMULE"),
         {qty(QStringLiteral("QTE_CUMULE")),
          money(QStringLiteral("Montant_CUMULE"), QStringLiteral("Montant"))}},
        {S("PRÉCÉDENT"),
         {qty(QStringLiteral("QTE_PRECEDENT")),
          money(QStringLiteral("Montant_PRECEDENT"), QStringLiteral("Montant"))}},
        {QStringLiteral("ACTUELLE"),
         {qty(QStringLiteral("QTE")),
          money(QStringLiteral("Montant_ACTUELLE"), QStringLiteral("Montant"))}},
        {.caption = QStringLiteral("USER"),
         .columns = {{.field = QStringLiteral("CREE_PAR"), .caption = S("Crée Par")},
                     {.field = QStringLiteral("MODIFIER_PAR"),
                      .caption = QStringLiteral("Modifier Par")}},
         .visible = false},
    });
    // Within one statement a line is identified by its block and its work, hence five fields where
    // the statement list needs three.
    lignes_->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                     QStringLiteral("N_SITUATION"), QStringLiteral("BLOC"),
                     QStringLiteral("TRAVAUX")});
    // QTE is the one column open to typing; the other quantities and amounts are shown as read.
    // With Enter moving down, a whole column of quantities can be entered without the mouse.
    lignes_->setEditableColumn(QStringLiteral("QTE"));
    lignes_->setEnterMovesDown(true);
    // A cumulative quantity over the contract's may be billed, but shows.
    lignes_->setCellColor([this](int row, const QString& field) {
        // The field is tested first, so overContract() runs just for cells of these three columns.
        // The printed statement marks the same fields in the same red, so both places have to
        // change together.
        const bool marked = field == QLatin1String("QTE_CUMULE") || field == QLatin1String("QTE") ||
                            field == QLatin1String("Montant_CUMULE");
        return marked && overContract(row) ? QColor(200, 0, 0) : QColor();
    });

    // Shows the number of the statement the lines belong to. It is read-only because the statement
    // is chosen in the statement list, not by typing here.
    numero_ = new QLineEdit(page);
    numero_->setObjectName(QStringLiteral("N_SITUATION"));
    numero_->setReadOnly(true);
    numero_->setAlignment(Qt::AlignCenter);
    numero_->setFixedWidth(70);
    actualiser_ = button(QStringLiteral("Actualiser"), QStringLiteral("B_Actualiser"), page);
    connect(actualiser_, &QPushButton::clicked, this, [this] { actualiser(); });
    auto* print = button(QStringLiteral("Imprimer"), QStringLiteral("B_Imprimer_SITUATION"), page);
    auto* printBloc =
        button(QStringLiteral("Imprimer Bloc"), QStringLiteral("B_Imprimer_SITUATION_BLOC"), page);
    // Everything is fetched at the click, so the printout follows the statement then current. The
    // row passed is the source row, since rows() is the underlying set and a position on screen
    // may differ once the grid is sorted or filtered. Without a current statement the print
    // function returns without printing.
    connect(print, &QPushButton::clicked, this, [this] {
        report::printSituation(data_, currentProjet(), currentContrat(), situations_->rows(),
                               situations_->currentSourceRow(), lignes_->rows(), this);
    });
    connect(printBloc, &QPushButton::clicked, this, [this] {
        report::printSituationBloc(data_, currentProjet(), currentContrat(), situations_->rows(),
                                   situations_->currentSourceRow(), lignes_->rows(), this);
    });

    // Unlike the statement and payment tabs, this one lays its own bar and takes just the delete
    // button and the search box from the record commands.
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(S("Situation N° :"), page));
    bar->addWidget(numero_);
    bar->addWidget(actualiser_);
    bar->addWidget(ligneCmd_->makeButton(RecordCommands::Command::Delete, page));
    bar->addStretch(1);
    bar->addWidget(ligneCmd_->makeSearchBox(page));
    bar->addWidget(print);
    bar->addWidget(printBloc);

    // The three panels of the current statement.
    auto* panels = new QHBoxLayout;
    // Builds one panel and registers its labels. The captures are by reference, which holds
    // because the lambda is called three times below and never stored. `full` adds the deductions
    // and the net amount, which the previous and cumulative panels leave out.
    const auto panel = [&](const QString& title, const QString& prefix, bool full) {
        auto* box = new QGroupBox(title, page);
        // Gives the object names PANEL_P_, PANEL_ACTUELLE and PANEL_C_; the current statement's
        // prefix is empty, so it gets a word of its own.
        box->setObjectName(QStringLiteral("PANEL_") +
                           (prefix.isEmpty() ? QStringLiteral("ACTUELLE") : prefix));
        auto* grid = new QGridLayout(box);
        QList<QPair<QString, QString>> rows{
            {QStringLiteral("MONTANT_HT"), QStringLiteral("Montant HT :")},
            {QStringLiteral("MONTANT_TVA"), QStringLiteral("Montant TVA :")},
            {QStringLiteral("MONTANT_TTC"), QStringLiteral("Montant TTC :")}};
        // The rows added here start at index 3, after the three amounts common to the panels; the
        // name chosen in the loop below depends on that position.
        if (full)
            rows << QPair{QStringLiteral("PENALITE"), S("Penalité :")}
                 << QPair{QStringLiteral("RETENUE_GARANTIE"), QStringLiteral("Retenue Garantie :")}
                 << QPair{QStringLiteral("REMB_AVANCE"), QStringLiteral("Remboursement avance :")}
                 << QPair{QStringLiteral("AUTRES_RETENUE"), QStringLiteral("Autres retenues :")}
                 << QPair{QStringLiteral("NET_A_PAYER"), S("Net à Payer :")};
        for (int i = 0; i < rows.size(); ++i) {
            // The three common amounts take the panel's prefix: row 0 gives P_MONTANT_HT,
            // MONTANT_HT or C_MONTANT_HT. From the fourth row on the plain field name is used, as
            // these figures exist for the current statement's panel alone.
            const QString column = full && i > 2 ? rows[i].first : prefix + rows[i].first;
            auto* caption = new QLabel(rows[i].second, box);
            auto* value = new QLabel(box);
            value->setObjectName(column);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumWidth(140);
            value->setFrameShape(QFrame::StyledPanel);
            grid->addWidget(caption, i, 0);
            grid->addWidget(value, i, 1);
            // The keys must differ between panels, because inserting an existing key in a QHash
            // replaces its label. The prefixes see to that: 3 + 8 + 3 rows give 14 distinct keys.
            // The hashes hold plain pointers; the group box owns the labels.
            panelValues_.insert(column, value);
            panelCaptions_.insert(column, caption);
        }
        panels->addWidget(box);
    };
    panel(S("PRÉCÉDENT"), QStringLiteral("P_"), false);
    panel(QStringLiteral("ACTUELLE"), QString(), true);
    panel(QStringLiteral("CUMULE"), QStringLiteral("C_"), false);

    // Hidden explicitly, so it stays hidden when the page is shown and takes no room in the layout
    // until someone makes it visible.
    status_ = new QLabel(page);
    status_->setObjectName(QStringLiteral("STATUT_LIGNES"));
    status_->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); font-weight: bold;"));
    status_->setVisible(false);

    auto* v = new QVBoxLayout(page);
    v->addLayout(bar);
    v->addWidget(lignes_, 1);
    v->addWidget(status_);
    v->addLayout(panels);
}

// Needs paiements_ and paiementCmd_ to exist already; printing and exporting are added to the
// commands' own bar.
void TF_Situation_Projet::buildPaiementTab(QWidget* page) {
    paiements_->setObjectName(QStringLiteral("G_PROJET_CONTRAT_PAIEMENT"));
    // MONTANT is the payment, with AFFECTE and AVANCE beside it as separate amounts read with the
    // row; nothing is computed here.
    paiements_->setColumns({
        {.field = QStringLiteral("NUM_PAIEMENT"),
         .caption = S("N°"),
         .kind = ColumnKind::Integer,
         .width = 60,
         .footer = Footer::Count},
        {.field = QStringLiteral("DATE_PAIEMENT"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("MODE_REGLEMENT"),
         .caption = QStringLiteral("MODE REGLEMENT"),
         .width = 130},
        {.field = QStringLiteral("N_CHEQUE"), .caption = S("N° REF"), .width = 120},
        {.field = QStringLiteral("COMPTE1"), .caption = QStringLiteral("COMPTE"), .width = 160},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 220},
        money(QStringLiteral("MONTANT"), QStringLiteral("MONTANT")),
        money(QStringLiteral("AFFECTE"), S("AFFECTÉ")),
        money(QStringLiteral("AVANCE"), QStringLiteral("AVANCE")),
        {.field = QStringLiteral("VALIDE"),
         .caption = QStringLiteral("VALIDE"),
         .kind = ColumnKind::Check},
        hidden(QStringLiteral("CREE_PAR"), S("Crée Par")),
        hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    paiements_->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                        QStringLiteral("NUM_PAIEMENT")});

    auto* bar = paiementCmd_->createBar(page);
    auto* print = button(QStringLiteral("Imprimer"), QStringLiteral("B_Imprimer_PAIEMENT"), page);
    // All the rows of the list are passed, whatever the search shows at that moment. The journals
    // differ: they also pass their visible rows and print those.
    connect(print, &QPushButton::clicked, this,
            [this] { report::printPaiements(data_, currentProjet(), paiements_->rows(), this); });
    auto* excel =
        button(QStringLiteral("Transfert vers Excel"), QStringLiteral("B_Excel_PAIEMENT"), page);
    connect(excel, &QPushButton::clicked, this,
            [this] { ExportGridToExcel(paiements_, QStringLiteral("PROJET_PAIEMENT"), this); });
    bar->layout()->addWidget(print);
    bar->layout()->addWidget(excel);
    auto* v = new QVBoxLayout(page);
    v->addWidget(bar);
    v->addWidget(paiements_, 1);
}

// The rows come from several projects and contracts, so the company, the project and the contract
// number are columns here, unlike in the contract's own payment tab.
void TF_Situation_Projet::buildJournalPaiementTab(QWidget* page) {
    journalPaiements_->setObjectName(QStringLiteral("G_JOURNAL_PAIEMENT"));
    journalPaiements_->setColumns({
        {.field = QStringLiteral("ENTREPRISE"),
         .caption = QStringLiteral("ENTREPRISE"),
         .width = 200,
         .footer = Footer::Count},
        {.field = QStringLiteral("PROJET"), .caption = QStringLiteral("PROJET"), .width = 200},
        {.field = QStringLiteral("DATE_PAIEMENT"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("NUM_CONTRAT"),
         .caption = QStringLiteral("CONTRAT"),
         .kind = ColumnKind::Integer},
        {.field = QStringLiteral("NUM_PAIEMENT"),
         .caption = S("N°"),
         .kind = ColumnKind::Integer,
         .width = 60},
        {.field = QStringLiteral("MODE_REGLEMENT"),
         .caption = QStringLiteral("MODE REG."),
         .width = 120},
        {.field = QStringLiteral("N_CHEQUE"), .caption = S("N° REF"), .width = 120},
        {.field = QStringLiteral("COMPTE1"), .caption = QStringLiteral("COMPTE"), .width = 150},
        money(QStringLiteral("MONTANT"), QStringLiteral("MONTANT")),
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 200},
        {.field = QStringLiteral("VALIDE"),
         .caption = QStringLiteral("VALIDE"),
         .kind = ColumnKind::Check},
    });
    // A payment number may occur again under another contract, so the key takes the project and
    // the contract with it. NUM_PROJET is not displayed but has to be in the rows.
    journalPaiements_->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                               QStringLiteral("NUM_PAIEMENT")});

    // The name gives B_Imprimer_JOURNAL_PAIEMENT and B_Excel_JOURNAL_PAIEMENT. The lambda reads
    // the grid when clicked, and visibleRows() selects among rows(), so a search in progress
    // limits what is printed.
    layJournal(page, journalPaiements_, QStringLiteral("Recherche_JOURNAL_PAIEMENT"),
               QStringLiteral("JOURNAL_PAIEMENT"), QStringLiteral("JOURNAL_PAIEMENT"),
               [this] { report::printJournalPaiement(data_, journalPaiements_->rows(),
                                                    journalPaiements_->visibleRows(), this); });
}

// Same layout as the statement list with the project in front, as the journal covers many
// projects. It has neither the deduction columns nor the issue date, and no issue buttons.
void TF_Situation_Projet::buildJournalSituationTab(QWidget* page) {
    journalSituations_->setObjectName(QStringLiteral("G_PROJET_SITUATION_ALL"));
    QList<GridColumn> cols{
        {.field = QStringLiteral("PROJET"),
         .caption = QStringLiteral("PROJET"),
         .width = 200,
         .footer = Footer::Count},
        {.field = QStringLiteral("N_SITUATION"),
         .caption = S("N°"),
         .kind = ColumnKind::Integer,
         .width = 60},
        {.field = QStringLiteral("DATE_SUTUATION"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("DU"), .caption = QStringLiteral("DU"), .kind = ColumnKind::Date},
        {.field = QStringLiteral("AU"), .caption = QStringLiteral("AU"), .kind = ColumnKind::Date},
        {.field = QStringLiteral("OBSERVATION"),
         .caption = QStringLiteral("OBSERVATION"),
         .width = 200},
    };
    // Paid and remaining are the statements list's; here they wait in the
    // column chooser, so that the journal's figures fit the screen.
    for (GridColumn c : amountColumns()) {
        // `c` is a copy, so hiding it here leaves the statement list's columns as they are.
        if (c.field == QLatin1String("PAYE") || c.field == QLatin1String("RESTE")) c.visible = false;
        cols << c;
    }
    cols << etatColumn();
    journalSituations_->setColumns(cols);
    // The journal's rows need the EMISE field as well, or no statement would be coloured as
    // issued.
    markIssued(journalSituations_);
    journalSituations_->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                                QStringLiteral("N_SITUATION")});

    // The button names end in JOURNAL_SITUATION while the exported file is named
    // PROJET_SITUATION_ALL, so the two arguments are not interchangeable.
    layJournal(page, journalSituations_, QStringLiteral("Recherche_PROJET_SITUATION_ALL"),
               QStringLiteral("JOURNAL_SITUATION"), QStringLiteral("PROJET_SITUATION_ALL"),
               [this] { report::printJournalSituation(data_, journalSituations_->rows(),
                                                     journalSituations_->visibleRows(), this); });
}

} // namespace dalu
