// The shared editors as a person uses them: money and number edits, date
// edits, the upper-case edit and the lookup combo over real rows.

#include "data/Data1.h"
#include "data/RowSet.h"
#include "testlib/TestDatabase.h"
#include "ui/DateEdit.h"
#include "ui/LookupCombo.h"
#include "ui/Modal.h"
#include "ui/NumberEdit.h"
#include "ui/SuggestionCombo.h"
#include "ui/UpperLineEdit.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace dalu;

namespace {
// A window holding the editor under test and a second box to move the focus to.
struct Window {
    // The editor and `other` are both children of `w`, so they are deleted when the Window goes
    // out of scope at the end of a test. That is why the tests create editors with a bare `new`
    // and no `delete`. `w` must stay declared before `other`, which takes its address.
    QWidget w;
    QLineEdit* other = new QLineEdit(&w);
    explicit Window(QWidget* editor) {
        auto* l = new QVBoxLayout(&w);
        editor->setParent(&w);
        l->addWidget(editor);
        l->addWidget(other);
        w.show();
        w.activateWindow();
        // Focus moves between child widgets only count in the active window, so this waits for
        // activation. A failed QVERIFY just returns from the constructor. The test method that
        // declared the Window then runs on, with the failure already recorded.
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
};

// Types `text` into `edit` as a person would (focus in, select all, type,
// leave).
void retype(QLineEdit* edit, QWidget* next, const QString& text) {
    // The explicit Delete matters when `text` is empty: keyClicks then sends no key at all, and
    // the old content would stay in the box.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // A combo's list closes first, as a click elsewhere does.
    if (auto* combo = qobject_cast<LookupCombo*>(edit->parentWidget())) combo->hidePopup();
    // Leaving the box makes the editor take up and reformat the text, so callers check the result
    // after this line.
    next->setFocus(Qt::TabFocusReason);
}

// Any text, accents included (QTest types ASCII only).
void typeText(QWidget* w, const QString& text) {
    // Key code 0 with the character as the event's text is enough for a line edit to insert it.
    // sendEvent delivers at once and takes no ownership, so the event may live on the stack.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

// Counts exact matches. A pixel blended with its neighbour by smoothing differs in value and is
// not counted, so callers test for more than zero or for exactly zero.
int pixelsOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}
} // namespace

// Qt Test runs the private slots in declaration order on one object, so the tests share a single
// database. A slot ending in `_data` fills the table for the slot of the same name, which then
// runs once per row. Its column names must match the QFETCH names.
class TstEditors : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after `tdb`, and so destroyed before it: the connection is gone by the time the
    // test database is.
    Data1 data1;

private slots:
    // Runs once before the other tests, and a failure here skips them all. The rows get keys 1 to
    // 4 in list order, and the lookup tests count on those numbers. Only row 3 has lower-case
    // letters, which the case-sensitive test relies on.
    void initTestCase() {
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        const QStringList names{"SONATRACH", "COSIDER TRAVAUX", "Sarl Batir", "ETRHB HADDAD"};
        for (int i = 0; i < names.size(); ++i)
            exec(data1.C1(), "INSERT INTO ENTREPRISE (NUM_ENTREPRISE, ENTREPRISE) VALUES (?, ?)",
                 {i + 1, names[i]});
    }

    // ---- money and numbers

    void moneyTakesCommaOrPointAndShowsGroupedTwoDecimals_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("comma") << "12,5" << QVariant(12.5) << "12.50";
        QTest::newRow("point") << "12.5" << QVariant(12.5) << "12.50";
        // The value keeps its third decimal, 1234567.891, while the text shows two: rounding
        // belongs to the display, not to the number.
        QTest::newRow("thousands") << "1 234 567,891" << QVariant(1234567.891) << "1 234 567.89";
        QTest::newRow("negative") << "-3" << QVariant(-3.0) << "-3.00";
        QTest::newRow("empty stays empty") << "" << QVariant() << "";
        // A separator without digits gives a null value, not zero.
        QTest::newRow("a lone separator is empty") << "," << QVariant() << "";
        QTest::newRow("letters cannot be typed") << "12a,5" << QVariant(12.5) << "12.50";
        // The second comma is dropped as it is typed but the digit after it is kept, so "1,2,3"
        // becomes 1.23.
        QTest::newRow("one separator only") << "1,2,3" << QVariant(1.23) << "1.23";
    }
    void moneyTakesCommaOrPointAndShowsGroupedTwoDecimals() {
        QFETCH(QString, typed);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        auto* money = new MoneyEdit;
        Window win(money);
        // Starting from 99 makes the empty cases mean something: a null result then comes from the
        // retyping, not from a box that was empty all along.
        money->setValue(99.0);
        retype(money, win.other, typed);
        QCOMPARE(money->variant(), value);
        QCOMPARE(money->text(), shown);
    }

    void moneyEditsThePlainNumberAndKeepsAnUntouchedValueExact() {
        auto* money = new MoneyEdit;
        Window win(money);
        money->setValue(1234567.5);
        QCOMPARE(money->text(), QString("1 234 567.50"));
        // Entering the box swaps "1 234 567.50" for "1234567.50" and selects it whole, so the keys
        // typed next replace the old number instead of adding to it.
        money->setFocus(Qt::TabFocusReason);
        QCOMPARE(money->text(), QString("1234567.50"));
        QCOMPARE(money->selectedText(), money->text());

        // What is typed counts before the box is left (OK pressed with Enter).
        QTest::keyClicks(money, "8,25");
        QCOMPARE(money->value(), std::optional<double>(8.25));
        win.other->setFocus();
        QCOMPARE(money->text(), QString("8.25"));

        // A value shown rounded and not retyped is not rounded.
        money->setValue(12.345);
        // The box is entered and left with no key pressed. If leaving read the number back from
        // the text, 12.345 would come out as 12.35.
        money->setFocus();
        win.other->setFocus();
        QCOMPARE(money->value(), std::optional<double>(12.345));
        QCOMPARE(money->text(), QString("12.35"));
    }

    void wholeNumbersRefuseTheSeparator() {
        auto* n = new NumberEdit;
        // With no decimals the comma is ignored while the digits around it stay, so "12,5" gives
        // 125, not 12 or 13.
        n->setDecimals(0);
        Window win(n);
        retype(n, win.other, "12,5");
        QCOMPARE(n->variant(), QVariant(125.0));
        QCOMPARE(n->text(), QString("125"));
    }

    // Outside the limits, or digits that make no number: kept as typed, the
    // value never wrapped or emptied in silence.
    void numbersOutsideTheLimitsAreKeptAsTypedAndRefused_data() {
        QTest::addColumn<bool>("money"); // else whole numbers within 32 bits
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("acceptable");
        QTest::addColumn<QString>("shown"); // after the box is left
        QTest::addColumn<QVariant>("value");
        const QString digits400(400, '9');
        // The widest accepted amount has twelve digits before the point. One trillion, in the next
        // row, is refused, yet variant() still reports it.
        QTest::newRow("money, the widest") << true << "-999999999999,99" << true
                                           << "-999 999 999 999.99" << QVariant(-999999999999.99);
        QTest::newRow("money, a thousand billion")
            << true << "1000000000000" << false << "1000000000000" << QVariant(1e12);
        // Four hundred nines exceed the range of a double (about 1.8e308), so there is no number
        // to report and the value is null.
        QTest::newRow("money, 400 digits") << true << digits400 << false << digits400 << QVariant();
        // Two spaces in a row do not count as thousands grouping, whereas the single spaces of "1
        // 234 567,891" in the earlier test do.
        QTest::newRow("money, spaces that are no grouping")
            << true << "1  000" << false << "1  000" << QVariant();
        QTest::newRow("whole, the largest")
            << false << "2147483647" << true << "2147483647" << QVariant(2147483647.0);
        // This fits a double but not 32 bits. The value must come back as the full 99999999999,
        // not wrapped into the 32-bit range.
        QTest::newRow("whole, eleven digits")
            << false << "99999999999" << false << "99999999999" << QVariant(99999999999.0);
        QTest::newRow("whole, below the smallest")
            << false << "-2147483649" << false << "-2147483649" << QVariant(-2147483649.0);
    }
    void numbersOutsideTheLimitsAreKeptAsTypedAndRefused() {
        QFETCH(bool, money);
        QFETCH(QString, typed);
        QFETCH(bool, acceptable);
        QFETCH(QString, shown);
        QFETCH(QVariant, value);
        // A MoneyEdit is tested with its own built-in limits and decimals. A plain NumberEdit is
        // set here to whole numbers within 32 bits.
        NumberEdit* n = money ? new MoneyEdit : new NumberEdit;
        if (!money) {
            n->setDecimals(0);
            n->setLimits(-2147483648.0, 2147483647.0);
        }
        Window win(n);
        retype(n, win.other, typed);
        QCOMPARE(n->acceptable(), acceptable);
        // problem() is empty exactly when acceptable() is true, so a form can use either one to
        // decide whether to stop.
        QCOMPARE(n->problem().isEmpty(), acceptable);
        QCOMPARE(n->text(), shown);
        // A refused number can still come out of variant(), so code that reads the value has to
        // ask acceptable() first.
        QCOMPARE(n->variant(), value);
        // Back in the box: the same text to correct.
        n->setFocus();
        QCOMPARE(n->acceptable(), acceptable);
        // Only refused text is compared. Accepted money changes on focus from the grouped form to
        // the plain one, so it would not equal what was typed.
        if (!acceptable) QCOMPARE(n->text(), typed);
    }

    // ---- dates

    void datesAreTypedDayFirst_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QDate>("date");
        QTest::newRow("full") << "25/12/2024" << true << QDate(2024, 12, 25);
        QTest::newRow("short year") << "25/12/24" << true << QDate(2024, 12, 25);
        QTest::newRow("digits") << "25122024" << true << QDate(2024, 12, 25);
        QTest::newRow("one digit day and month") << "5/1/2024" << true << QDate(2024, 1, 5);
        QTest::newRow("dashes") << "25-12-2024" << true << QDate(2024, 12, 25);
        // An empty box is a valid entry meaning no date: parsing succeeds and gives an invalid
        // QDate.
        QTest::newRow("empty") << "" << true << QDate();
        QTest::newRow("no such day") << "31/02/2024" << false << QDate();
        QTest::newRow("words") << "demain" << false << QDate();
        QTest::newRow("a time in a date box") << "25/12/2024 10:00" << false << QDate();
    }
    void datesAreTypedDayFirst() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QDate, date);
        // parse() works on the string it is given, so this editor needs neither a window nor the
        // focus.
        DateEdit edit;
        bool parsed = false;
        const QDateTime dt = edit.parse(typed, &parsed);
        QCOMPARE(parsed, ok);
        // For refused text only the flag is checked. The date in those rows just fills the column.
        if (ok) QCOMPARE(dt.date(), date);
    }

    // Refused text stays as typed for the user to correct, never cleared;
    // the value stays what it was.
    void aDateOutsideTheRangeOrImpossibleIsRefused() {
        auto* d = new DateEdit;
        Window win(d);
        d->setRange(QDate(2000, 1, 1), QDate(3000, 1, 1));
        d->setDate(QDate(2024, 5, 1));
        // The spy is created after setDate, so the starting value is not among the signals counted
        // below.
        QSignalSpy changed(d, &DateEdit::valueChanged);

        retype(d, win.other, "31/12/1999");
        QCOMPARE(d->date(), QDate(2024, 5, 1));
        QCOMPARE(d->text(), QString("31/12/1999"));
        QVERIFY(!d->acceptable());
        QCOMPARE(
            d->problem(),
            QString("La date 31/12/1999 doit être comprise entre le 01/01/2000 et le 01/01/3000."));
        retype(d, win.other, "31/02/2026");
        QCOMPARE(d->text(), QString("31/02/2026"));
        QCOMPARE(d->problem(),
                 QString("« 31/02/2026 » n'est pas une date valide (jour/mois/année)."));
        // A date entered from code passes through the same range check as a typed one: one day
        // past the upper end returns false and leaves the value alone.
        QVERIFY(!d->enter(QDate(3000, 1, 2)));
        QCOMPARE(d->date(), QDate(2024, 5, 1));
        // Three refusals, two typed and one through enter(), must not announce any change.
        QCOMPARE(changed.size(), 0);

        // The ends of the range are allowed, so the first day itself is taken and gives the single
        // valueChanged.
        retype(d, win.other, "01/01/2000");
        QVERIFY(d->acceptable());
        QCOMPARE(d->variant(), QVariant(QDate(2000, 1, 1)));
        QCOMPARE(changed.size(), 1);
    }

    void theCalendarPicksClearsAndSetsToday() {
        // The clock is set for the class, not for one editor, so it also holds for date edits
        // created later until the last line of this test clears it. A fixed time makes the result
        // of the "today" button predictable.
        DateEdit::setClock([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 41)); });
        auto* d = new DateTimeEdit;
        Window win(d);
        d->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 30)));
        QCOMPARE(d->text(), QString("01/05/2024 14:30"));

        // A day picked in the calendar keeps the time of day.
        d->setFocus();
        QTest::keyClick(d, Qt::Key_F4);
        QVERIFY(d->isCalendarVisible());
        // Selecting a date here only moves the calendar's selection. The Return key, sent to
        // whichever widget has the focus while the calendar is open, makes the choice and closes
        // it.
        d->calendar()->setSelectedDate(QDate(2024, 5, 20));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!d->isCalendarVisible());
        QCOMPARE(d->variant(), QVariant(QDateTime(QDate(2024, 5, 20), QTime(14, 30))));

        d->showCalendar();
        QTest::mouseClick(d->clearButton(), Qt::LeftButton);
        QVERIFY(!d->isCalendarVisible());
        QVERIFY(d->variant().isNull());
        QCOMPARE(d->text(), QString());

        d->showCalendar();
        // On an editor with a time, "today" sets the clock's time as well: 14/03/2026 09:41, not
        // the earlier 14:30.
        QTest::mouseClick(d->todayButton(), Qt::LeftButton);
        QCOMPARE(d->variant(), QVariant(QDateTime(QDate(2026, 3, 14), QTime(9, 41))));

        // Today outside the range cannot be chosen.
        d->setRange(QDate(2000, 1, 1), QDate(2025, 12, 31));
        d->showCalendar();
        QVERIFY(!d->todayButton()->isEnabled());
        d->hideCalendar();
        DateEdit::setClock({});
    }

    // ---- upper case

    void whatIsTypedIsUpperCase() {
        auto* u = new UpperLineEdit;
        Window win(u);
        u->setFocus();
        typeText(u, "béton armé n°2");
        QCOMPARE(u->text(), QString("BÉTON ARMÉ N°2"));
        // insert() bypasses key events, so this shows that upper-casing covers text put in by code
        // as well as typed keys.
        u->insert(" ext");
        QCOMPARE(u->text(), QString("BÉTON ARMÉ N°2 EXT"));
    }

    // ---- lookup combo

    void theComboShowsTheTextOfItsKey() {
        auto* c = new LookupCombo;
        Window win(c);
        QSignalSpy keys(c, &LookupCombo::keyChanged);
        c->setKey(3); // before the rows: shown once they come
        QCOMPARE(c->currentText(), QString());
        // The second argument names the key column and the third the column shown. Other columns
        // of the chosen row stay readable through value().
        c->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM");
        QCOMPARE(c->currentText(), QString("3 Sarl Batir"));
        QCOMPARE(c->value("ENTREPRISE").toString(), QString("Sarl Batir"));
        c->setKey(1);
        QCOMPARE(c->currentText(), QString("1 SONATRACH"));
        c->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM"); // a refresh keeps it
        QCOMPARE(c->key(), QVariant(1));
        QCOMPARE(c->currentText(), QString("1 SONATRACH"));
        // The two signals come from the two setKey calls. Neither setRows call adds one, though
        // the first brought up the text for a key already set.
        QCOMPARE(keys.size(), 2);
        QCOMPARE(c->maxVisibleItems(), 20);
    }

    void typingFiltersByContainsAndHighlightsTheMatch() {
        auto* c = new LookupCombo;
        Window win(c);
        c->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM");
        QSignalSpy keys(c, &LookupCombo::keyChanged);
        c->setFocus();
        // Only the texts of rows 1 and 2 contain "ra" in any case. Row 3 has both letters, but not
        // side by side in that order.
        QTest::keyClicks(c, "ra");
        QVERIFY(c->isListVisible());
        QCOMPARE(c->listedTexts(), (QStringList{"1 SONATRACH", "2 COSIDER TRAVAUX"}));
        // This has to equal the colour the list paints behind a match, because pixelsOf() compares
        // exactly.
        const QRgb yellow = QColor(255, 222, 89).rgb();
        QVERIFY(pixelsOf(c->listView()->viewport()->grab().toImage(), yellow) > 0);

        // Keys typed while the list holds the keyboard go on to the text.
        QTest::keyClicks(c->listView(), "v");
        QCOMPARE(c->currentText(), QString("rav"));
        QCOMPARE(c->listedTexts(), QStringList{"2 COSIDER TRAVAUX"});
        // Return takes the one row left without a Down key first, so the filtered list already has
        // a current row.
        QTest::keyClick(c->listView(), Qt::Key_Return);
        QVERIFY(!c->isListVisible());
        QCOMPARE(c->key(), QVariant(2));
        QCOMPARE(c->currentText(), QString("2 COSIDER TRAVAUX"));
        // Typing and filtering announce nothing. The single signal comes from the choice itself.
        QCOMPARE(keys.size(), 1);

        // The whole list, from the arrow, has nothing highlighted.
        c->showPopup();
        QCOMPARE(c->listedTexts().size(), 4);
        QCOMPARE(c->listView()->currentIndex().row(), 1); // the chosen row
        QCOMPARE(pixelsOf(c->listView()->viewport()->grab().toImage(), yellow), 0);
        QTest::keyClick(c->listView(), Qt::Key_Down);
        QTest::keyClick(c->listView(), Qt::Key_Return);
        QCOMPARE(c->key(), QVariant(3));
    }

    // Typed without accents or case, as French users type: the lookup list
    // and the suggestions offer the accented texts, the typed part
    // highlighted, and a whole text typed so picks its row.
    void listsMatchWithoutAccents() {
        auto* c = new LookupCombo;
        Window win(c);
        // With plain items the text is its own key, so the keys compared below are strings.
        c->setItems({"BÉTON ARMÉ", "TERRASSEMENT", "béton de propreté", "Décaissement"});
        c->setFocus();
        QTest::keyClicks(c, "beton");
        QCOMPARE(c->listedTexts(), (QStringList{"BÉTON ARMÉ", "béton de propreté"}));
        const QRgb yellow = QColor(255, 222, 89).rgb();
        QVERIFY(pixelsOf(c->listView()->viewport()->grab().toImage(), yellow) > 0);
        c->hidePopup();
        // The text is set from code, so commit() is called directly to match it to a row. The key
        // takes the row's own spelling, "BÉTON ARMÉ", not the one typed.
        c->lineEdit()->setText("beton arme");
        c->commit();
        QCOMPARE(c->key(), QVariant("BÉTON ARMÉ"));
        c->lineEdit()->clear();
        c->setFocus();
        typeText(c->lineEdit(), "DEC");
        QCOMPARE(c->listedTexts(), QStringList{"Décaissement"});
        c->hidePopup();

        auto* s = new SuggestionCombo;
        Window other(s);
        s->setSuggestions({"AVANCE SUR TRAVAUX", "Règlement facture", "REGLAGE"});
        s->setFocus();
        QTest::keyClicks(s->lineEdit(), "regle");
        // completionModel() holds just the rows that match the current prefix. "regle" fits
        // "Règlement facture", but not "REGLAGE", whose fifth letter differs.
        QAbstractItemModel* offered = s->completer()->completionModel();
        QStringList texts;
        for (int r = 0; r < offered->rowCount(); ++r)
            texts << offered->index(r, 0).data(Qt::DisplayRole).toString();
        QCOMPARE(texts, QStringList{"Règlement facture"});
    }

    void newRowsWhileTypingKeepWhatIsTyped() {
        auto* c = new LookupCombo;
        Window win(c);
        c->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM");
        c->setKey(1);
        c->setFocus();
        // Selecting everything makes "cos" replace the text of row 1, so the box holds a search in
        // progress while key 1 was the last one chosen.
        c->lineEdit()->selectAll();
        QTest::keyClicks(c, "cos");
        QVERIFY(c->isListVisible());
        // Another workstation's save refreshes the rows meanwhile.
        RowSet more = companies();
        // The values follow the column order of the query in companies(): key, name, shown text.
        more.appendRow({9, "COSMOS BTP", "9 COSMOS BTP"});
        c->setRows(more, "NUM_ENTREPRISE", "NUM_NOM");
        QCOMPARE(c->currentText(), QString("cos"));
        QCOMPARE(c->lineEdit()->cursorPosition(), 3);
        QVERIFY(c->isListVisible());
        QCOMPARE(c->listedTexts(), (QStringList{"2 COSIDER TRAVAUX", "9 COSMOS BTP"}));
        // The first match is current after the refresh, so one Down reaches the new row with key
        // 9.
        QTest::keyClick(c->listView(), Qt::Key_Down);
        QTest::keyClick(c->listView(), Qt::Key_Return);
        QCOMPARE(c->key(), QVariant(9));
        QCOMPARE(c->currentText(), QString("9 COSMOS BTP"));
        // Not typing: a refresh shows the chosen row's new text.
        more.setValue(4, 2, "9 COSMOS BTP ET FILS");
        c->setRows(more, "NUM_ENTREPRISE", "NUM_NOM");
        QCOMPARE(c->currentText(), QString("9 COSMOS BTP ET FILS"));
    }

    void caseSensitiveFilteringIsAnOption() {
        auto* c = new LookupCombo;
        Window win(c);
        c->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM");
        c->setCaseSensitive(true);
        c->setFocus();
        QTest::keyClicks(c, "a");
        QCOMPARE(c->listedTexts(), (QStringList{"3 Sarl Batir"}));
        c->hidePopup();
    }

    void aTextOutsideTheListIsRefusedUnlessNewTextsAreAccepted() {
        auto* c = new LookupCombo;
        Window win(c);
        c->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM");
        c->setKey(4);
        // The line edit is passed rather than the combo, and retype() finds the combo as its
        // parent to close the list. Unlike a date edit, which keeps refused text, the combo goes
        // back to the text of its current key.
        retype(c->lineEdit(), win.other, "nulle part");
        QCOMPARE(c->key(), QVariant(4));
        QCOMPARE(c->currentText(), QString("4 ETRHB HADDAD"));
        retype(c->lineEdit(), win.other, "1 sonatrach"); // a row's text, any case
        QCOMPARE(c->key(), QVariant(1));
        // An emptied box is no refusal: it clears the key to null.
        retype(c->lineEdit(), win.other, "");
        QVERIFY(c->key().isNull());
        // What was refused stays known (a message names it) until a row is chosen.
        retype(c->lineEdit(), win.other, "nulle part");
        QCOMPARE(c->refusedText(), QString("nulle part"));
        retype(c->lineEdit(), win.other, "1 sonatrach");
        QVERIFY(c->refusedText().isEmpty());

        // Entered by Tab, a long text is selected whole and shows its start.
        c->setKey(1);
        // At this width a cursor at the end would scroll the start of the text out of sight.
        // Position 0 with everything selected keeps the beginning visible.
        c->resize(60, c->height()); // narrower than its text
        win.other->setFocus();
        QTest::keyClick(win.other, Qt::Key_Tab);
        QTRY_VERIFY(c->hasFocus());
        QCOMPARE(c->lineEdit()->selectedText(), c->lineEdit()->text());
        QCOMPARE(c->lineEdit()->cursorPosition(), 0);

        auto* types = new LookupCombo;
        Window win2(types);
        types->setItems({"F3", "VILLA"});
        types->setAcceptsNewText(true);
        types->setUpperCase(true);
        retype(types->lineEdit(), win2.other, "duplex");
        QCOMPARE(types->key(), QVariant("DUPLEX"));
        QCOMPARE(types->currentText(), QString("DUPLEX"));
        // With new texts accepted, a partial match is not completed to "VILLA": what was typed
        // becomes the key, in upper case.
        retype(types->lineEdit(), win2.other, "vil");
        QCOMPARE(types->key(), QVariant("VIL"));
    }

    void theListShowsTwentyRows() {
        auto* c = new LookupCombo;
        Window win(c);
        QStringList many;
        // Thirty items exceed the limit of twenty, so the height measured below comes from the
        // limit and not from the number of items.
        for (int i = 1; i <= 30; ++i)
            many << QString("LOT %1").arg(i);
        c->setItems(many);
        c->showPopup();
        QListView* v = c->listView();
        QCOMPARE(v->viewport()->height() / v->sizeHintForRow(0), 20);
        c->hidePopup();
    }

    // Escape pressed in any open drop-down (lookup list, plain list,
    // suggestions, calendar) closes that list only: the editor stays open
    // with what was typed; a second Escape is the editor's "Annuler".
    void escapeClosesTheOpenListOnly_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"lookup", "plain", "suggestion", "date"})
            QTest::newRow(k) << QString(k);
    }
    void escapeClosesTheOpenListOnly() {
        QFETCH(QString, kind);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* typed = new QLineEdit(&dialog);
        layout->addWidget(typed);
        LookupCombo* lookup = nullptr;
        QComboBox* plain = nullptr;
        SuggestionCombo* suggestion = nullptr;
        DateEdit* date = nullptr;
        QWidget* box = nullptr;
        // Exactly one of the four typed pointers is set, and `box` points to the same widget. The
        // lambda below relies on this: it reaches `date` only when the other three are null.
        if (kind == "lookup") {
            box = lookup = new LookupCombo(&dialog);
            lookup->setRows(companies(), "NUM_ENTREPRISE", "NUM_NOM");
        } else if (kind == "plain") {
            box = plain = new QComboBox(&dialog);
            plain->addItems({"Espèce", "Chèque", "Virement"});
        } else if (kind == "suggestion") {
            box = suggestion = new SuggestionCombo(&dialog);
            suggestion->setSuggestions({"AVANCE", "SOLDE", "AVOIR"});
        } else {
            box = date = new DateEdit(&dialog);
        }
        layout->addWidget(box);
        const auto listOpen = [&] {
            if (lookup) return lookup->isListVisible();
            if (plain) return plain->view()->isVisible();
            if (suggestion) return suggestion->completer()->popup()->isVisible();
            return date->isCalendarVisible();
        };
        // The checks inside the script return from the lambda alone. These start as false so that
        // a script that stopped early still fails the checks after the dialog closes.
        bool stayedOpen = false, listClosed = false;
        QString kept;
        // Modal::exec does not return until the dialog has closed, so the key presses must be
        // handed over beforehand. The lambda captures by reference, which holds because the dialog
        // runs within this same scope.
        ModalScript script({[&](QDialog& d) {
            typed->setFocus();
            QTest::keyClicks(typed, "1500");
            box->setFocus();
            if (lookup) QTest::keyClicks(lookup->lineEdit(), "so");
            if (plain) plain->showPopup();
            if (suggestion) QTest::keyClicks(suggestion->lineEdit(), "av");
            if (date) QTest::keyClick(date, Qt::Key_F4);
            QTRY_VERIFY(listOpen());
            // While a drop-down is open, the keyboard belongs to the popup, so Escape is sent to
            // its focus widget, or to the popup itself if it has none.
            QWidget* popup = QApplication::activePopupWidget();
            QVERIFY(popup);
            QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
            QTRY_VERIFY(!listOpen());
            listClosed = true;
            // Read between the two Escapes: after the second one the dialog is closed and its
            // visibility would say nothing about the first.
            stayedOpen = d.isVisible();
            kept = typed->text();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }});
        QCOMPARE(Modal::exec(dialog), int(QDialog::Rejected));
        QVERIFY(listClosed);
        QVERIFY(stayedOpen);
        QCOMPARE(kept, QString("1500"));
    }

private:
    // Fetches a new RowSet on each call, so a test can change its copy. The order by key puts key
    // n at row n - 1, which the tests that use row numbers depend on. NUM_NOM joins key and name
    // with a space, giving the texts the combos show.
    RowSet companies() {
        return RowSet::fetch(data1.C1(), "SELECT NUM_ENTREPRISE, ENTREPRISE, "
                                         "NUM_ENTREPRISE || ' ' || ENTREPRISE AS NUM_NOM "
                                         "FROM ENTREPRISE ORDER BY NUM_ENTREPRISE");
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstEditors)
#include "tst_editors.moc"
