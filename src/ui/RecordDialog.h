#pragma once
// The base of every editor dialog (TF_Ajouter_Modifier_<TABLE>): a fixed-size
// modal dialog centred on the desktop, with "OK" and "Annuler" below its
// fields, bound to one Record that the screen has put in insert or edit state.
//
// - Fields are declared as (column, editor); the record's values are loaded
//   into them when the dialog is shown and written back when it closes with OK.
// - Validation rules run on OK, in the order declared. At the first that fails
//   the dialog stays open and the focus goes to the rule's field (no message,
//   unless the rule carries one). With setCheckAllRules(true) every rule runs
//   and the focus ends on the last field that failed.
// - Enter moves the focus to the next control as Tab does; Escape closes the
//   dialog as "Annuler"; nothing is checked or written then.
// - With a saver (RecordCommands sets one) OK stores the values, runs the
//   rules, then the save: the dialog closes only when the save succeeds, so a
//   refused save leaves every typed value in place. Without a saver the screen
//   posts or cancels the record after Modal::exec returns. The screen also
//   sets the caption.
//
//   class TF_Ajouter_Modifier_TRAVAUX : public RecordDialog {
//   public:
//       TF_Ajouter_Modifier_TRAVAUX(Record& r, QWidget* parent) : RecordDialog(r, parent) {
//           setObjectName("TF_Ajouter_Modifier_TRAVAUX");
//           auto* name = addField("Travaux :", "TRAVAUX", new UpperLineEdit);
//           addField("Prix", "PRIX_MAIN_D_OEUVRE", new MoneyEdit);
//           requireFilled(name);
//       }
//   };

#include "data/Record.h"
#include "data/RowSet.h"

#include <QDialog>
#include <QList>
#include <QVariant>
#include <functional>
#include <vector>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace dalu {

class LookupCombo;
class NumberEdit;

class RecordDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecordDialog(Record& record, QWidget* parent = nullptr);
    // A dialog of the same make that edits no record (fields bound with
    // read/write functions only).
    explicit RecordDialog(QWidget* parent = nullptr);
    ~RecordDialog() override;

    Record* record() const { return record_; }

    // A field the user may not change (a key that rows refer to) looks it:
    // greyed, skipped by the focus, `why` in its tooltip. Off: as any field.
    static void setFieldReadOnly(QLineEdit* box, bool readOnly, const QString& why = {});

    // ---- layout
    // The area above the buttons; a subclass lays its fields out in it, or
    // uses the form that addField fills.
    QWidget* body() const { return body_; }
    QFormLayout* form();
    // A labelled row of the form, bound to `column`; returns the editor.
    template <class Editor>
    Editor* addField(const QString& label, const QString& column, Editor* editor) {
        addFieldRow(label, editor);
        bind(column, editor);
        return editor;
    }
    QWidget* buttonPanel() const { return buttons_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    void setButtonPanelVisible(bool visible);
    // Centred on the desktop (the default) or on the parent's window.
    void setCentredOnParent(bool on) { onParent_ = on; }

    // ---- binding
    // Known editors: LookupCombo (its key), NumberEdit and MoneyEdit, DateEdit
    // and DateTimeEdit, QLineEdit (and UpperLineEdit), QCheckBox (1 / 0),
    // QComboBox (its text), QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox,
    // QLabel (shown only, never written). A text box bound to a text column
    // takes the column's size as its maximum length and the one-line rules
    // (no control characters, no paste cut short: UpperLineEdit.h). Number
    // and date editors get a check on OK, before the dialog's own: a number
    // outside the column's type (INTEGER: 32 bits) or the editor's limits, or
    // a date that does not exist, says so and keeps the focus on its box.
    void bind(const QString& column, QWidget* editor);
    // Any other way to show and take a value; `read` may be empty (shown only).
    void bind(const QString& column, QWidget* editor, std::function<QVariant()> read,
              std::function<void(const QVariant&)> write);
    // What a bound editor holds now, in the column's type; null when empty.
    QVariant fieldValue(QWidget* editor) const;
    // Null, or a text that trims to nothing.
    bool isBlank(QWidget* editor) const;
    void load();  // record -> editors (done when the dialog is shown)
    void store(); // editors -> record (done on OK, before the rules)

    // ---- validation on OK
    void addRule(QWidget* focus, std::function<bool()> ok, const QString& message = {},
                 bool selectText = false);
    // The field must not be blank.
    void requireFilled(QWidget* field, const QString& message = {});
    // The same, said by the field's label when it is blank: "« Catégorie »
    // est obligatoire."
    void requireFilledSaid(QWidget* field);
    void setCheckAllRules(bool on) { checkAll_ = on; }
    // Runs the rules and moves the focus; true when all pass.
    bool validate();

    // ---- pickers that hang on another (project -> block -> works)
    // `lower` offers the rows `choices` gives for the key chosen in `upper`
    // (nothing while `upper` is empty). Whenever `upper` changes, by the user
    // or by load(), `lower` is emptied and offered the new rows, and so on
    // down the chain, so a lower choice is never left from another upper one;
    // a rule requiring it refuses OK until it is chosen again. A failed read
    // offers nothing and says why.
    void cascade(LookupCombo* upper, LookupCombo* lower,
                 std::function<RowSet(const QVariant& upperKey)> choices,
                 const QString& keyColumn, const QString& textColumn);
    // True while load() puts the record's values into the editors: a change
    // seen then comes from the record, not from the user.
    bool isLoading() const { return loading_; }

    // ---- a read-only box computed from other fields ("Total :"), beside the
    // buttons: disabled, skipped by Tab, computed when the dialog is shown and
    // again as the user types in any of `inputs`. Returns the box.
    NumberEdit* addComputed(const QString& label, std::function<QVariant()> compute,
                            const QList<NumberEdit*>& inputs, NumberEdit* box = nullptr);
    void recompute();

    // ---- a number box left empty by the user takes 0 (the typed text that
    // is no number stays, for the user to correct).
    void zeroWhenLeftEmpty(NumberEdit* box);

    // The save run on OK once the rules pass; the dialog stays open while it
    // returns false (it has said why).
    void setSaver(std::function<bool()> save) { saver_ = std::move(save); }
    // The editor bound to `column`, or nullptr.
    QWidget* editorOf(const QString& column) const;
    // Gives the focus to the editor of `column` (a refused value).
    void focusColumn(const QString& column);
    // The caption of the form row holding `column`'s box, without its colon;
    // empty when the column has no labelled box.
    QString labelOf(const QString& column) const;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void addFieldRow(const QString& label, QWidget* editor);

private:
    struct Binding {
        QString column;
        QWidget* editor;
        std::function<QVariant()> read;
        std::function<void(const QVariant&)> write;
    };
    struct Rule {
        QWidget* focus;
        std::function<bool()> ok;
        QString message;
        bool selectText;
        bool required = false; // a field that must be filled: said by its label
    };
    QString messageOf(const Rule& rule) const;
    void build();
    void place();
    const Binding* bindingOf(const QWidget* editor) const;
    QVariant toColumn(const QString& column, const QVariant& v) const;

    Record* record_ = nullptr;
    QWidget* body_ = nullptr;
    QFormLayout* form_ = nullptr;
    QWidget* buttons_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<Binding> bindings_;
    std::vector<Rule> rules_;
    std::function<bool()> saver_;
    bool checkAll_ = false;
    bool onParent_ = false;
    bool placed_ = false;
    bool loading_ = false;
    struct Computed {
        NumberEdit* box;
        std::function<QVariant()> compute;
    };
    std::vector<Computed> computed_;
    QList<NumberEdit*> zeroWhenEmpty_;
};

} // namespace dalu
