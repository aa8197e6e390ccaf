/*
 * Shows one contract's guarantee retention, its releases and its final account, and runs the
 * commands on them. reread() queries the database and refills the grid, the two lines of text and
 * the cached left_ and closed_; the guards, the proposed amount, the editor's ceiling and the
 * button states all work from that cache. setContract(), the change events and both final account
 * actions lead back to reread(), which is also handed to the record commands, so the cache is set
 * nowhere else. The rules on drawing and cancelling a final account are applied by the functions
 * of decompte, which answer with a reason for refusal or an empty text.
 */
#include "statements/DecompteTab.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/EventHub.h"
#include "data/Security.h"
#include "statements/Decompte.h"
#include "statements/DecomptePrintouts.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/Formats.h"
#include "ui/GridParts.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/RecordCommands.h"
#include "ui/SuggestionCombo.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Named.h"

namespace dalu {

namespace {
const QString kTable = QStringLiteral("RESTITUTION_RETENUE");

// Uses the Money column kind, so an amount is written the same way in the lines of text, in the
// dialog and in its refusal message.
QString money(double v) {
    return Formats::display(v, ColumnKind::Money);
}

// With auto-default off, Enter pressed in a field of an enclosing dialog does not click the
// button. The object name lets findChild() reach it.
QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// Builds the boxes first, then the checks on them. `left` is copied into the last rule, so the
// ceiling stays the one known when the dialog was opened, whatever is saved elsewhere meanwhile.
// That rule allows half a cent above `left` to absorb the noise of double arithmetic: with 700
// left, 700.00 passes even if the sum gave 699.9999999, and 700.01 is refused.
TF_Ajouter_Modifier_RESTITUTION_RETENUE::TF_Ajouter_Modifier_RESTITUTION_RETENUE(Record& record,
                                                                                 double left,
                                                                                 QWidget* parent)
    : RecordDialog(record, parent) {
    setObjectName(QStringLiteral("TF_Ajouter_Modifier_RESTITUTION_RETENUE"));
    date_ = addField(QStringLiteral("Date :"), QStringLiteral("DATE_RESTITUTION"),
                     named(new DateEdit, QStringLiteral("DATE_RESTITUTION")));
    reception_ = named(new SuggestionCombo, QStringLiteral("RECEPTION"));
    reception_->setSuggestions(decompte::receptions());
    addField(QStringLiteral("Suite à :"), QStringLiteral("RECEPTION"), reception_);
    amount_ = addField(QStringLiteral("Montant restitué :"), QStringLiteral("MONTANT"),
                       named(new MoneyEdit, QStringLiteral("MONTANT")));
    // When a release is being changed, this figure includes its own stored amount, so it can be
    // higher than the rest shown on the tab.
    auto* held = new QLabel(QStringLiteral("Reste à restituer : %1").arg(money(left)), this);
    held->setObjectName(QStringLiteral("RESTE"));
    form()->addRow(QString(), held);
    remark_ = addField(QStringLiteral("Observation :"), QStringLiteral("OBSERVATION"),
                       named(new QLineEdit, QStringLiteral("OBSERVATION")));
    requireFilledSaid(date_);
    requireFilledSaid(reception_);
    requireFilledSaid(amount_);
    // An empty box counts as 0 here and fails as well. The ceiling rule below lets 0 and negative
    // amounts through, so this test is the one that stops them.
    addRule(
        amount_, [this] { return amount_->value().value_or(0) > 0; },
        QStringLiteral("Le montant doit être supérieur à 0."), true);
    // Said here; the database refuses it anyway (another post may have given
    // some back meanwhile).
    addRule(
        amount_, [this, left] { return amount_->value().value_or(0) <= left + 0.005; },
        QStringLiteral("La restitution dépasse la retenue de garantie détenue : il reste %1 à "
                       "restituer.")
            .arg(money(std::max(left, 0.0))),
        true);
    setFixedWidth(460);
}

// Builds the widgets, wires the commands and subscribes to the events, but runs no query on the
// contract: the tab stays empty until setContract(). The commands take lambdas that read left_,
// closed_, projet_ and contrat_ when they are called, not now, so they follow the contract shown.
DecompteTab::DecompteTab(Data1& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("TAB_RETENUE_DECOMPTE"));
    retenue_ = named(new QLabel(this), QStringLiteral("RETENUE"));
    // QLabel otherwise guesses between plain and rich text from the content. Rich text would also
    // collapse the runs of spaces that set the three amounts apart.
    retenue_->setTextFormat(Qt::PlainText);

    restitutions_ = named(new DataGrid(this), QStringLiteral("G_RESTITUTION_RETENUE"));
    restitutions_->setColumns(
        {{.field = QStringLiteral("NUM_RESTITUTION"),
          .caption = QStringLiteral("N°"),
          .kind = ColumnKind::Integer,
          .width = 50,
          .footer = Footer::Count},
         {.field = QStringLiteral("DATE_RESTITUTION"),
          .caption = QStringLiteral("DATE"),
          .kind = ColumnKind::Date},
         {.field = QStringLiteral("RECEPTION"), .caption = QStringLiteral("SUITE À"), .width = 180},
         columns::money(QStringLiteral("MONTANT"), QStringLiteral("MONTANT RESTITUÉ")),
         columns::money(QStringLiteral("RESTE"), QStringLiteral("RESTE DÉTENU"), false),
         {.field = QStringLiteral("OBSERVATION"),
          .caption = QStringLiteral("OBSERVATION"),
          .width = 220},
         columns::hidden(QStringLiteral("CREE_PAR"), QStringLiteral("Crée Par")),
         columns::hidden(QStringLiteral("MODIFIER_PAR"), QStringLiteral("Modifier Par"))});
    // All three columns are needed: a release's number is given within its project and contract,
    // so alone it does not identify a row.
    restitutions_->setKey({QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT"),
                           QStringLiteral("NUM_RESTITUTION")});

    commands_ = new RecordCommands(restitutions_, kTable, this);
    commands_->setCaptions(QStringLiteral("Ajouter Restitution"),
                           QStringLiteral("Modifier Restitution"));
    // left_ already has the release being changed taken off, so its stored amount is added back to
    // get the ceiling. With 1000 held and releases of 300 and 200, left_ is 500 and the release of
    // 300 may be raised up to 800. A new release has nothing to add back.
    commands_->setEditor([this](Record& r, QWidget* p) {
        const double own = r.isInsert() ? 0.0 : r.original(QStringLiteral("MONTANT")).toDouble();
        return new TF_Ajouter_Modifier_RESTITUTION_RETENUE(r, left_ + own, p);
    });
    // Shared by the three guards, which each keep a copy because this local ends with the
    // constructor. Without a contract it refuses silently; without the right it says so.
    const auto allowed = [this] {
        if (contrat_.isNull()) return false;
        if (!data_.taskAllowed(QStringLiteral("B_Restitution_Retenue"))) {
            Messages::info(QStringLiteral("Vous n'êtes pas autorisé"));
            return false;
        }
        return true;
    };
    // Rereads before testing, so that the rest tested here, and then proposed by the defaults,
    // takes in what other posts have saved. Less than half a cent counts as nothing left: 0.004
    // would read as 0.00, while 0.01 can still be released.
    commands_->setAddGuard([this, allowed] {
        if (!allowed()) return false;
        reread();
        if (left_ < 0.005) {
            Messages::info(QStringLiteral("Aucune retenue de garantie à restituer : les situations "
                                          "émises de ce contrat n'en détiennent plus."));
            return false;
        }
        return true;
    });
    // A negative source row means that no release is selected. Unlike the add guard, this one does
    // not reread: it goes by the rows on screen.
    commands_->setModifyGuard([this, allowed] {
        return allowed() && restitutions_->currentSourceRow() >= 0;
    });
    commands_->setDeleteGuard([this, allowed] {
        return allowed() && restitutions_->currentSourceRow() >= 0;
    });
    // closed_ is read when the command is used, so the answer follows the last reread(). A closed
    // contract refuses changes and deletions here; adding is decided by the add guard, from the
    // amount left.
    commands_->addModifyRefusal([this] { return closed_; },
                                QStringLiteral("Le contrat est clos par son décompte définitif : "
                                               "ses restitutions ne peuvent plus être modifiées."));
    commands_->addDeleteRefusal([this] { return closed_; },
                                QStringLiteral("Le contrat est clos par son décompte définitif : "
                                               "ses restitutions ne peuvent plus être supprimées."));
    // The project and the contract have no box in the dialog, so they must be set here for the row
    // to belong to the contract shown. The whole rest is proposed as the amount and can be
    // lowered.
    commands_->setDefaults([this](Record& r) {
        r.setValue(QStringLiteral("NUM_PROJET"), projet_);
        r.setValue(QStringLiteral("NUM_CONTRAT"), contrat_);
        r.setValue(QStringLiteral("DATE_RESTITUTION"), data_.DATE_C());
        r.setValue(QStringLiteral("MONTANT"), left_);
    });
    // Neither the dialog nor the defaults set the number: it is given at posting, counted within
    // the project and the contract.
    commands_->setNumberOnPost(QStringLiteral("NUM_RESTITUTION"),
                               {QStringLiteral("NUM_PROJET"), QStringLiteral("NUM_CONTRAT")});
    commands_->setDeleteName([this] {
        return restitutions_->currentValue(QStringLiteral("NUM_RESTITUTION")).toString();
    });
    commands_->setReread([this] { reread(); });

    auto* print = button(QStringLiteral("Imprimer"), QStringLiteral("B_Imprimer_RESTITUTION"), this);
    connect(print, &QPushButton::clicked, this, [this] { printRestitution(); });
    auto* bar = new QHBoxLayout;
    bar->addWidget(commands_->createBar(this));
    bar->addWidget(print);
    bar->addStretch(1);

    // The final account.
    auto* box = new QGroupBox(QStringLiteral("DÉCOMPTE DÉFINITIF"), this);
    etat_ = named(new QLabel(box), QStringLiteral("ETAT_DECOMPTE"));
    etat_->setWordWrap(true);
    etablir_ = button(QStringLiteral("Établir le décompte définitif"),
                      QStringLiteral("B_Etablir_DECOMPTE"), box);
    annuler_ = button(QStringLiteral("Annuler le décompte définitif"),
                      QStringLiteral("B_Annuler_DECOMPTE"), box);
    auto* printDec =
        button(QStringLiteral("Imprimer le décompte"), QStringLiteral("B_Imprimer_DECOMPTE"), box);
    // The lambdas drop the bool sent by clicked(). etablir() then gets its default invalid date,
    // which is what makes it ask for one.
    connect(etablir_, &QPushButton::clicked, this, [this] { etablir(); });
    connect(annuler_, &QPushButton::clicked, this, [this] { annuler(); });
    connect(printDec, &QPushButton::clicked, this, [this] { printDecompte(); });
    auto* decBar = new QHBoxLayout;
    decBar->addWidget(etablir_);
    decBar->addWidget(annuler_);
    decBar->addWidget(printDec);
    decBar->addStretch(1);
    auto* bl = new QVBoxLayout(box);
    bl->addWidget(etat_);
    bl->addLayout(decBar);

    auto* v = new QVBoxLayout(this);
    v->addWidget(retenue_);
    v->addLayout(bar);
    v->addWidget(restitutions_, 1);
    v->addWidget(box);

    // These events change what the tab shows: the releases, the closing, the retention held by
    // issued statements, the balance after payments. The handler is told no contract, so it
    // rereads the one shown, whichever contract was saved.
    EventHub& ev = data_.events();
    for (const char* e : {"EV_RESTITUTION_RETENUE", "EV_DECOMPTE_DEFINITIF", "EV_SITUATION_EMISE",
                          "EV_PROJET_CONTRAT_PAIEMENT"})
        ev.listen(QString::fromLatin1(e), this, [this] { reread(); });
    // No contract is set yet, so both final account buttons start disabled.
    updateState();
}

// Both keys are replaced before the one reread, so no query pairs the new project with the old
// contract. A null contract empties the tab.
void DecompteTab::setContract(const QVariant& numProjet, const QVariant& numContrat) {
    projet_ = numProjet;
    contrat_ = numContrat;
    reread();
}

// The one place that sets left_ and closed_. A database error is shown and ends the refresh at the
// query that failed; what comes after it keeps its earlier content, and the buttons are then set
// from the values held.
void DecompteTab::reread() {
    try {
        // Puts the cache back to nothing left and open, so that no figure of the contract shown
        // before reaches the guards.
        if (contrat_.isNull()) {
            restitutions_->setRows(RowSet());
            left_ = 0;
            closed_ = false;
        } else {
            restitutions_->setRows(decompte::restitutions(data_.C1(), projet_, contrat_));
            const decompte::Retenue r = decompte::retenue(data_.C1(), projet_, contrat_);
            left_ = r.reste();
            retenue_->setText(QStringLiteral("Retenue de garantie détenue : %1      Restituée : %2"
                                             "      Reste à restituer : %3")
                                  .arg(money(r.detenue), money(r.restituee), money(r.reste())));
            const RowSet d = decompte::decompte(data_.C1(), projet_, contrat_);
            // The stored row is itself the closing: the contract is closed when it exists and open
            // again once it is gone.
            closed_ = !d.isEmpty();
            if (closed_) {
                etat_->setText(
                    QStringLiteral("Décompte définitif du %1, établi le %2 par %3 après la "
                                   "situation N° %4 : solde %5. Le contrat est clos.")
                        .arg(Formats::display(d.value(0, QStringLiteral("DATE_DECOMPTE")),
                                              ColumnKind::Date),
                             d.value(0, QStringLiteral("DATE_EMISSION"))
                                 .toDateTime()
                                 .toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                             d.value(0, QStringLiteral("EMISE_PAR")).toString().trimmed(),
                             d.value(0, QStringLiteral("N_DERNIERE_SITUATION")).toString(),
                             money(d.value(0, QStringLiteral("SOLDE")).toDouble())));
            } else {
                // Without a stored account, the figures are worked out as of now to preview the
                // balance. A reason in `why` is shown instead of the balance; with neither a
                // reason nor a row, the balance reads as 0.
                QString why;
                const RowSet f = decompte::figures(data_.C1(), projet_, contrat_, &why);
                etat_->setText(
                    why.isEmpty()
                        ? QStringLiteral("Aucun décompte définitif : solde dû à ce jour %1.")
                              .arg(money(f.isEmpty() ? 0.0
                                                     : f.value(0, QStringLiteral("SOLDE")).toDouble()))
                        : QStringLiteral("Aucun décompte définitif. ") + why);
            }
        }
    } catch (const DbError& e) {
        Messages::error(e.text());
    }
    if (contrat_.isNull()) {
        retenue_->clear();
        etat_->clear();
    }
    updateState();
}

// The two buttons are never enabled together: drawing needs an open contract and cancelling a
// closed one, each under its own right.
void DecompteTab::updateState() {
    const bool any = !contrat_.isNull();
    etablir_->setEnabled(any && !closed_ &&
                         data_.taskAllowed(QStringLiteral("B_Decompte_Definitif")));
    annuler_->setEnabled(any && closed_ && data_.taskAllowed(QStringLiteral("B_Annuler_Decompte")));
}

// A valid `given` skips the dialog, and the remark then stays empty; the confirmation is asked in
// both cases. False covers a missing contract or right, a cancelled dialog, a declined question
// and a refusal.
bool DecompteTab::etablir(const QDate& given) {
    // Tested again here because the method is public and can be called without going through the
    // button.
    if (contrat_.isNull() || !data_.taskAllowed(QStringLiteral("B_Decompte_Definitif")))
        return false;
    QDate date = given;
    QString observation;
    if (!date.isValid()) {
        // The date and a remark, in a small dialog of the shared make.
        RecordDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Décompte définitif"));
        auto* dateBox = named(new DateEdit, QStringLiteral("DATE_DECOMPTE"));
        auto* remark = named(new QLineEdit, QStringLiteral("OBSERVATION"));
        remark->setMaxLength(255);
        dialog.form()->addRow(QStringLiteral("Date :"), dateBox);
        dialog.form()->addRow(QStringLiteral("Observation :"), remark);
        dateBox->setDate(data_.DATE_C());
        dialog.requireFilledSaid(dateBox);
        if (Modal::exec(dialog) != QDialog::Accepted) return false;
        date = dateBox->date();
        observation = remark->text().trimmed();
    }
    if (!Messages::ask(QStringLiteral("Établir le décompte définitif de ce contrat ?\nPlus aucune "
                                      "situation ne pourra y être ajoutée ni émise.")))
        return false;
    const QString why = decompte::etablir(data_.C1(), projet_, contrat_, date, observation,
                                          data_.currentUserName());
    // Reread on refusal too, and before the warning: the refusal may come from a change by another
    // post that the tab does not show yet.
    reread();
    if (!why.isEmpty()) {
        Messages::warn(why);
        return false;
    }
    return true;
}

// Follows the same path as etablir(): right, confirmation, action, reread, then the refusal if
// there is one.
bool DecompteTab::annuler() {
    if (contrat_.isNull() || !data_.taskAllowed(QStringLiteral("B_Annuler_Decompte"))) return false;
    if (!Messages::ask(QStringLiteral("Annuler le décompte définitif de ce contrat ?\nLe contrat "
                                      "redevient ouvert aux situations.")))
        return false;
    const QString why = decompte::annuler(data_.C1(), projet_, contrat_);
    reread();
    if (!why.isEmpty()) {
        Messages::warn(why);
        return false;
    }
    return true;
}

// Prints from the rows already in the grid, without reading them again. The index is that of the
// source rows, so it must go with this same row set and not with the order displayed.
bool DecompteTab::printRestitution() {
    return report::printRestitution(data_, projet_, contrat_, restitutions_->rows(),
                                    restitutions_->currentSourceRow(), this);
}

// Only the keys are handed over: the printout reads the account itself, so it does not depend on
// what the tab holds.
bool DecompteTab::printDecompte() {
    if (contrat_.isNull()) return false;
    return report::printDecompte(data_, projet_, contrat_, this);
}

} // namespace dalu
