/*
 * Shows a contract's amendments beside the changes of the current one, under a line giving the
 * contract's initial amount, its amendments and its updated amount. setContract keeps the two
 * contract numbers and starts the chain: readAvenants fills the first grid, readChangements fills
 * the second from the first grid's current row, and showMarche rewrites the line. A change of row
 * runs readChangements alone, while the reread hooks of both command objects go back to
 * readAvenants. The queries and the defaults of new records share projet_ and contrat_, so these
 * must be set before anything is read or added.
 */
#include "projects/AvenantPanel.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/Numbering.h"
#include "projects/AvenantEditors.h"
#include "projects/Avenants.h"
#include "ui/DataGrid.h"
#include "ui/Formats.h"
#include "ui/GridParts.h"
#include "ui/RecordCommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
// These names serve as grid keys and as fields of new records, so they must match the column names
// returned by the queries in avenant.
const QString kProjet = QStringLiteral("NUM_PROJET");
const QString kContrat = QStringLiteral("NUM_CONTRAT");
const QString kAvenant = QStringLiteral("N_AVENANT");

QString money(double v) {
    return Formats::display(v, ValueKind::Money);
}
} // namespace

// The order of construction counts: the grids get their object names first and the declare methods
// create the command objects, because bar() uses both. The label has to exist before the closing
// showMarche(), which leaves it empty as long as no contract is set.
AvenantPanel::AvenantPanel(Data1& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("AVENANTS"));
    avenants_ = new DataGrid(this);
    avenants_->setObjectName(QStringLiteral("AVENANT"));
    changements_ = new DataGrid(this);
    changements_->setObjectName(QStringLiteral("AVENANT_LIG"));
    declareAvenants();
    declareChangements();

    marche_ = new QLabel(this);
    marche_->setObjectName(QStringLiteral("MARCHE"));
    marche_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = marche_->font();
    bold.setBold(true);
    marche_->setFont(bold);

    auto* top = new QWidget(this);
    auto* tv = new QVBoxLayout(top);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    tv->addWidget(bar(avenantCmd_, QStringLiteral("AVENANTS DU CONTRAT")));
    tv->addWidget(marche_);
    tv->addWidget(avenants_, 1);
    auto* bottom = new QWidget(this);
    auto* bv = new QVBoxLayout(bottom);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(2);
    bv->addWidget(bar(changeCmd_, QStringLiteral("TRAVAUX DE L'AVENANT")));
    bv->addWidget(changements_, 1);
    // The two lists stand side by side; when the panel widens, the changes take three parts of the
    // extra width for the amendments' two.
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->addWidget(split);

    // Moving to another amendment changes neither the list nor the contract's amount, so the
    // changes alone are read again.
    connect(avenants_, &DataGrid::currentRowChanged, this, [this] { readChangements(); });
    showMarche();
}

// Builds the strip above a list: the three buttons, the title, then the search box, which the
// stretch pushes to the right. Both lists use it, and its object name derives from the grid's, for
// instance "Bar_AVENANT_LIG".
QWidget* AvenantPanel::bar(RecordCommands* cmd, const QString& title) {
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("Bar_") + cmd->grid()->objectName());
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    // Asked once, when the bar is built; the guards set in the declare methods ask again whenever
    // they are called.
    const bool allowed = data_.taskAllowed(task());
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete}) {
        QToolButton* b = cmd->makeButton(c, w);
        // Changing amendments is the task's: without it the list is read only.
        b->setEnabled(allowed);
        row->addWidget(b);
    }
    auto* caption = new QLabel(title, w);
    caption->setContentsMargins(10, 0, 0, 0);
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    row->addWidget(caption);
    row->addStretch();
    // Not tied to the task: a user who may not change amendments can still search them.
    row->addWidget(cmd->makeSearchBox(w));
    return w;
}

// Sets up the first grid and its commands: columns, key, form, guards, defaults and what to read
// after a change. It creates avenantCmd_, which bar() needs later.
void AvenantPanel::declareAvenants() {
    avenants_->setColumns({
        {.field = kAvenant,
         .caption = QStringLiteral("N°"),
         .kind = ColumnKind::Integer,
         .width = 50,
         .footer = Footer::Count},
        {.field = QStringLiteral("DATE_AVENANT"),
         .caption = QStringLiteral("DATE"),
         .kind = ColumnKind::Date},
        {.field = QStringLiteral("OBJET"), .caption = QStringLiteral("OBJET"), .width = 220},
        columns::money(QStringLiteral("MONTANT_HT"), QStringLiteral("MONTANT HT")),
        columns::money(QStringLiteral("MONTANT_TTC"), QStringLiteral("MONTANT TTC")),
        columns::hidden(QStringLiteral("NB_CHANGEMENTS"), QStringLiteral("Changements")),
        columns::hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        columns::hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    // N_AVENANT alone does not identify an amendment, since numbers are proposed within a
    // contract: two contracts can each have a number 1.
    avenants_->setKey({kProjet, kContrat, kAvenant});
    auto* cmd = avenantCmd_ = new RecordCommands(avenants_, QStringLiteral("AVENANT"), this);
    cmd->setCaptions(QStringLiteral("Ajouter Avenant"), QStringLiteral("Modifier Avenant"));
    cmd->setEditor([](Record& r, QWidget* p) { return new TF_Ajouter_Modifier_AVENANT(r, p); });
    const auto allowed = [this] { return data_.taskAllowed(task()); };
    // Adding needs a contract, because the defaults below copy its numbers into the new record.
    // Modifying and deleting need a current row instead, and a negative source row means there is
    // none.
    cmd->setAddGuard([this, allowed] { return allowed() && !contrat_.isNull(); });
    cmd->setModifyGuard(
        [this, allowed] { return allowed() && avenants_->currentSourceRow() >= 0; });
    cmd->setDeleteGuard(
        [this, allowed] { return allowed() && avenants_->currentSourceRow() >= 0; });
    // The contract's numbers are set before the try, so they are in the record even when the date
    // or the next number can't be read; the failure is then reported and the remaining defaults
    // stay unset.
    cmd->setDefaults([this](Record& r) {
        r.setValue(kProjet, projet_);
        r.setValue(kContrat, contrat_);
        try {
            r.setValue(QStringLiteral("DATE_AVENANT"), data_.DATE_C());
            r.setValue(kAvenant, nextNumber(data_.C1(), QStringLiteral("AVENANT"), kAvenant,
                                            {{kProjet, projet_}, {kContrat, contrat_}}));
        } catch (const DbError& e) {
            reportError(e.text());
        }
    });
    // Taken by another workstation while shown: refused, the next one proposed.
    cmd->setShownNumber(kAvenant, {kProjet, kContrat});
    cmd->setDeleteName([this] {
        return QStringLiteral("Avenant N° ") + avenants_->currentValue(kAvenant).toString();
    });
    // Starts again from the amendments, so that the changes and the contract's line follow an
    // amendment that was added, modified or deleted.
    cmd->setReread([this] { readAvenants(); });
}

void AvenantPanel::declareChangements() {
    changements_->setColumns({
        {.field = QStringLiteral("BLOC"),
         .caption = QStringLiteral("BLOC"),
         .width = 130,
         .footer = Footer::Count},
        {.field = QStringLiteral("TRAVAUX"), .caption = QStringLiteral("TRAVEAU"), .width = 170},
        {.field = QStringLiteral("NATURE"), .caption = QStringLiteral("NATURE"), .width = 95},
        {.field = QStringLiteral("UNITE1"), .caption = QStringLiteral("UNITÉ"), .width = 55},
        {.field = QStringLiteral("ANCIEN_QTE"),
         .caption = QStringLiteral("ANCIENNE QTE"),
         .kind = ColumnKind::Double},
        columns::money(QStringLiteral("ANCIEN_PRIX"), QStringLiteral("ANCIEN PRIX"), false),
        {.field = QStringLiteral("NOUVEAU_QTE"),
         .caption = QStringLiteral("NOUVELLE QTE"),
         .kind = ColumnKind::Double},
        columns::money(QStringLiteral("NOUVEAU_PRIX"), QStringLiteral("NOUVEAU PRIX"), false),
        columns::money(QStringLiteral("ANCIEN_MONTANT"), QStringLiteral("ANCIEN MONTANT")),
        columns::money(QStringLiteral("NOUVEAU_MONTANT"), QStringLiteral("NOUVEAU MONTANT")),
        columns::money(QStringLiteral("ECART"), QStringLiteral("ÉCART HT")),
        columns::hidden(QStringLiteral("OBSERVATION"), QStringLiteral("Observation")),
        columns::hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
        columns::hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par")),
    });
    // The same works item can stand in several blocks of one amendment, so the key goes down to
    // BLOC and TRAVAUX.
    changements_->setKey(
        {kProjet, kContrat, kAvenant, QStringLiteral("BLOC"), QStringLiteral("TRAVAUX")});
    auto* cmd = changeCmd_ = new RecordCommands(changements_, QStringLiteral("AVENANT_LIG"), this);
    cmd->setCaptions(QStringLiteral("Ajouter Travaux de l'avenant"),
                     QStringLiteral("Modifier Travaux de l'avenant"));
    cmd->setEditor([this](Record& r, QWidget* p) {
        return new TF_Ajouter_Modifier_AVENANT_LIG(r, data_.C1(), p);
    });
    const auto allowed = [this] { return data_.taskAllowed(task()); };
    // A change belongs to an amendment: without a current row in the first grid there would be no
    // N_AVENANT for the defaults below.
    cmd->setAddGuard([this, allowed] { return allowed() && avenants_->currentSourceRow() >= 0; });
    cmd->setModifyGuard(
        [this, allowed] { return allowed() && changements_->currentSourceRow() >= 0; });
    cmd->setDeleteGuard(
        [this, allowed] { return allowed() && changements_->currentSourceRow() >= 0; });
    cmd->setDefaults([this](Record& r) {
        r.setValue(kProjet, projet_);
        r.setValue(kContrat, contrat_);
        r.setValue(kAvenant, avenants_->currentValue(kAvenant));
        // 0 makes the new record a "Modification" of an existing works row; the query in
        // changements() shows "Ajout" for 1.
        r.setValue(QStringLiteral("AJOUT"), 0);
    });
    cmd->setDeleteName(
        [this] { return changements_->currentValue(QStringLiteral("TRAVAUX")).toString(); });
    // A change moves the amendment's amount and the contract's.
    cmd->setReread([this] { readAvenants(); });
}

void AvenantPanel::setContract(const QVariant& numProjet, const QVariant& numContrat) {
    projet_ = numProjet;
    contrat_ = numContrat;
    readAvenants();
}

// Reads from the top down: the amendments, then the changes of the current one, then the
// contract's line. A null contract gives an empty RowSet, without a query.
void AvenantPanel::readAvenants() {
    try {
        avenants_->setRows(contrat_.isNull() ? RowSet()
                                             : avenant::avenants(data_.C1(), projet_, contrat_));
    } catch (const DbError& e) {
        reportError(e.text());
    }
    // Called outright rather than left to the grid's signal, because the changes can differ even
    // when the current amendment is still the same one.
    readChangements();
    showMarche();
}

// Takes the amendment number from the first grid's current row; with no such row the value is null
// and the second grid is emptied.
void AvenantPanel::readChangements() {
    const QVariant n = avenants_->currentValue(kAvenant);
    try {
        changements_->setRows(n.isNull() ? RowSet()
                                         : avenant::changements(data_.C1(), projet_, contrat_, n));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

void AvenantPanel::showMarche() {
    if (contrat_.isNull()) {
        marche_->clear();
        return;
    }
    try {
        const avenant::Marche m = avenant::marche(data_.C1(), projet_, contrat_);
        // The amendments are summed from figures already rounded to two decimals, the same ones
        // marche() subtracted to find the initial amount. So the line adds up: 1000.00 + 200.00 =
        // 1200.00.
        double ht = 0, ttc = 0;
        for (const avenant::LigneMarche& a : m.avenants) {
            ht += a.ht;
            ttc += a.ttc;
        }
        // The six figures go in through a single arg() call, which fills the places together, so
        // text inserted for one can't be taken for the place of another.
        marche_->setText(QStringLiteral("Marché initial %1 + avenants %2 = Marché actualisé %3 HT"
                                        "      (TTC : %4 + %5 = %6)")
                             .arg(money(m.initialHt), money(ht), money(m.actualiseHt),
                                  money(m.initialTtc), money(ttc), money(m.actualiseTtc)));
    } catch (const DbError& e) {
        // Cleared so that the figures of the contract shown before don't stay beside another one.
        marche_->clear();
        reportError(e.text());
    }
}

} // namespace dalu
