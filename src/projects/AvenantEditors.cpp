/*
 * Builds the two dialogs that edit a contract's amendments: one for the amendment itself, the
 * other for a single change to the contract's works. The second reads the works rows and the
 * catalog once, in its constructor, and then works from those copies. Nature and block decide
 * which works are offered, and the chosen works decide which figures are shown as in force. The
 * list is rebuilt after the record has loaded and again when the user changes nature or block.
 */
#include "projects/AvenantEditors.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "projects/Avenants.h"
#include "projects/ProjetQueries.h"
#include "ui/DateEdit.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/NumberEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace dalu {

namespace {
// Runs a database read; on a DbError it reports the text and returns an empty result of the same
// type, so the dialog still opens, with nothing to choose from. Other exceptions pass through.
template <class F> auto readList(F read) -> decltype(read()) {
    try {
        return read();
    } catch (const DbError& e) {
        reportError(e.text());
        return {};
    }
}
} // namespace

// ---------------------------------------------------------------- amendment

TF_Ajouter_Modifier_AVENANT::TF_Ajouter_Modifier_AVENANT(Record& record, QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_AVENANT"));
    setWindowTitle(QStringLiteral("Avenant"));
    number_ = new NumberEdit;
    number_->setObjectName(QStringLiteral("N_AVENANT"));
    number_->setDecimals(0);
    number_->setLimits(1, 1000000);
    number_->setAlignment(Qt::AlignCenter);
    addField(QStringLiteral("Avenant N° :"), QStringLiteral("N_AVENANT"), number_);
    // Its changes refer to it by its number.
    if (!record.isInsert())
        setFieldReadOnly(number_, true, QStringLiteral("Le numéro d'un avenant ne change pas."));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_AVENANT"), new DateEdit);
    date_->setObjectName(QStringLiteral("DATE_AVENANT"));
    objet_ = addField(QStringLiteral("Objet :"), QStringLiteral("OBJET"), new QLineEdit);
    objet_->setObjectName(QStringLiteral("OBJET"));
    setFixedWidth(520);
    requireFilled(number_);
    requireFilledSaid(date_);
    requireFilledSaid(objet_);
}

// ---------------------------------------------------------------- change

TF_Ajouter_Modifier_AVENANT_LIG::TF_Ajouter_Modifier_AVENANT_LIG(Record& record,
                                                                 const QSqlDatabase& db,
                                                                 QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_AVENANT_LIG"));
    setWindowTitle(QStringLiteral("Changement de l'avenant"));
    // The record must already carry its project and contract numbers, even when it is new: the
    // works and blocks below are read for them.
    const QVariant projet = record.value(QStringLiteral("NUM_PROJET"));
    const QVariant contrat = record.value(QStringLiteral("NUM_CONTRAT"));
    works_ = readList([&] { return avenant::travauxDuContrat(db, projet, contrat); });
    catalog_ = readList([&] { return projet::worksCatalog(db); });

    nature_ = new QComboBox;
    nature_->setObjectName(QStringLiteral("AJOUT"));
    // The order matters: adding() tests for index 1, and the binding below stores 1 for that index
    // and 0 for the other. On loading, a value other than 1, null included, selects the
    // modification.
    nature_->addItems({modification(), ajout()});
    addFieldRow(QStringLiteral("Nature :"), nature_);
    bind(
        QStringLiteral("AJOUT"), nature_, [this]() -> QVariant { return adding() ? 1 : 0; },
        [this](const QVariant& v) { nature_->setCurrentIndex(v.toInt() == 1 ? 1 : 0); });

    bloc_ = new LookupCombo;
    bloc_->setObjectName(QStringLiteral("BLOC"));
    bloc_->setItems(readList([&] { return avenant::blocsDuContrat(db, projet, contrat); }));
    addField(QStringLiteral("Bloc :"), QStringLiteral("BLOC"), bloc_);
    travaux_ = new LookupCombo;
    travaux_->setObjectName(QStringLiteral("TRAVAUX"));
    addField(QStringLiteral("Traveau :"), QStringLiteral("TRAVAUX"), travaux_);
    current_ = new QLabel;
    current_->setObjectName(QStringLiteral("ACTUEL"));
    addFieldRow(QStringLiteral("En vigueur :"), current_);

    // Quantity and price share the same kind of box: zero is accepted, so a change can bring a
    // quantity down to nothing, but negative figures are not.
    const auto money = [](const QString& name) {
        auto* e = new MoneyEdit;
        e->setObjectName(name);
        e->setAlignment(Qt::AlignCenter);
        e->setLimits(0, NumberEdit::kMoneyMax);
        return e;
    };
    quantity_ = addField(QStringLiteral("Nouvelle quantité :"), QStringLiteral("NOUVEAU_QTE"),
                         money(QStringLiteral("NOUVEAU_QTE")));
    price_ = addField(QStringLiteral("Nouveau prix (HT) :"), QStringLiteral("NOUVEAU_PRIX"),
                      money(QStringLiteral("NOUVEAU_PRIX")));
    addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"), new QLineEdit);
    setFixedWidth(560);

    // The works a change is about are its key: chosen when it is made.
    if (!record.isInsert()) {
        nature_->setEnabled(false);
        bloc_->setEnabled(false);
        travaux_->setEnabled(false);
    }
    // While the record loads, its fields are filled one by one. Rebuilding the list from a
    // half-loaded record could clear the works key, so that is left to showEvent().
    connect(nature_, &QComboBox::currentIndexChanged, this, [this] {
        if (!isLoading()) offerWorks();
    });
    connect(bloc_, &LookupCombo::keyChanged, this, [this] {
        if (!isLoading()) offerWorks();
    });
    // This needs no loading test: showCurrent() only refreshes the label during loading and makes
    // its own test before filling in figures.
    connect(travaux_, &LookupCombo::keyChanged, this, [this] { showCurrent(); });

    requireFilledSaid(bloc_);
    requireFilledSaid(travaux_);
    requireFilledSaid(quantity_);
    requireFilledSaid(price_);
}

void TF_Ajouter_Modifier_AVENANT_LIG::showEvent(QShowEvent* e) {
    RecordDialog::showEvent(e); // loads the record
    // Must follow the base call, since it reads the block and works keys that the loading has just
    // set.
    offerWorks();
}

bool TF_Ajouter_Modifier_AVENANT_LIG::adding() const {
    return nature_->currentIndex() == 1;
}

// A change is offered the block's works rows; an addition, the catalog's
// items the block does not have yet.
void TF_Ajouter_Modifier_AVENANT_LIG::offerWorks() {
    const QString bloc = bloc_->key().toString();
    // Read before setItems() replaces the list, so that the choice can be put back afterwards.
    const QVariant kept = travaux_->key();
    QStringList names;
    QStringList inBlock;
    for (int r = 0; r < works_.rowCount(); ++r)
        if (works_.value(r, QStringLiteral("BLOC")).toString() == bloc)
            inBlock << works_.value(r, QStringLiteral("TRAVAUX")).toString();
    // An existing change offers only its own works, so its key stays selectable even when the
    // contract's rows or the catalog do not contain it.
    if (record() && !record()->isInsert()) {
        names = QStringList{kept.toString()};
    } else if (adding()) {
        // With A, B and C in the catalog and B already in the block, an addition offers A and C,
        // while a modification offers B.
        for (int r = 0; r < catalog_.rowCount(); ++r) {
            const QString t = catalog_.value(r, QStringLiteral("TRAVAUX")).toString();
            if (!inBlock.contains(t)) names << t;
        }
    } else {
        names = inBlock;
    }
    travaux_->setItems(names);
    // The earlier choice survives if the new list still has it; otherwise the box is emptied, so
    // that works from another block or nature cannot stay selected.
    travaux_->setKey(names.contains(kept.toString()) ? kept : QVariant());
    // Called directly because the key may be unchanged while the nature is not, and the label
    // depends on both.
    showCurrent();
}

void TF_Ajouter_Modifier_AVENANT_LIG::showCurrent() {
    // Block and works together identify the row, as the same works can appear in several blocks.
    const int r = works_.findRow({QStringLiteral("BLOC"), QStringLiteral("TRAVAUX")},
                                 {bloc_->key(), travaux_->key()});
    // An addition has no figures in force, so the label says so and the quantity and price are
    // left for the user to enter.
    if (r < 0 || adding()) {
        current_->setText(adding() ? QStringLiteral("(travaux ajoutés par l'avenant)") : QString());
        return;
    }
    const QVariant q = works_.value(r, QStringLiteral("QTE"));
    const QVariant p = works_.value(r, QStringLiteral("PRIX_SOUS_TRAITANT"));
    current_->setText(
        QStringLiteral("Quantité %1   Prix %2")
            .arg(Formats::display(q, ValueKind::Money), Formats::display(p, ValueKind::Money)));
    // A new change starts from the figures in force.
    if (!isLoading() && record() && record()->isInsert()) {
        // Only blank boxes are filled, so a figure already entered is kept. A null in the row
        // counts as zero: a quantity of 12 with no price gives 12 and 0.
        if (isBlank(quantity_)) quantity_->setValue(q.isNull() ? 0.0 : q.toDouble());
        if (isBlank(price_)) price_->setValue(p.isNull() ? 0.0 : p.toDouble());
    }
}

} // namespace dalu
