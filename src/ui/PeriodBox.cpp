/*
 * Two date boxes feed one period. Leaving a box, or a value change while it lacks the focus, leads
 * to take(), which reads both dates, compares them with taken_ and emits changed() on a
 * difference.
 */
#include "ui/PeriodBox.h"

#include "ui/DateEdit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace dalu {

PeriodBox::PeriodBox(QWidget* parent, const QString& duCaption, const QString& auCaption)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Periode"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    du_ = new DateEdit(this);
    du_->setObjectName(QStringLiteral("Date_Du"));
    au_ = new DateEdit(this);
    au_->setObjectName(QStringLiteral("Date_Au"));
    for (auto [caption, box] : {std::pair{duCaption, du_}, std::pair{auCaption, au_}}) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        box->setMinimumWidth(110);
        row->addWidget(label);
        row->addWidget(box);
        connect(box, &QLineEdit::editingFinished, this, &PeriodBox::take);
        // A date picked in the calendar or cleared with its button counts at once.
        connect(box, &DateEdit::valueChanged, this, [this, box] {
            // A change made while the box has the focus waits for editingFinished, so a date still
            // being typed is not taken.
            if (!box->hasFocus()) take();
        });
    }
    row->addStretch();
}

void PeriodBox::setPeriod(const Period& p) {
    taken_ = p;
    du_->setDate(p.du);
    au_->setDate(p.au);
}

Period PeriodBox::currentMonth() {
    const QDate today = DateEdit::now().date();
    return {QDate(today.year(), today.month(), 1), today};
}

Period PeriodBox::lastDays(int days) {
    const QDate today = DateEdit::now().date();
    // lastDays(7) on the 15th runs from the 8th to the 15th; 0 gives today alone.
    return {today.addDays(-days), today};
}

// Tests `p`, not what the boxes hold; with both dates missing, the first box gets the focus.
bool PeriodBox::hasBothBounds(const Period& p) {
    if (!p.du.isValid()) {
        du_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!p.au.isValid()) {
        au_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void PeriodBox::take() {
    for (DateEdit* box : {du_, au_}) {
        box->commit();
        if (!box->acceptable()) return; // the text is kept for the user to correct
    }
    const Period p{du_->date(), au_->date()};
    if (p == taken_) return;
    // Stored before the signal, so a slot that calls period() reads the new one.
    taken_ = p;
    emit changed(p);
}

} // namespace dalu
