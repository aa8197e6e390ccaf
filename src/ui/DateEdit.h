#pragma once
// Date and date-and-time edits: typed as day/month/year ("25/12/2024",
// "25/12/24", "25122024"), or picked in a calendar that drops down from the
// button at the right (F4 or Alt+Down), whose "Aujourd'hui" and "Effacer"
// buttons set today's date or empty the value. An empty box is an empty value.
// Typed text that is no date (31/02/2026) or a date outside the allowed range
// is refused: the value stays what it was, and the text stays as typed for the
// user to correct, never cleared; acceptable() is false and problem() says why.

#include <QDateTime>
#include <QLineEdit>
#include <QVariant>
#include <functional>

class QCalendarWidget;
class QFrame;
class QPushButton;

namespace dalu {

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    bool hasTime() const { return withTime_; }

    // Dates the user may enter, both included (a null bound: no limit).
    void setRange(const QDate& min, const QDate& max);
    QDate minimumDate() const { return min_; }
    QDate maximumDate() const { return max_; }
    bool inRange(const QDate& d) const;

    // The value, including what is being typed when it is a valid date.
    QDate date() const;
    QDateTime dateTime() const;
    // Set by the program: not checked against the range (a stored value is
    // shown as it is).
    void setDate(const QDate& d);
    void setDateTime(const QDateTime& dt);
    // QDate (or QDateTime with the time); null when empty.
    QVariant variant() const;
    void setVariant(const QVariant& v);

    // What the user does; false when refused (out of range).
    void clearValue();
    bool setToday();
    bool enter(const QDate& d);

    // Takes the typed text as the value; false when refused (the text stays).
    bool commit();
    // The text is empty, the value, or a date within the range.
    bool acceptable() const;
    // Why it is not, in French; empty when it is.
    QString problem() const;

    // Text of a value as the box shows it, and the reading of typed text.
    QString textOf(const QDateTime& dt) const;
    QDateTime parse(const QString& text, bool* ok) const;

    // Where "today" comes from (the server's clock in the program).
    static void setClock(std::function<QDateTime()> now);
    static QDateTime now();

    // The drop-down calendar.
    void showCalendar();
    void hideCalendar();
    bool isCalendarVisible() const;
    QCalendarWidget* calendar() const;
    QPushButton* todayButton() const;
    QPushButton* clearButton() const;

signals:
    void valueChanged();

protected:
    DateEdit(bool withTime, QWidget* parent);
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build();
    void makePopup() const;
    void makePopupNow();
    void store(const QDateTime& dt);

    bool withTime_ = false;
    QDateTime value_; // invalid: empty
    QDate min_, max_;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    QPushButton* today_ = nullptr;
    QPushButton* clear_ = nullptr;
};

// Day/month/year and hours:minutes ("25/12/2024 14:30"); a date without a time
// is taken at 00:00, and a date picked in the calendar keeps the time.
class DateTimeEdit : public DateEdit {
    Q_OBJECT
public:
    explicit DateTimeEdit(QWidget* parent = nullptr);
};

} // namespace dalu
