/*
 * Ties editor widgets to the columns of one Record and runs the dialog around them. bind() turns a
 * widget into a read and a write function; load() sends the record's values through the write
 * functions when the dialog is shown, and store() brings them back through toColumn(), which
 * converts to the column's type. OK ends in done(), which stores, runs the rules, then calls the
 * saver, and closes only when nothing refuses. Storing comes first, so rules and the saver see the
 * typed values in the record. Fields, rules and computed boxes are kept in the order declared and
 * belong in place before the dialog is shown.
 */
#include "ui/RecordDialog.h"

#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "ui/DateEdit.h"
#include "ui/EnterAsTab.h"
#include "ui/Formats.h"
#include "ui/LookupCombo.h"
#include "ui/Messages.h"
#include "ui/NumberEdit.h"
#include "ui/UpperLineEdit.h"

#include <QLineEdit>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <limits>
#include <stdexcept>

namespace dalu {

namespace {
// INTEGER columns: 32-bit signed.
constexpr double kIntegerMin = std::numeric_limits<qint32>::min();
constexpr double kIntegerMax = std::numeric_limits<qint32>::max();

// Text in a blob column is UTF-8 bytes; toColumn() encodes it the same way when storing.
QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// The check of an editor that says itself what is wrong (the text names what
// was typed): the message, then the focus on the editor.
bool passes(const QString& problem) {
    // The warning is given here, at once, so the rules built on this carry no message of their
    // own; validate() then only moves the focus and does not say it twice.
    if (problem.isEmpty()) return true;
    Messages::warn(problem);
    return false;
}

// A missing column, as in a dialog without a record, counts as text, and so do blob and varchar
// columns.
ValueKind kindOf(const ColumnDef* c) {
    if (!c) return ValueKind::Text;
    switch (c->type) {
    case ColType::Integer:
        return ValueKind::Integer;
    case ColType::Double:
        return ValueKind::Double;
    case ColType::Date:
        return ValueKind::Date;
    case ColType::Timestamp:
        return ValueKind::DateTime;
    default:
        return ValueKind::Text;
    }
}
} // namespace

// Only the address of `record` is kept, so the record must outlive the dialog.
RecordDialog::RecordDialog(Record& record, QWidget* parent) : QDialog(parent), record_(&record) {
    build();
}

// record_ stays null: load() and store() then return at once, without even a recompute(), and the
// column checks and conversions are skipped.
RecordDialog::RecordDialog(QWidget* parent) : QDialog(parent) {
    build();
}

RecordDialog::~RecordDialog() = default;

void RecordDialog::build() {
    // Title and close button only; the last flag gives a frame without resize handles on Windows,
    // in keeping with the fixed size set in place().
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* outer = new QVBoxLayout(this);
    body_ = new QWidget(this);
    outer->addWidget(body_);

    buttons_ = new QWidget(this);
    buttons_->setObjectName(QStringLiteral("Panel_OK_Annuler"));
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 6, 0, 0);
    // The stretch pushes the buttons to the right; addComputed() inserts its boxes in front of it,
    // at the left.
    row->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), buttons_);
    ok_->setObjectName(QStringLiteral("OK"));
    cancel_ = new QPushButton(QStringLiteral("Annuler"), buttons_);
    cancel_->setObjectName(QStringLiteral("Annuler"));
    for (QPushButton* b : {ok_, cancel_}) {
        b->setMinimumWidth(90);
        row->addWidget(b);
    }
    outer->addWidget(buttons_);
    // accept() and reject() both end in done(), overridden below, which is where OK is checked.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    EnterAsTab::install(this);
}

// Made on first use because a widget can carry only one layout: a subclass that lays out body()
// itself must not call this or addField(). While form_ is null, no field has a label to be named
// by.
QFormLayout* RecordDialog::form() {
    if (!form_) {
        form_ = new QFormLayout(body_);
        form_->setContentsMargins(0, 0, 0, 0);
        form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    }
    return form_;
}

void RecordDialog::addFieldRow(const QString& label, QWidget* editor) {
    // 260 is a floor: an editor that asks for 300 keeps 300.
    editor->setMinimumWidth(qMax(editor->minimumWidth(), 260));
    form()->addRow(label, editor);
}

void RecordDialog::setButtonPanelVisible(bool visible) {
    buttons_->setVisible(visible);
}

// ---- binding

void RecordDialog::bind(const QString& column, QWidget* editor) {
    // An unknown column throws while the dialog is being built. Without a record there is nothing
    // to check the name against.
    const ColumnDef* col = record_ ? record_->table().column(column) : nullptr;
    if (record_ && !col)
        throw std::invalid_argument(
            ("no column " + column + " in " + record_->table().name).toStdString());
    const ValueKind kind = kindOf(col);
    std::function<QVariant()> read;
    std::function<void(const QVariant&)> write;

    // The casts go from special to general: a NumberEdit is also a QLineEdit, so testing QLineEdit
    // first would bind it as plain text and lose its limits and its rule.
    if (auto* w = qobject_cast<LookupCombo*>(editor)) {
        if (col && col->type == ColType::Varchar && col->size > 0)
            w->lineEdit()->setMaxLength(col->size);
        // commit() must come before key(), so that the key read is the one left after the typing
        // has been taken up.
        read = [w] {
            w->commit();
            return w->key();
        };
        write = [w](const QVariant& v) { w->setKey(v); };
    } else if (auto* w = qobject_cast<NumberEdit*>(editor)) {
        // The tighter limit wins on each side: an editor set to 0..100 keeps that range, while one
        // that allows 1e12 is cut to 2147483647.
        if (kind == ValueKind::Integer) {
            if (w->decimals() != 0) w->setDecimals(0);
            w->setLimits(qMax(w->minimum(), kIntegerMin), qMin(w->maximum(), kIntegerMax));
        }
        // labelOf() is called when the rule runs, not now, because the binding it searches for is
        // added only at the end of this function. Being added during bind(), this rule runs before
        // the ones a subclass declares after its fields.
        addRule(
            w, [this, w, column] { return passes(w->problem(labelOf(column))); }, {}, true);
        read = [w] { return w->variant(); };
        write = [w](const QVariant& v) { w->setVariant(v); };
    } else if (auto* w = qobject_cast<DateEdit*>(editor)) {
        addRule(
            w, [w] { return passes(w->problem()); }, {}, true);
        read = [w] { return w->variant(); };
        write = [w](const QVariant& v) { w->setVariant(v); };
    } else if (auto* w = qobject_cast<QLineEdit*>(editor)) {
        if (col && col->type == ColType::Varchar && col->size > 0) w->setMaxLength(col->size);
        if (kind == ValueKind::Text) OneLineText::install(w);
        if (kind == ValueKind::Integer) {
            // A validator the screen has already set is kept.
            if (!w->validator()) w->setValidator(new QIntValidator(w));
            addRule(
                w,
                [this, w, column] {
                    // The validator only filters keystrokes and lets unfinished text such as a
                    // lone "-" stand, so the finished text is checked here.
                    return passes(NumberEdit::problemOf(w->text(), kIntegerMin, kIntegerMax, 0,
                                                        labelOf(column)));
                },
                {}, true);
        }
        // The text is handed over as typed; toColumn() parses it for number columns.
        read = [w] { return QVariant(w->text()); };
        write = [w, kind](const QVariant& v) { w->setText(Formats::display(v, kind)); };
    } else if (auto* w = qobject_cast<QCheckBox*>(editor)) {
        read = [w] { return QVariant(w->isChecked() ? 1 : 0); };
        // Only 1 ticks the box. Null, 0 or another number such as 2 leaves it clear, and a clear
        // box is stored as 0.
        write = [w](const QVariant& v) { w->setChecked(!v.isNull() && v.toInt() == 1); };
    } else if (auto* w = qobject_cast<QComboBox*>(editor)) {
        read = [w] { return QVariant(w->currentText()); };
        write = [w](const QVariant& v) {
            // In a list that cannot be typed in, a text not found gives index -1, so nothing is
            // selected. An editable box shows the text anyway; it is set after the index because
            // changing the index rewrites the edit text.
            const int i = w->findText(textOf(v));
            if (i >= 0 || !w->isEditable()) w->setCurrentIndex(i);
            if (w->isEditable()) w->setEditText(textOf(v));
        };
    } else if (auto* w = qobject_cast<QPlainTextEdit*>(editor)) {
        w->setTabChangesFocus(true); // Tab leaves the box; Enter starts a new line
        read = [w] { return QVariant(w->toPlainText()); };
        write = [w](const QVariant& v) { w->setPlainText(textOf(v)); };
    } else if (auto* w = qobject_cast<QTextEdit*>(editor)) {
        w->setTabChangesFocus(true);
        read = [w] { return QVariant(w->toPlainText()); };
        write = [w](const QVariant& v) { w->setPlainText(textOf(v)); };
    } else if (auto* w = qobject_cast<QDoubleSpinBox*>(editor)) {
        // A spin box has no empty state: a null is loaded as 0, or as the nearest limit, and
        // stored back as a number.
        read = [w] { return QVariant(w->value()); };
        write = [w](const QVariant& v) { w->setValue(v.toDouble()); };
    } else if (auto* w = qobject_cast<QSpinBox*>(editor)) {
        read = [w] { return QVariant(w->value()); };
        write = [w](const QVariant& v) { w->setValue(v.toInt()); };
    } else if (auto* w = qobject_cast<QLabel*>(editor)) {
        // With no read function, store() passes over the label and editorOf() does not find it.
        write = [w, kind](const QVariant& v) { w->setText(Formats::display(v, kind)); };
    } else {
        throw std::invalid_argument(("no binding for the editor of " + column).toStdString());
    }
    bind(column, editor, std::move(read), std::move(write));
}

void RecordDialog::bind(const QString& column, QWidget* editor, std::function<QVariant()> read,
                        std::function<void(const QVariant&)> write) {
    // The other bind() ends here too. Called directly, this form checks no column name and adds no
    // rule.
    bindings_.push_back({column, editor, std::move(read), std::move(write)});
}

// The pointer leads into bindings_, so it holds only until the next bind(), which may move the
// vector. If an editor is bound twice, the first binding is found.
const RecordDialog::Binding* RecordDialog::bindingOf(const QWidget* editor) const {
    for (const Binding& b : bindings_)
        if (b.editor == editor) return &b;
    return nullptr;
}

// Editors give text, numbers or dates; the record gets the column's type, and
// an empty text is an empty (null) value.
QVariant RecordDialog::toColumn(const QString& column, const QVariant& v) const {
    if (v.isNull() || !v.isValid()) return QVariant();
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return QVariant();
    const ColumnDef* c = record_ ? record_->table().column(column) : nullptr;
    if (!c) return v;
    switch (c->type) {
    case ColType::Integer: {
        if (v.typeId() == QMetaType::QString) {
            // Text that is no number becomes null. As store() runs before the rules, the record
            // can hold that null while the box's rule refuses the OK.
            const auto n = Formats::parseNumber(v.toString());
            return n ? QVariant(qlonglong(qRound64(*n))) : QVariant();
        }
        // Rounded, not cut: 12.6 is stored as 13.
        return QVariant(qlonglong(qRound64(v.toDouble())));
    }
    case ColType::Double: {
        if (v.typeId() == QMetaType::QString) {
            const auto n = Formats::parseNumber(v.toString());
            return n ? QVariant(*n) : QVariant();
        }
        return QVariant(v.toDouble());
    }
    case ColType::Date:
        // A date column drops the time of day; the other way round, a bare date put in a timestamp
        // column gets midnight.
        return v.typeId() == QMetaType::QDateTime ? QVariant(v.toDateTime().date()) : v;
    case ColType::Timestamp:
        return v.typeId() == QMetaType::QDate ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : v;
    case ColType::Blob:
        return v.typeId() == QMetaType::QString ? QVariant(v.toString().toUtf8()) : v;
    case ColType::Varchar:
        return v.typeId() == QMetaType::QString ? v : QVariant(textOf(v));
    }
    return v;
}

// Converts exactly as store() does, but from what the widget holds now. An editor that is unbound
// or only shown gives null.
QVariant RecordDialog::fieldValue(QWidget* editor) const {
    const Binding* b = bindingOf(editor);
    if (!b || !b->read) return QVariant();
    return toColumn(b->column, b->read());
}

bool RecordDialog::isBlank(QWidget* editor) const {
    const Binding* b = bindingOf(editor);
    // A picker shown for the choice of another (no column of its own).
    if (auto* combo = qobject_cast<LookupCombo*>(editor); combo && (!b || !b->read)) {
        combo->commit();
        return combo->key().isNull();
    }
    // The raw reading is tested, not the converted one: "abc" in an integer box is not blank, so
    // the number rule reports it rather than the "must be filled" rule. Text made only of spaces
    // is blank here, although toColumn() would keep it in a text column. An editor without a read
    // function counts as blank.
    const QVariant v = b && b->read ? b->read() : QVariant();
    if (v.isNull() || !v.isValid()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().trimmed().isEmpty();
    return false;
}

void RecordDialog::load() {
    if (!record_) return;
    // Filling the inputs of a computed box fires its recompute() while other fields still hold old
    // values; the call after the loop settles the totals once every field is loaded.
    loading_ = true;
    for (const Binding& b : bindings_)
        if (b.write) b.write(record_->value(b.column));
    loading_ = false;
    recompute();
}

void RecordDialog::store() {
    if (!record_) return;
    // If two editors that can be read share a column, the one bound last decides the stored value.
    for (const Binding& b : bindings_)
        if (b.read) record_->setValue(b.column, toColumn(b.column, b.read()));
}

// ---- validation

void RecordDialog::addRule(QWidget* focus, std::function<bool()> ok, const QString& message,
                           bool selectText) {
    rules_.push_back({focus, std::move(ok), message, selectText});
}

void RecordDialog::setFieldReadOnly(QLineEdit* box, bool readOnly, const QString& why) {
    box->setReadOnly(readOnly);
    box->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    box->setToolTip(readOnly ? why : QString());
    QPalette pal = box->palette();
    if (readOnly) {
        // The grey is derived from the application palette, not from the box's own, so calling
        // this twice does not darken the box twice.
        const QPalette standard = QApplication::palette(box);
        pal.setColor(QPalette::Base, standard.color(QPalette::Window).darker(104));
        pal.setColor(QPalette::Text,
                     standard.color(QPalette::Disabled, QPalette::Text).darker(130));
    } else {
        // Goes back to the application's colours; any the box had of its own are not restored.
        pal = QApplication::palette(box);
    }
    box->setPalette(pal);
}

// Without a message, a blank field only gets the focus.
void RecordDialog::requireFilled(QWidget* field, const QString& message) {
    addRule(
        field, [this, field] { return !isBlank(field); }, message);
}

void RecordDialog::requireFilledSaid(QWidget* field) {
    requireFilled(field);
    // back() is the rule requireFilled() has just added, so nothing may be added between the two
    // lines.
    rules_.back().required = true;
}

// A message given with the rule wins. Otherwise a required field is named by its label: "Catégorie
// :" loses its colon, then the space left before it, and becomes « Catégorie ». A field in the
// form without a label text gets the general sentence; without a form the message stays empty.
QString RecordDialog::messageOf(const Rule& rule) const {
    if (!rule.message.isEmpty() || !rule.required || !rule.focus || !form_) return rule.message;
    auto* label = qobject_cast<QLabel*>(form_->labelForField(rule.focus));
    QString text = label ? label->text().trimmed() : QString();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("Ce champ est obligatoire.")
                          : QStringLiteral("« %1 » est obligatoire.").arg(text);
}

// `failed` ends as the last rule that failed, which is the first one unless checkAll_ is on. With
// it on, if the second and fifth rules fail, their messages share one box, equal texts appear
// once, and the focus goes to the fifth rule's field. A rule must not add rules while it runs,
// since the loop and `failed` point into rules_.
bool RecordDialog::validate() {
    const Rule* failed = nullptr;
    QStringList said;
    for (const Rule& r : rules_) {
        if (r.ok()) continue;
        const QString message = messageOf(r);
        if (!message.isEmpty() && !said.contains(message)) said << message;
        failed = &r;
        if (!checkAll_) break;
    }
    // Said once, every reason together: a refusal never only moves the focus.
    if (!said.isEmpty()) Messages::warn(said.join(QLatin1Char('\n')));
    if (!failed) return true;
    if (QWidget* f = failed->focus) {
        f->setFocus(Qt::OtherFocusReason);
        // The refused text is selected so that the next keystroke replaces it.
        if (failed->selectText) {
            if (auto* line = qobject_cast<QLineEdit*>(f))
                line->selectAll();
            else if (auto* combo = qobject_cast<QComboBox*>(f); combo && combo->lineEdit())
                combo->lineEdit()->selectAll();
        }
    }
    return false;
}

// Returning without QDialog::done() is what keeps the dialog open. Annuler, Escape and the close
// button arrive with another result and skip all the steps. After a refused OK the record already
// holds the typed values, and a later Annuler does not put the old ones back.
void RecordDialog::done(int result) {
    if (result == QDialog::Accepted) {
        store();
        if (!validate()) return;
        if (saver_ && !saver_()) return; // refused: the typing stays
    }
    QDialog::done(result);
}

// ---- pickers, computed boxes, empty numbers

void RecordDialog::cascade(LookupCombo* upper, LookupCombo* lower,
                           std::function<RowSet(const QVariant&)> choices,
                           const QString& keyColumn, const QString& textColumn) {
    // Nothing is offered until `upper` reports a key. load() fills the fields in the order they
    // were bound, so bind `upper` before `lower`; the other way round, filling `upper` would empty
    // the `lower` just filled.
    lower->setRows(RowSet(), keyColumn, textColumn);
    connect(upper, &LookupCombo::keyChanged, lower,
            [lower, choices = std::move(choices), keyColumn, textColumn](const QVariant& key) {
                // Stays empty when the upper key is null or the read fails, so the rows of the
                // previous choice never remain on offer.
                RowSet rows;
                if (!key.isNull()) {
                    try {
                        rows = choices(key);
                    } catch (const DbError& e) {
                        reportError(e.text());
                    }
                }
                // Emptied first: the pickers below follow it.
                lower->setKey(QVariant());
                lower->setRows(rows, keyColumn, textColumn);
            });
}

NumberEdit* RecordDialog::addComputed(const QString& label, std::function<QVariant()> compute,
                                      const QList<NumberEdit*>& inputs, NumberEdit* box) {
    if (!box) box = new MoneyEdit(buttons_);
    // Taking the button panel as parent also makes the dialog the owner of a box passed in by the
    // caller.
    box->setParent(buttons_);
    box->setObjectName(box->objectName().isEmpty() ? QStringLiteral("Computed") : box->objectName());
    box->setEnabled(false);
    box->setFocusPolicy(Qt::NoFocus);
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumWidth(150);
    auto* caption = new QLabel(label, buttons_);
    // The cast relies on build() having given the panel a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(buttons_->layout());
    // Each computed box takes two places, caption and box. With one already there, the next
    // caption goes to place 2 and its box to place 3, still before the stretch and the buttons.
    const int at = int(computed_.size()) * 2;
    row->insertWidget(at, caption);
    row->insertWidget(at + 1, box);
    // What it computes must fit the box as a typed value must (an amount the
    // printouts show and add up to the cent): checked on OK, the focus on
    // the first box it is computed from.
    QString name = label.trimmed();
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    addRule(
        inputs.isEmpty() ? nullptr : inputs.first(),
        [box, compute, inputs, name = name.trimmed()] {
            // A box it is computed from that is refused says so itself.
            for (NumberEdit* in : inputs)
                if (!in->problem().isEmpty()) return true;
            const QVariant v = compute();
            return passes(box->computedProblem(
                v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()), name));
        },
        {}, true);
    // The rule above holds its own copy of `compute`, so the function may be moved only now.
    computed_.push_back({box, std::move(compute)});
    for (NumberEdit* in : inputs) {
        // One edit can fire both signals and compute twice, so `compute` must have no side
        // effects.
        connect(in, &QLineEdit::textChanged, this, &RecordDialog::recompute);
        connect(in, &NumberEdit::valueChanged, this, &RecordDialog::recompute);
    }
    return box;
}

// Runs in the order declared: a total that reads another computed box has to be declared after it.
void RecordDialog::recompute() {
    for (const Computed& c : computed_)
        c.box->setVariant(c.compute());
}

void RecordDialog::zeroWhenLeftEmpty(NumberEdit* box) {
    zeroWhenEmpty_ << box;
    box->installEventFilter(this);
}

bool RecordDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* box = qobject_cast<NumberEdit*>(watched);
        auto* fe = static_cast<QFocusEvent*>(event);
        // A popup such as the box's context menu takes the focus only for a moment and does not
        // count as leaving the box.
        if (box && zeroWhenEmpty_.contains(box) && fe->reason() != Qt::PopupFocusReason &&
            box->text().trimmed().isEmpty()) {
            box->commit();
            if (!box->value()) box->setValue(0.0);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Boxes that are only shown are passed over, so a refused value leads to a field the user can
// correct.
QWidget* RecordDialog::editorOf(const QString& column) const {
    for (const Binding& b : bindings_)
        if (b.column == column && b.read) return b.editor;
    return nullptr;
}

QString RecordDialog::labelOf(const QString& column) const {
    QWidget* editor = editorOf(column);
    auto* label = editor && form_ ? qobject_cast<QLabel*>(form_->labelForField(editor)) : nullptr;
    if (!label) return {};
    QString text = label->text().trimmed();
    if (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

void RecordDialog::focusColumn(const QString& column) {
    if (QWidget* w = editorOf(column)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(w)) line->selectAll();
    }
}

// ---- showing

void RecordDialog::showEvent(QShowEvent* e) {
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored; loading then would overwrite what was typed. A show made by the program reloads
    // the record each time. load() goes before place() so that the size takes account of the
    // loaded texts.
    if (!e->spontaneous()) {
        load();
        if (!placed_) place();
    }
    QDialog::showEvent(e);
}

void RecordDialog::place() {
    placed_ = true;
    // The buttons come after the fields in the tab order, whatever the order
    // in which they were made.
    QWidget* last = nullptr;
    // The focus chain is a ring, so the walk ends on coming back to the dialog. `last` is
    // overwritten on the way and ends as the last widget not inside the button panel.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (w != ok_ && w != cancel_ && isAncestorOf(w) && !buttons_->isAncestorOf(w)) last = w;
    if (last) {
        QWidget::setTabOrder(last, ok_);
        QWidget::setTabOrder(ok_, cancel_);
    }

    // Fixed size: what the fields need, unless the editor fixed a width or a
    // height itself.
    const QSize hint = sizeHint();
    // Equal minimum and maximum are the mark of a fixed size: after setFixedWidth(600) the width
    // stays 600 and only the height comes from the hint.
    setFixedSize(minimumWidth() == maximumWidth() ? minimumWidth() : hint.width(),
                 minimumHeight() == maximumHeight() ? minimumHeight() : hint.height());
    QRect area;
    if (onParent_ && parentWidget())
        area = parentWidget()->window()->frameGeometry();
    else if (QScreen* s = parentWidget() ? parentWidget()->screen() : screen())
        area = s->availableGeometry();
    // With the area centred on (960, 520), a dialog of 400 x 300 is moved to (760, 370).
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));

    // The first field has the focus.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // Fields made read-only by setFieldReadOnly() have no focus policy and are skipped.
        // isVisibleTo() asks whether the field is hidden within the dialog, whatever the state of
        // the dialog itself.
        if (body_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this)) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

} // namespace dalu
