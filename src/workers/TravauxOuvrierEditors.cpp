/*
 * Builds three record dialogs for the work done by a worker: a day's work, measured work and a
 * payment. Each constructor ties input boxes to columns of the record it is given, then registers
 * which boxes must be filled. The two work dialogs also keep a total following price, quantity and
 * extra. The measured-work dialog does more: its record stores only a works row's number, so the
 * project and block pickers are filled back from that number when a row is shown, and picking a
 * works row brings its contract and price with it.
 */
#include "workers/TravauxOuvrierEditors.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Named.h"
#include "ui/NumberEdit.h"
#include "ui/ProjectChooser.h"
#include "workers/WorkerQueries.h"

#include <QLabel>
#include <QLineEdit>

namespace dalu {

namespace {

// Both ends of the range every date box here accepts; a date outside it cannot be entered.
const QDate kFirstDay(2000, 1, 1);
const QDate kLastDay(3000, 1, 1);

// The box made is a DateTimeEdit, handed back through its DateEdit base, so the dialogs keep a
// single pointer type for their date fields.
DateEdit* makeDateBox(const QString& name) {
    auto* d = new DateTimeEdit;
    d->setObjectName(name);
    d->setRange(kFirstDay, kLastDay);
    return d;
}

// A combo of names (workers, works items) keyed by the name itself.
LookupCombo* nameBox(const QString& name, const std::function<RowSet()>& read) {
    // The one name serves as object name, key column and shown column, so the rows that read()
    // returns must have a column called exactly that, such as OUVRIER.
    auto* c = new LookupCombo;
    c->setObjectName(name);
    // The read runs here, once, while the dialog is being built. A database error is reported and
    // the combo stays without rows, so the dialog still opens.
    try {
        c->setRows(read(), name, name);
    } catch (const DbError& e) {
        reportError(e.text());
    }
    return c;
}

} // namespace

// ---------------------------------------------------------------- day work

TF_Ajouter_Modifier_OUVRIER_JOURNEE::TF_Ajouter_Modifier_OUVRIER_JOURNEE(Record& record,
                                                                         const QSqlDatabase& db,
                                                                         QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_OUVRIER_JOURNEE"));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_OP"),
                     makeDateBox(QStringLiteral("DATE_OP")));
    worker_ =
        addField(QStringLiteral("Ouvrier :"), QStringLiteral("OUVRIER"),
                 nameBox(QStringLiteral("OUVRIER"), [db] { return workers::workerNames(db); }));
    project_ = addField(QStringLiteral("Projet : "), QStringLiteral("NUM_PROJET"),
                        projectChooser::make(db));
    works_ = addField(QStringLiteral("Travaux : "), QStringLiteral("TRAVAUX"),
                      nameBox(QStringLiteral("TRAVAUX"), [db] { return workers::worksNames(db); }));
    price_ = addField(QStringLiteral("Prix/Jour :"), QStringLiteral("PRIX"),
                      centred(new MoneyEdit, QStringLiteral("PRIX")));
    quantity_ = addField(QStringLiteral("Jours :"), QStringLiteral("QTE"),
                         centred(new NumberEdit, QStringLiteral("QTE")));
    extra_ = addField(QStringLiteral("Extra :"), QStringLiteral("EXTRA"),
                      centred(new MoneyEdit, QStringLiteral("EXTRA")));
    remark_ =
        addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    remark_->setObjectName(QStringLiteral("OBSERVATION"));

    // The total is worked out from what the boxes hold now, not from the record: 2500 a day for 3
    // days with 500 extra shows 8000. The list at the end names the boxes it depends on; a box
    // added to the formula must be added there too.
    total_ = addComputed(QStringLiteral("Total :"),
                         [this] {
                             return QVariant(workers::total(price_->variant(), quantity_->variant(),
                                                            extra_->variant()));
                         },
                         {price_, quantity_, extra_});
    total_->setObjectName(QStringLiteral("TOTAL"));
    // The casts are needed because a braced list in a range-for must hold a single type, and price
    // and extra are MoneyEdit pointers while quantity is a plain NumberEdit.
    for (NumberEdit* n :
         {static_cast<NumberEdit*>(price_), quantity_, static_cast<NumberEdit*>(extra_)})
        zeroWhenLeftEmpty(n);

    // Every test runs; the focus ends on the last field found empty.
    setCheckAllRules(true);
    // Registered from the bottom of the form to the top, so that the focus ends on the uppermost
    // empty field. With worker and works both empty, the works test comes first and the worker
    // test last, and the focus stays on the worker.
    requireFilled(works_);
    requireFilled(project_);
    requireFilled(worker_);
    requireFilled(date_);
    setFixedWidth(560);
}

// ---------------------------------------------------------------- measured work

TF_Ajouter_Modifier_OUVRIER_MITRAGE::TF_Ajouter_Modifier_OUVRIER_MITRAGE(Record& record,
                                                                         const QSqlDatabase& db,
                                                                         QWidget* parent)
    : RecordDialog(record, parent), db_(db) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_OUVRIER_MITRAGE"));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_OP"),
                     makeDateBox(QStringLiteral("DATE_OP")));
    worker_ =
        addField(QStringLiteral("Ouvrier :"), QStringLiteral("OUVRIER"),
                 nameBox(QStringLiteral("OUVRIER"), [db] { return workers::workerNames(db); }));

    // Project, block and works row: the record holds only the works row's
    // number; the project and the block are shown for the choice.
    const QString link = QStringLiteral("NUM_P_C_B_T");
    // Project and block are added as plain rows with no column of their own, because they only
    // narrow the choice of works row. They are tied to the works row's column further down, for
    // showing only.
    project_ = projectChooser::make(db);
    project_->setObjectName(QStringLiteral("PROJET"));
    addFieldRow(QStringLiteral("Projet : "), project_);
    bloc_ = new LookupCombo;
    bloc_->setObjectName(QStringLiteral("BLOC"));
    addFieldRow(QStringLiteral("Bloc : "), bloc_);
    works_ = new LookupCombo;
    works_->setObjectName(link);
    addFieldRow(QStringLiteral("Travaux : "), works_);
    contract_ = new QLabel;
    contract_->setObjectName(QStringLiteral("NUM_CONTRAT"));
    addFieldRow(QStringLiteral("Contrat : "), contract_);

    cascade(
        project_, bloc_, [db](const QVariant& p) { return workers::blocs(db, p); },
        QStringLiteral("BLOC"), QStringLiteral("BLOC"));
    // A block is looked up together with its project, so the project's key is read when the block
    // changes, not when the dialog is built. This is why the lambda holds the dialog itself.
    cascade(
        bloc_, works_,
        [this](const QVariant& b) { return workers::blockWorks(db_, project_->key(), b); }, link,
        QStringLiteral("TEXTE"));
    // Shown from the stored row, top down: its project, its block, the row.
    bind(link, project_, {}, [this](const QVariant& n) {
        // One lookup finds both project and block. The block is kept in placeBloc_ for the next
        // binding, because the block list depends on the project and must be refilled for it
        // first. When no place is found, or the read fails, both become null and the pickers show
        // nothing.
        std::optional<workers::BlockWorksPlace> place;
        try {
            place = workers::placeOf(db_, n);
        } catch (const DbError& e) {
            reportError(e.text());
        }
        placeBloc_ = place ? place->bloc : QVariant();
        project_->setKey(place ? place->numProjet : QVariant());
    });
    // Relies on the project binding above having run for the same row; moved before it, it would
    // set the block of the row shown previously.
    bind(link, bloc_, {}, [this](const QVariant&) { bloc_->setKey(placeBloc_); });
    // Comes last of the three, when the block has been set and the works list holds the rows among
    // which the stored number is to be found.
    bind(link, works_);
    connect(works_, &LookupCombo::keyChanged, this, [this] { worksChosen(); });

    price_ = addField(QStringLiteral("Prix/M²:"), QStringLiteral("PRIX"),
                      centred(new MoneyEdit, QStringLiteral("PRIX")));
    quantity_ = addField(QStringLiteral("Qte M² :"), QStringLiteral("QTE"),
                         centred(new NumberEdit, QStringLiteral("QTE")));
    extra_ = addField(QStringLiteral("Extra :"), QStringLiteral("EXTRA"),
                      centred(new MoneyEdit, QStringLiteral("EXTRA")));
    remark_ =
        addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    remark_->setObjectName(QStringLiteral("OBSERVATION"));

    // Same rule as for a day's work, with square metres in place of days: 40 m² at 300 with 1000
    // extra gives 13000.
    total_ = addComputed(QStringLiteral("Total :"),
                         [this] {
                             return QVariant(workers::total(price_->variant(), quantity_->variant(),
                                                            extra_->variant()));
                         },
                         {price_, quantity_, extra_});
    total_->setObjectName(QStringLiteral("TOTAL"));
    for (NumberEdit* n :
         {static_cast<NumberEdit*>(price_), quantity_, static_cast<NumberEdit*>(extra_)})
        zeroWhenLeftEmpty(n);

    // All tests run here too. The date is tested last, so an empty date takes the focus over any
    // other empty field.
    setCheckAllRules(true);
    requireFilled(bloc_);
    requireFilled(works_);
    requireFilled(project_);
    requireFilled(worker_);
    requireFilled(date_);
    setFixedWidth(600);
}

// Runs on each key change of the works picker, whether it comes from the user or from a stored row
// being shown. The contract label follows in both cases and goes blank when the row has no
// contract.
void TF_Ajouter_Modifier_OUVRIER_MITRAGE::worksChosen() {
    const QVariant n = works_->value(QStringLiteral("NUM_CONTRAT"));
    contract_->setText(n.isNull() ? QString() : n.toString());
    // The user's choice takes the row's labour price; a stored row keeps its own.
    if (!isLoading() && works_->currentRow() >= 0)
        price_->setVariant(works_->value(QStringLiteral("PRIX_MAIN_D_OEUVRE")));
}

// ---------------------------------------------------------------- payments

TF_Ajouter_Modifier_OUVRIER_VERSEMENT::TF_Ajouter_Modifier_OUVRIER_VERSEMENT(Record& record,
                                                                             const QSqlDatabase& db,
                                                                             QWidget* parent)
    : RecordDialog(record, parent) {
    // A payment has no computed total and its amount is not turned into 0 when left empty; the
    // amount is a required field instead.
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_OUVRIER_VERSEMENT"));
    worker_ =
        addField(QStringLiteral("Ouvrier :"), QStringLiteral("OUVRIER"),
                 nameBox(QStringLiteral("OUVRIER"), [db] { return workers::workerNames(db); }));
    project_ = addField(QStringLiteral("Projet : "), QStringLiteral("NUM_PROJET"),
                        projectChooser::make(db));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_VERSEMENT"),
                     makeDateBox(QStringLiteral("DATE_VERSEMENT")));
    amount_ = addField(QStringLiteral("Montant :"), QStringLiteral("VERSEMENT"),
                       centred(new MoneyEdit, QStringLiteral("VERSEMENT")));
    remark_ =
        addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    remark_->setObjectName(QStringLiteral("OBSERVATION"));

    setCheckAllRules(true);
    // Again from the bottom of the form to the top, so the worker, the first field, wins the focus
    // when several are empty.
    requireFilled(amount_);
    requireFilled(date_);
    requireFilled(project_);
    requireFilled(worker_);
    setFixedWidth(520);
}

} // namespace dalu
