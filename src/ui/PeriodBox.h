#pragma once
// The one period chooser of every screen: two date boxes with their captions
// ("Du" / "Au", "Date du :" / "Date au :" ...). An empty box is no bound. The
// period is taken when the user leaves either box (or presses Enter in it);
// changed() is emitted only when it differs from the last one taken, and not
// at all while a box holds text that is no date.

#include "data/Period.h"

#include <QWidget>

class QLabel;

namespace dalu {

class DateEdit;

class PeriodBox : public QWidget {
    Q_OBJECT
public:
    explicit PeriodBox(QWidget* parent = nullptr, const QString& duCaption = QStringLiteral("Du"),
                       const QString& auCaption = QStringLiteral("Au"));

    Period period() const { return taken_; }
    // Shows and takes `p` without emitting changed().
    void setPeriod(const Period& p);
    // The first day of the current month to today (the server's clock).
    static Period currentMonth();
    // The last `days` days up to today.
    static Period lastDays(int days);
    // For a list read only over a bounded period: true when `p` has both
    // dates; otherwise the empty box takes the focus back (the list stays).
    bool hasBothBounds(const Period& p);

    DateEdit* duBox() const { return du_; }
    DateEdit* auBox() const { return au_; }

signals:
    void changed(const Period& p);

private:
    void take();

    DateEdit* du_;
    DateEdit* au_;
    Period taken_;
};

} // namespace dalu
