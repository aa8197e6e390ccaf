/*
 * Keeps a date value beside the text that shows it, and lets the two differ while the user types.
 * Text that differs from the formatted value is parsed and checked against the range; commit()
 * then stores it, or leaves both text and value alone. The calendar popup commits pending text
 * before it opens and passes a picked day to enter(). Each change of value ends in store(), which
 * rewrites the text and emits valueChanged. The setters meant for the program reach store()
 * without a range check.
 */
#include "ui/DateEdit.h"

#include "ui/Icons.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace dalu {

namespace {
// One clock shared by all date boxes. As a local static it is built on first use, whatever the
// order of static initialisation.
std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

DateEdit::DateEdit(QWidget* parent) : DateEdit(false, parent) {}

DateEdit::DateEdit(bool withTime, QWidget* parent) : QLineEdit(parent), withTime_(withTime) {
    build();
}

DateTimeEdit::DateTimeEdit(QWidget* parent) : DateEdit(true, parent) {}

void DateEdit::build() {
    QAction* drop = addAction(Icons::calendar(), QLineEdit::TrailingPosition);
    drop->setToolTip(QStringLiteral("Calendrier"));
    connect(drop, &QAction::triggered, this, &DateEdit::showCalendar);
    // Fires on Enter and on loss of focus. The result can be ignored, since refused text stays in
    // the box and problem() still explains it.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

// The calendar is made when first needed: a screen with many date boxes
// opens without making a calendar for each.
void DateEdit::makePopup() const {
    // The const getters need the popup too, hence the const_cast: building it does not alter the
    // value of the box.
    if (popup_) return;
    auto* self = const_cast<DateEdit*>(this);
    self->makePopupNow();
}

void DateEdit::makePopupNow() {
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(popup_);
    box->setContentsMargins(2, 2, 2, 2);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setLocale(QLocale(QLocale::French, QLocale::France));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setGridVisible(true);
    box->addWidget(calendar_);
    auto* buttons = new QHBoxLayout;
    today_ = new QPushButton(QStringLiteral("Aujourd'hui"), popup_);
    clear_ = new QPushButton(QStringLiteral("Effacer"), popup_);
    for (QPushButton* b : {today_, clear_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);

    // The popup is hidden before the value changes, so handlers of valueChanged run with the
    // calendar already closed.
    auto pick = [this](const QDate& d) {
        hideCalendar();
        enter(d);
    };
    connect(calendar_, &QCalendarWidget::clicked, this, pick);
    connect(calendar_, &QCalendarWidget::activated, this, pick);
    connect(today_, &QPushButton::clicked, this, [this] {
        hideCalendar();
        setToday();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        hideCalendar();
        clearValue();
    });
    // A range set before the popup existed was only recorded, so it is applied here.
    // QCalendarWidget ignores a range with an invalid bound, so far-off dates stand in for a
    // missing one.
    calendar_->setDateRange(min_.isValid() ? min_ : QDate(100, 1, 1),
                            max_.isValid() ? max_ : QDate(9999, 12, 31));
}

QCalendarWidget* DateEdit::calendar() const {
    makePopup();
    return calendar_;
}

QPushButton* DateEdit::todayButton() const {
    makePopup();
    return today_;
}

QPushButton* DateEdit::clearButton() const {
    makePopup();
    return clear_;
}

void DateEdit::setClock(std::function<QDateTime()> now) {
    clock() = std::move(now);
}

QDateTime DateEdit::now() {
    return clock() ? clock()() : QDateTime::currentDateTime();
}

// The present value is not checked again. If it falls outside the new range it stays, and
// problem() accepts it as long as its text is unedited.
void DateEdit::setRange(const QDate& min, const QDate& max) {
    min_ = min;
    max_ = max;
    if (calendar_)
        calendar_->setDateRange(min.isValid() ? min : QDate(100, 1, 1),
                                max.isValid() ? max : QDate(9999, 12, 31));
}

bool DateEdit::inRange(const QDate& d) const {
    return (!min_.isValid() || d >= min_) && (!max_.isValid() || d <= max_);
}

// Other methods compare text() with this result to tell whether the user has changed anything, so
// the format must stay the same for a given value. Seconds do not appear in it.
QString DateEdit::textOf(const QDateTime& dt) const {
    if (!dt.isValid()) return QString();
    return dt.toString(withTime_ ? QStringLiteral("dd/MM/yyyy HH:mm")
                                 : QStringLiteral("dd/MM/yyyy"));
}

// Three outcomes: ok with a valid result is a date, ok with an invalid result is an empty box, and
// not ok is unreadable text. The range is left to the callers.
QDateTime DateEdit::parse(const QString& text, bool* ok) const {
    *ok = true;
    // Runs of spaces shrink to one, so the first space reliably separates date and time.
    const QString t = text.simplified();
    if (t.isEmpty()) return {};
    *ok = false;

    const qsizetype space = t.indexOf(QLatin1Char(' '));
    const QString datePart = space < 0 ? t : t.left(space);
    const QString timePart = space < 0 ? QString() : t.mid(space + 1);
    if (!timePart.isEmpty() && !withTime_) return {};

    int d = 0, m = 0, y = 0;
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    // "251224" gives 25, 12 and 24 + 2000 = 2024, while "25122024" has its year in full. Other
    // lengths are ambiguous and refused.
    if (digitsOnly.match(datePart).hasMatch()) {
        if (datePart.size() != 6 && datePart.size() != 8) return {};
        d = datePart.mid(0, 2).toInt();
        m = datePart.mid(2, 2).toInt();
        y = datePart.mid(4).toInt();
        if (datePart.size() == 6) y += 2000;
    } else {
        static const QRegularExpression separators(QStringLiteral("[/.\\-]"));
        const QStringList parts = datePart.split(separators);
        if (parts.size() < 2 || parts.size() > 3) return {};
        // Also catches empty parts: "25//24" splits into "25", "" and "24" and is refused.
        for (const QString& p : parts)
            if (!digitsOnly.match(p).hasMatch()) return {};
        d = parts[0].toInt();
        m = parts[1].toInt();
        if (parts.size() == 3) {
            y = parts[2].toInt();
            // One or two digits count from 2000, so "5/3/7" is 5 March 2007. A year of three
            // digits is refused.
            if (parts[2].size() <= 2)
                y += 2000;
            else if (parts[2].size() != 4)
                return {};
        } else {
            // "25/12" takes its year from the shared clock, not directly from the system date.
            y = now().date().year();
        }
    }
    const QDate date(y, m, d);
    if (!date.isValid()) return {};

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        // Minutes and seconds are optional but need two digits each. "14" becomes 14:00, because a
        // group that did not match converts to 0. "24:00" fits the pattern and is refused by the
        // QTime check.
        static const QRegularExpression hm(
            QStringLiteral("^([0-9]{1,2})(?::([0-9]{2}))?(?::([0-9]{2}))?$"));
        const auto match = hm.match(timePart);
        if (!match.hasMatch()) return {};
        time =
            QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!time.isValid()) return {};
    }
    *ok = true;
    return QDateTime(date, time);
}

QDateTime DateEdit::dateTime() const {
    // Unedited text returns the stored value itself, since parsing the text again would lose
    // seconds it does not show.
    if (text() == textOf(value_)) return value_;
    bool ok = false;
    const QDateTime typed = parse(text(), &ok);
    if (!ok || (typed.isValid() && !inRange(typed.date()))) return value_;
    return typed;
}

QDate DateEdit::date() const {
    const QDateTime dt = dateTime();
    return dt.isValid() ? dt.date() : QDate();
}

void DateEdit::store(const QDateTime& dt) {
    // The value is set before the text, so that handlers of textChanged and valueChanged already
    // read the new one. The signal is sent even when the value is the same.
    value_ = dt;
    setText(textOf(dt));
    emit valueChanged();
}

void DateEdit::setDate(const QDate& d) {
    store(d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime());
}

void DateEdit::setDateTime(const QDateTime& dt) {
    if (!dt.isValid() || withTime_) {
        store(dt);
        return;
    }
    store(QDateTime(dt.date(), QTime(0, 0)));
}

QVariant DateEdit::variant() const {
    const QDateTime dt = dateTime();
    if (!dt.isValid()) return QVariant();
    return withTime_ ? QVariant(dt) : QVariant(dt.date());
}

void DateEdit::setVariant(const QVariant& v) {
    if (v.isNull() || !v.isValid()) {
        store({});
    } else if (v.typeId() == QMetaType::QDate) {
        setDate(v.toDate());
    } else if (v.typeId() == QMetaType::QDateTime) {
        setDateTime(v.toDateTime());
    } else {
        bool ok = false;
        // The box's own format is tried first, then ISO. "2024-12-25" is read as day 2024 of month
        // 12, which is no date, so it falls through to ISO. Text that fits neither empties the
        // box.
        const QDateTime dt = parse(v.toString(), &ok);
        setDateTime(ok ? dt : QDateTime::fromString(v.toString(), Qt::ISODate));
    }
}

void DateEdit::clearValue() {
    store({});
}

bool DateEdit::setToday() {
    const QDateTime n = now();
    if (!inRange(n.date())) return false;
    // Seconds are cut off so that the stored value equals what the box shows.
    store(withTime_ ? QDateTime(n.date(), QTime(n.time().hour(), n.time().minute()))
                    : QDateTime(n.date(), QTime(0, 0)));
    return true;
}

bool DateEdit::enter(const QDate& d) {
    if (!d.isValid()) {
        clearValue();
        return true;
    }
    if (!inRange(d)) {
        setText(textOf(value_));
        return false;
    }
    // With 25/12/2024 14:30 stored, picking 3 January 2025 gives 03/01/2025 14:30. Only the stored
    // time is used, which is why showCalendar() commits typed text first.
    const QTime keep = withTime_ && value_.isValid() ? value_.time() : QTime(0, 0);
    store(QDateTime(d, keep));
    return true;
}

bool DateEdit::commit() {
    if (!problem().isEmpty()) return false;
    // Unedited text counts as success but must not reach store(), or each loss of focus would emit
    // valueChanged.
    if (text() == textOf(value_)) return true;
    bool ok = false;
    // problem() has already parsed this text successfully, so ok needs no test. Blank text yields
    // an invalid value and empties the box.
    store(parse(text(), &ok));
    return true;
}

bool DateEdit::acceptable() const {
    return problem().isEmpty();
}

QString DateEdit::problem() const {
    // Tested before the range, so a value set by the program is accepted even outside it.
    if (text() == textOf(value_)) return {};
    bool ok = false;
    const QDateTime typed = parse(text(), &ok);
    const QString shown = text().trimmed();
    if (!ok) {
        return withTime_ ? QStringLiteral("« %1 » n'est pas une date valide (jour/mois/année "
                                          "heures:minutes).")
                               .arg(shown)
                         : QStringLiteral("« %1 » n'est pas une date valide (jour/mois/année).")
                               .arg(shown);
    }
    if (!typed.isValid() || inRange(typed.date())) return {};
    const QString format = QStringLiteral("dd/MM/yyyy");
    if (min_.isValid() && max_.isValid())
        return QStringLiteral("La date %1 doit être comprise entre le %2 et le %3.")
            .arg(typed.date().toString(format), min_.toString(format), max_.toString(format));
    if (min_.isValid())
        return QStringLiteral("La date %1 doit être au plus tôt le %2.")
            .arg(typed.date().toString(format), min_.toString(format));
    // Only an upper bound can be at fault here: a date out of range needs some bound, and the
    // cases with min_ have returned.
    return QStringLiteral("La date %1 doit être au plus tard le %2.")
        .arg(typed.date().toString(format), max_.toString(format));
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 || ((e->modifiers() & Qt::AltModifier) &&
                                   (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up))) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateEdit::showCalendar() {
    commit();
    makePopup();
    const QDate today = now().date();
    today_->setEnabled(inRange(today));
    QDate shown = value_.isValid() ? value_.date() : today;
    // With an empty box, today 10/03/2025 and a minimum of 01/06/2025, the calendar opens on
    // 01/06/2025.
    if (min_.isValid() && shown < min_) shown = min_;
    if (max_.isValid() && shown > max_) shown = max_;
    calendar_->setSelectedDate(shown);

    // The height and width used below are right only once the layout has sized the popup.
    popup_->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Flips above the box when there is no room below. With the box from 976 to 1000, a popup
        // 250 high and a screen ending at 1079, 1250 is too low, so it goes to 726.
        if (at.y() + popup_->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
        at.setX(qBound(area.left(), at.x(), area.right() - popup_->width()));
    }
    popup_->move(at);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void DateEdit::hideCalendar() {
    if (popup_) popup_->hide();
}

bool DateEdit::isCalendarVisible() const {
    return popup_ && popup_->isVisible();
}

} // namespace dalu
