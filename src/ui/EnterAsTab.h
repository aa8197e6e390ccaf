#pragma once
// Enter moves the focus to the next control, as Tab does, everywhere in a
// window (check boxes included). Push buttons keep Enter (it presses them)
// and multi-line boxes keep it (it starts a new line); so does any control
// that takes the key itself.

#include <QObject>

class QWidget;

namespace dalu {

class EnterAsTab : public QObject {
    Q_OBJECT
public:
    // Installs the behaviour on `window` (owned by it).
    static EnterAsTab* install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EnterAsTab(QWidget* window);
    QWidget* window_;
};

// True for the controls that keep Enter for themselves.
bool keepsEnter(const QWidget* w);

} // namespace dalu
