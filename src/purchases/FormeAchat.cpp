/*
 * Edits one purchase document: its header, its lines and its totals. Leaving a header box calls
 * saveHeader(), which checks the boxes, copies them into the caller's record, posts it and shows
 * what the database then holds. Lines are edited through RecordCommands, whose guards require a
 * stored header, and reread() refreshes lines and totals after a line change or another
 * workstation's event. Three flags keep these paths apart: showing_ while code fills the boxes,
 * saving_ during a post, closed_ once the dialog is ending. The record is held by reference and
 * must outlive the dialog.
 */
#include "purchases/FormeAchat.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/Numbering.h"
#include "data/TabbedReads.h"
#include "purchases/PurchaseEditors.h"
#include "purchases/PurchaseQueries.h"
#include "treasury/Allocations.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/EnterAsTab.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/Named.h"
#include "ui/NumberEdit.h"
#include "ui/ProjectChooser.h"
#include "ui/RecordCommands.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
const QString kNum = QStringLiteral("NUM_ACHAT");

// Made without a parent: the layout it is added to gives it one. Read-only and without focus, as
// the user reads these amounts but the database computes them.
NumberEdit* shownAmount(const QString& name) {
    auto* n = named(new MoneyEdit, name);
    n->setReadOnly(true);
    n->setFocusPolicy(Qt::NoFocus);
    n->setAlignment(Qt::AlignRight);
    n->setGrouping(true);
    n->setDecimals(2);
    return n;
}

// Two nulls are the same, a null and a value are not. Values of different types match when their
// texts do, so a key held as the number 5 equals the text "5" and is not taken for a change.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() != b.isNull()) return false;
    return a.isNull() || a == b || a.toString() == b.toString();
}

// The stored amounts of the lines shown.
double linesTotal(const DataGrid* lines) {
    const RowSet& rows = lines->rows();
    const int c = rows.column(QStringLiteral("MONTANT"));
    double total = 0;
    // Without a MONTANT column the loop does not run and the total is 0.
    for (int r = 0; c >= 0 && r < rows.rowCount(); ++r)
        total += rows.value(r, c).toDouble();
    return total;
}
} // namespace

TF_Forme_Achat::TF_Forme_Achat(Data1& data, Record& header, bool insertSave, QWidget* parent)
    : QDialog(parent), data_(data), header_(header), insertSave_(insertSave) {
    // Kept before any save can change the supplier; suppliersTouched() compares it with the last
    // stored one.
    openedSupplier_ = header_.original(QStringLiteral("FOURNISSEUR")).toString();
    setObjectName(QStringLiteral("TF_Forme_Achat"));
    setWindowTitle(QStringLiteral("Bon d'Achat"));

    auto* headerBox = new QGroupBox(this);
    buildHeader(headerBox);

    // The lines and their buttons.
    lines_ = new DataGrid(this);
    // Must come before the button bar, which asks lineCmd_ for its buttons.
    setupLines();
    linePanel_ = new QWidget(this);
    linePanel_->setObjectName(QStringLiteral("P_Lignes"));
    auto* lineBar = new QHBoxLayout(linePanel_);
    lineBar->setContentsMargins(0, 0, 0, 0);
    for (auto c : {RecordCommands::Command::Add, RecordCommands::Command::Modify,
                   RecordCommands::Command::Delete})
        lineBar->addWidget(lineCmd_->makeButton(c, linePanel_));
    lineBar->addStretch(1);

    auto* totalsBox = new QGroupBox(this);
    buildTotals(totalsBox);

    auto* buttons = new QWidget(this);
    auto* bh = new QHBoxLayout(buttons);
    bh->addStretch(1);
    ok_ = named(new QPushButton(QStringLiteral("OK"), buttons), QStringLiteral("OK"));
    cancel_ = named(new QPushButton(QStringLiteral("Annuler"), buttons), QStringLiteral("Annuler"));
    for (QPushButton* b : {ok_, cancel_}) {
        b->setAutoDefault(false);
        bh->addWidget(b);
    }
    connect(ok_, &QPushButton::clicked, this, &TF_Forme_Achat::accept);
    connect(cancel_, &QPushButton::clicked, this, &TF_Forme_Achat::reject);
    // Without insertSave_ there is no OK or Annuler: each box is saved when left, and closing the
    // window goes through reject().
    buttons->setVisible(insertSave_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headerBox);
    layout->addWidget(linePanel_);
    layout->addWidget(lines_, 1);
    layout->addWidget(totalsBox);
    layout->addWidget(buttons);
    resize(820, 640);
    EnterAsTab::install(this);

    // The boxes are filled before reread(), which uses headerChanged() to tell whether the user is
    // typing: boxes still empty would pass for typed input. Both calls need the boxes and the grid
    // made above.
    showHeader();
    reread();

    // Another workstation's lines and totals; a line change brings both
    // events, read once.
    reads_ = new TabbedReads(this);
    reads_->add(0, {.read = [this] { reread(); }});
    for (const char* ev : {"EV_ACHAT_LIG", "EV_ACHAT"})
        data_.events().listen(QString::fromLatin1(ev), this, [this] { reads_->changed({0}); });
}

TF_Forme_Achat::~TF_Forme_Achat() = default;

void TF_Forme_Achat::buildHeader(QWidget* box) {
    project_ = projectChooser::make(data_.C1(), box);
    supplier_ = named(new LookupCombo(box), QStringLiteral("FOURNISSEUR"));
    auto* date = new DateTimeEdit(box);
    date->setRange(QDate(2000, 1, 1), QDate(3000, 1, 1));
    date_ = named(static_cast<DateEdit*>(date), QStringLiteral("DATE_ACHAT"));
    newSupplier_ = named(new QToolButton(box), QStringLiteral("B_Ajouter_FOURNISSEUR"));
    newSupplier_->setText(QStringLiteral("+"));
    newSupplier_->setToolTip(QStringLiteral("Modifier"));
    newSupplier_->setFocusPolicy(Qt::NoFocus);
    number_ = named(new QLabel(box), QStringLiteral("NUM_ACHAT"));
    QFont big = number_->font();
    big.setPointSize(14);
    big.setBold(true);
    number_->setFont(big);
    readChoices();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Projet : "), project_);
    auto* supplierRow = new QHBoxLayout;
    supplierRow->addWidget(supplier_, 1);
    supplierRow->addWidget(newSupplier_);
    form->addRow(QStringLiteral("Fournisseur : "), supplierRow);
    form->addRow(QStringLiteral("Date : "), date_);
    auto* h = new QHBoxLayout(box);
    h->addLayout(form, 3);
    auto* numberBox = new QVBoxLayout;
    numberBox->addWidget(new QLabel(QStringLiteral("Bon N°:"), box));
    numberBox->addWidget(number_);
    numberBox->addStretch(1);
    h->addLayout(numberBox, 1);

    // Leaving a box of the header saves it.
    connect(project_, &LookupCombo::keyChanged, this, [this] {
        if (!showing_) saveHeader();
    });
    connect(supplier_, &LookupCombo::keyChanged, this, [this] {
        if (!showing_) saveHeader();
    });
    connect(date_, &QLineEdit::editingFinished, this, [this] {
        if (!showing_) saveHeader();
    });
    connect(newSupplier_, &QToolButton::clicked, this, [this] { newSupplier(); });
}

void TF_Forme_Achat::buildTotals(QWidget* box) {
    remise_ = named(new MoneyEdit(box), QStringLiteral("REMISE"));
    remise_->setAlignment(Qt::AlignRight);
    taux_ = named(new NumberEdit(box), QStringLiteral("TAXE_TVA"));
    taux_->setAlignment(Qt::AlignRight);
    taux_->setDecimals(2);
    taux_->setLimits(-1000, 1000);
    ht_ = shownAmount(QStringLiteral("HT"));
    tva_ = shownAmount(QStringLiteral("TVA"));
    net_ = shownAmount(QStringLiteral("NET_A_PAYER"));
    reglement_ =
        named(new QPushButton(QStringLiteral("Règlement"), box), QStringLiteral("B_Reglement"));
    reglement_->setAutoDefault(false);
    remark_ = named(new QLineEdit(box), QStringLiteral("OBSERVATION"));
    remark_->setMaxLength(255);
    remark_->setFocusPolicy(Qt::ClickFocus); // skipped by Tab

    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Remise :"), box), 0, 0);
    grid->addWidget(remise_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Montant HT :"), box), 1, 0);
    grid->addWidget(ht_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("TVA :"), box), 2, 0);
    auto* tvaRow = new QHBoxLayout;
    tvaRow->addWidget(taux_, 1);
    tvaRow->addWidget(new QLabel(QStringLiteral("%"), box));
    tvaRow->addWidget(tva_, 2);
    grid->addLayout(tvaRow, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Net à payer :"), box), 3, 0);
    grid->addWidget(net_, 3, 1);
    grid->addWidget(reglement_, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Observation : "), box), 4, 0);
    grid->addWidget(remark_, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    for (NumberEdit* n : {static_cast<NumberEdit*>(remise_), taux_})
        connect(n, &QLineEdit::editingFinished, this, [this] {
            if (!showing_) saveHeader();
        });
    // On a document not yet stored, a remark alone starts no save; storeHeader() takes it along
    // with the first one.
    connect(remark_, &QLineEdit::editingFinished, this, [this] {
        if (!showing_ && isSaved()) saveHeader();
    });
    connect(reglement_, &QPushButton::clicked, this, [this] { reglement(); });
}

void TF_Forme_Achat::setupLines() {
    lines_->setObjectName(QStringLiteral("G_ACHAT_LIG"));
    lines_->setColumns({
        {.field = QStringLiteral("PRODUIT"),
         .caption = QStringLiteral("DESIGNATION"),
         .width = 300,
         .footer = Footer::Count},
        {.field = QStringLiteral("QTE"),
         .caption = QStringLiteral("QUANTITÉ"),
         .kind = ColumnKind::Double,
         .footer = Footer::Sum},
        {.field = QStringLiteral("PRIX_ACHAT"),
         .caption = QStringLiteral("PRIX"),
         .kind = ColumnKind::Money},
        {.field = QStringLiteral("MONTANT"),
         .caption = QStringLiteral("MONTANT"),
         .kind = ColumnKind::Money,
         .footer = Footer::Sum},
    });
    lines_->setKey({QStringLiteral("ID_LIG")});
    lines_->setRowIndicator(true);
    lines_->view()->horizontalHeader()->setStretchLastSection(true);

    lineCmd_ = new RecordCommands(lines_, QStringLiteral("ACHAT_LIG"), this);
    lineCmd_->setCaptions(QStringLiteral("Ajouter Produit"), QStringLiteral("Modifier Produit"));
    lineCmd_->setEditor([this](Record& r, QWidget* p) {
        auto* editor = new TF_Ajouter_Modifier_ACHAT_LIG(r, data_.C1(), p);
        // The document's totals with this line must fit their boxes too.
        editor->addRule(editor->quantityBox(), [this, editor, &r] {
            // An empty box counts as 0.
            const double line = editor->quantityBox()->value().value_or(0) *
                                editor->priceBox()->value().value_or(0);
            // Boxes refused, or a line amount out of bounds, say so themselves.
            if (!editor->quantityBox()->problem().isEmpty() ||
                !editor->priceBox()->problem().isEmpty() || line < ht_->minimum() ||
                line > ht_->maximum())
                return true;
            // A line being modified is already in the grid's total, so its stored amount is taken
            // out first. With lines of 500 in all, changing one of 100 to 3 x 50 tests 400 + 150 =
            // 550; a new line of 150 would test 650.
            const double others =
                linesTotal(lines_) -
                (r.isInsert() ? 0.0 : r.original(QStringLiteral("MONTANT")).toDouble());
            const QString problem = totalsProblem(others + line);
            if (!problem.isEmpty()) Messages::warn(problem);
            return problem.isEmpty();
        });
        return editor;
    });
    // Lines belong to a stored header, saved with what its boxes hold.
    lineCmd_->setAddGuard([this] { return saveHeader() && isSaved(); });
    lineCmd_->setModifyGuard([this] { return isSaved() && lines_->currentSourceRow() >= 0; });
    // The header is saved first if it was changed, but the result is not a condition: a header
    // that is refused does not keep a line from being deleted.
    lineCmd_->setDeleteGuard([this] {
        if (headerChanged()) saveHeader();
        return isSaved() && lines_->currentSourceRow() >= 0;
    });
    // The number is read when a line is added, not here, since saveHeader() may have given the
    // document another one.
    lineCmd_->setDefaults([this](Record& r) { r.setValue(kNum, header_.value(kNum)); });
    // Empty boxes are stored as 0 and the amount is worked out from the two: 3 x 12.5 gives 37.5.
    // linesTotal() adds up this stored amount, so it must be set again at each post.
    lineCmd_->setBeforePost([](Record& r) {
        for (const QString& c : {QStringLiteral("QTE"), QStringLiteral("PRIX_ACHAT")})
            if (r.value(c).isNull()) r.setValue(c, 0.0);
        r.setValue(QStringLiteral("MONTANT"), r.value(QStringLiteral("QTE")).toDouble() *
                                                  r.value(QStringLiteral("PRIX_ACHAT")).toDouble());
    });
    // A line whose designation is empty or only spaces is not kept.
    lineCmd_->setKeepOnlyIf([](const Record& r) {
        return !r.value(QStringLiteral("PRODUIT")).toString().trimmed().isEmpty();
    });
    lineCmd_->setDeleteName(
        [this] { return lines_->currentValue(QStringLiteral("PRODUIT")).toString(); });
    lineCmd_->setReread([this] { reread(); }, false);
}

void TF_Forme_Achat::readChoices() {
    try {
        // The supplier's name is both the key and the text shown, which lets newSupplier() select
        // a supplier by name. If the read fails, the box keeps the choices it had.
        supplier_->setRows(purchases::fournisseurNames(data_.C1()), QStringLiteral("FOURNISSEUR"),
                           QStringLiteral("FOURNISSEUR"));
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- the header

void TF_Forme_Achat::showHeader() {
    // While this is set, the change signals of the boxes save nothing. It must be cleared before
    // returning, or leaving a box would no longer save the header.
    showing_ = true;
    project_->setKey(header_.value(QStringLiteral("NUM_PROJET")));
    supplier_->setKey(header_.value(QStringLiteral("FOURNISSEUR")));
    date_->setVariant(header_.value(QStringLiteral("DATE_ACHAT")));
    number_->setText(header_.value(kNum).toString());
    remise_->setVariant(header_.value(QStringLiteral("REMISE")));
    taux_->setVariant(header_.value(QStringLiteral("TAXE_TVA")));
    ht_->setVariant(header_.value(QStringLiteral("HT")));
    tva_->setVariant(header_.value(QStringLiteral("TVA")));
    net_->setVariant(header_.value(QStringLiteral("NET_A_PAYER")));
    remark_->setText(header_.value(QStringLiteral("OBSERVATION")).toString());
    showing_ = false;
    updateLineButtons();
}

void TF_Forme_Achat::storeHeader() {
    // An empty discount or rate is stored as 0, and an empty remark as null. headerChanged()
    // converts the boxes in the same way; if the two differed, an empty box would look changed
    // after every save.
    const auto orZero = [](const QVariant& v) { return v.isNull() ? QVariant(0.0) : v; };
    header_.setValue(QStringLiteral("NUM_PROJET"), project_->key());
    header_.setValue(QStringLiteral("FOURNISSEUR"), supplier_->key());
    header_.setValue(QStringLiteral("DATE_ACHAT"), date_->variant());
    header_.setValue(QStringLiteral("REMISE"), orZero(remise_->variant()));
    header_.setValue(QStringLiteral("TAXE_TVA"), orZero(taux_->variant()));
    const QString remark = remark_->text();
    header_.setValue(QStringLiteral("OBSERVATION"), remark.isEmpty() ? QVariant() : remark);
}

// Compares the boxes with the record's original values, not its current ones: storeHeader() may
// have copied boxes into the record without a successful post, and these must still count as
// changed.
bool TF_Forme_Achat::headerChanged() const {
    const auto orZero = [](const QVariant& v) { return v.isNull() ? QVariant(0.0) : v; };
    const QString remark = remark_->text();
    const QList<std::pair<QString, QVariant>> shown{
        {QStringLiteral("NUM_PROJET"), project_->key()},
        {QStringLiteral("FOURNISSEUR"), supplier_->key()},
        {QStringLiteral("DATE_ACHAT"), date_->variant()},
        {QStringLiteral("REMISE"), orZero(remise_->variant())},
        {QStringLiteral("TAXE_TVA"), orZero(taux_->variant())},
        {QStringLiteral("OBSERVATION"), remark.isEmpty() ? QVariant() : QVariant(remark)}};
    for (const auto& [column, value] : shown)
        if (!sameValue(value, header_.original(column))) return true;
    return false;
}

// Gives the first problem found, or an empty text. The typed boxes come first and take the focus
// when refused; the totals are worked out from them and have no box to correct, so they only give
// a message.
QString TF_Forme_Achat::boxesProblem() const {
    for (auto [box, name] : {std::pair<NumberEdit*, QString>{remise_, QStringLiteral("Remise")},
                             std::pair<NumberEdit*, QString>{taux_, QStringLiteral("TVA (%)")}})
        if (const QString p = box->problem(name); !p.isEmpty()) {
            box->setFocus();
            return p;
        }
    return totalsProblem(linesTotal(lines_));
}

// Works out what the totals would be for a given sum of lines and asks each total's box whether it
// fits. Lines of 1000 with a discount of 100 and a rate of 19 give HT 900, TVA 171 and net 1071.
// Empty boxes count as 0.
QString TF_Forme_Achat::totalsProblem(double total) const {
    // The database computes them so from the stored lines (TA_ACHAT_TOTAUX).
    const double ht = total - remise_->value().value_or(0);
    const double tva = taux_->value().value_or(0) * ht / 100;
    for (auto [box, value, name] :
         {std::tuple<NumberEdit*, double, QString>{ht_, ht, QStringLiteral("Montant HT")},
          std::tuple<NumberEdit*, double, QString>{tva_, tva, QStringLiteral("TVA")},
          std::tuple<NumberEdit*, double, QString>{net_, ht + tva, QStringLiteral("Net à payer")}})
        if (const QString p = box->computedProblem(value, name); !p.isEmpty()) return p;
    return {};
}

// True means that the stored header matches the boxes, false that it does not, even where no
// message was shown. The saving_ test stops a second save from starting inside the first: a
// message can take the focus from a box, whose signal leads back here.
bool TF_Forme_Achat::saveHeader() {
    if (saving_ || closed_) return false;
    if (isSaved() && !headerChanged()) return true;
    // What the boxes hold, and the totals it makes, must fit before anything
    // is stored (a rate of 1001 %, a discount of 1e15).
    if (const QString problem = boxesProblem(); !problem.isEmpty()) {
        Messages::warn(problem);
        return false;
    }
    // Done after the checks, so refused values do not reach the record, and before the tests
    // below, which read the record and not the boxes.
    storeHeader();
    // A new document is saved once it has its project; until then quietly not.
    if (header_.isInsert() && header_.isBlank(QStringLiteral("NUM_PROJET"))) return false;
    if (header_.isBlank(QStringLiteral("DATE_ACHAT"))) {
        Messages::warn(QStringLiteral("La date du bon est obligatoire."));
        date_->setFocus();
        return false;
    }
    // Every way out from here must clear this flag, or no later save would run.
    saving_ = true;
    QString error;
    bool saved = header_.post(&error);
    using F = Record::Failure;
    if (!saved && header_.failure() == F::Duplicate && header_.isInsert()) {
        // The number shown was taken by another workstation meanwhile: the
        // next one is proposed, said, and saved.
        const QVariant taken = header_.value(kNum);
        try {
            header_.setValue(kNum, nextNumber(data_.C1(), QStringLiteral("ACHAT"), kNum));
        } catch (const DbError& e) {
            Messages::error(e.text());
            saving_ = false;
            return false;
        }
        number_->setText(header_.value(kNum).toString());
        Messages::warn(QStringLiteral("Le N° %1 a été pris par un autre poste entre-temps.\n"
                                      "Ce bon prend le N° %2.")
                           .arg(taken.toString(), header_.value(kNum).toString()));
        // Tried once more only. If this post fails too, the branch below reports it, and the
        // document keeps its new number.
        saved = header_.post(&error);
    }
    if (!saved) {
        switch (header_.failure()) {
        case F::Modified:
            Messages::warn(Record::failureText(F::Modified) +
                           QStringLiteral("\nLe bon est affiché tel qu'il est enregistré."));
            try {
                // What the user typed gives way to the stored values. If the reload fails, the
                // boxes stay as they are.
                if (header_.reload(data_.C1())) showHeader();
            } catch (const DbError& e) {
                Messages::error(e.text());
            }
            break;
        case F::Invalid: {
            Messages::warn(error);
            const QString c = header_.failedColumn();
            // Puts the focus on the box of the refused column; a column not listed here leaves it
            // where it is.
            QWidget* w = c == QLatin1String("NUM_PROJET")    ? static_cast<QWidget*>(project_)
                         : c == QLatin1String("REMISE")      ? remise_
                         : c == QLatin1String("TAXE_TVA")    ? taux_
                         : c == QLatin1String("DATE_ACHAT")  ? date_
                         : c == QLatin1String("OBSERVATION") ? remark_
                                                             : nullptr;
            if (w) w->setFocus();
            break;
        }
        default:
            Messages::warn(error.isEmpty() ? Record::failureText(header_.failure()) : error);
            break;
        }
        saving_ = false;
        updateLineButtons();
        return false;
    }
    // The totals are the database's.
    try {
        // A failed reload is reported but the result stays true, because the document itself has
        // been stored.
        header_.reload(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
    saving_ = false;
    showHeader();
    return true;
}

void TF_Forme_Achat::updateLineButtons() {
    // Lines need a stored document to belong to. The payment button stays enabled because
    // reglement() saves the header itself before going on.
    linePanel_->setEnabled(isSaved());
    reglement_->setEnabled(true);
}

void TF_Forme_Achat::reread() {
    try {
        if (!isSaved()) {
            // The number of an unsaved document is only proposed, and another workstation may have
            // taken it. Reading by it could show that document's lines, so null is passed instead.
            lines_->setRows(purchases::lignes(data_.C1(), QVariant()));
            return;
        }
        lines_->setRows(purchases::lignes(data_.C1(), header_.value(kNum)));
        // Loaded as a separate record, so that the stored values can be compared with header_
        // before anything the user typed is replaced.
        const std::optional<Record> stored =
            Record::load(data_.C1(), QStringLiteral("ACHAT"), {header_.original(kNum)});
        if (!stored) return; // deleted meanwhile: said when the user saves
        // The totals are always the stored ones; the boxes the user edits
        // take what another workstation saved, unless he is typing in them.
        ht_->setVariant(stored->value(QStringLiteral("HT")));
        tva_->setVariant(stored->value(QStringLiteral("TVA")));
        net_->setVariant(stored->value(QStringLiteral("NET_A_PAYER")));
        // The totals are left out of the list, as they have just been set. The payment columns are
        // in it though they have no box here, so header_ follows a payment made elsewhere. If
        // REMISE went from 0 to 50 on another workstation, the box shows 50 at once when nothing
        // is typed here; otherwise only the totals move.
        bool other = false;
        for (const char* c : {"NUM_PROJET", "FOURNISSEUR", "DATE_ACHAT", "REMISE", "TAXE_TVA",
                              "OBSERVATION", "VERSEMENT", "COMPTE1", "MODE_REGLEMENT"})
            other = other || !sameValue(stored->value(QString::fromLatin1(c)),
                                        header_.original(QString::fromLatin1(c)));
        if (!other || headerChanged()) return;
        header_.reload(data_.C1());
        showHeader();
    } catch (const DbError& e) {
        reportError(e.text());
    }
}

// ---------------------------------------------------------------- buttons

bool TF_Forme_Achat::newSupplier() {
    // The choices are read again before the key is set, so that the new name is among them, and
    // also when no supplier was created. The result tells that one was chosen, not that the header
    // was saved.
    const QString name = createFournisseur(this);
    readChoices();
    if (name.isEmpty()) return false;
    supplier_->setKey(name); // saves the header
    return true;
}

bool TF_Forme_Achat::reglement() {
    // The payment dialog works on header_ itself, so what is in the boxes has to be stored first.
    // A new document without a project stops here.
    if (!saveHeader() || !isSaved()) return false;
    TF_Ajouter_Modifier_ACHAT_VERSEMENT2 dialog(header_, data_, this);
    dialog.setWindowTitle(QStringLiteral("AJOUTER ACHAT VERSEMENT"));
    bool saved = false;
    dialog.setSaver([this, &saved, &dialog] {
        QString error;
        // What was paid on the document pays it first, then the supplier's
        // oldest documents; saved with the document in one transaction.
        saved = allocation::postSupplierPayment(data_.C1(), data_.currentUserName(), header_, &error);
        if (!saved) {
            Messages::warn(error.isEmpty() ? Record::failureText(header_.failure()) : error);
            if (!header_.failedColumn().isEmpty()) dialog.focusColumn(header_.failedColumn());
        }
        return saved;
    });
    Modal::exec(dialog);
    // Values entered for a payment that was not stored must not stay in the record, where the next
    // save of the header would post them. The reload below is done in both cases, since a stored
    // payment may change the document.
    if (!saved) header_.cancel();
    try {
        header_.reload(data_.C1());
    } catch (const DbError& e) {
        reportError(e.text());
    }
    showHeader();
    return saved;
}

// The supplier at opening, then the last stored one, without empties or repeats: opened with A and
// saved with B gives both, an unchanged A gives one. A choice not yet saved does not count, as the
// original value is read.
QStringList TF_Forme_Achat::suppliersTouched() const {
    QStringList out;
    for (const QString& s : {openedSupplier_, header_.original(QStringLiteral("FOURNISSEUR")).toString()})
        if (!s.isEmpty() && !out.contains(s)) out << s;
    return out;
}

void TF_Forme_Achat::accept() {
    // OK: the header as typed must be stored.
    if (saveHeader() && isSaved()) {
        closed_ = true;
        QDialog::accept();
        return;
    }
    if (header_.isBlank(QStringLiteral("NUM_PROJET"))) project_->setFocus();
}

// Qt also brings Esc and the window's close button here. With insertSave_ the dialog ends as
// rejected, which the caller relies on; otherwise it ends as accepted, even when the user gives up
// the last changes.
void TF_Forme_Achat::reject() {
    if (insertSave_) {
        closed_ = true;    // the boxes that lose the focus now save nothing
        QDialog::reject(); // the caller deletes the new document
        return;
    }
    // An existing document keeps what was saved, and what was typed. What
    // cannot be saved (the document deleted by another workstation, the
    // server gone) has been said; the user chooses to stay or to leave it.
    if (saveHeader() ||
        Messages::ask(QStringLiteral("Les dernières modifications du bon ne sont pas "
                                     "enregistrées.\nFermer le bon sans les enregistrer ?"))) {
        // Set before closing, as a box that loses the focus would otherwise start another save.
        closed_ = true;
        QDialog::accept();
    }
}

} // namespace dalu
