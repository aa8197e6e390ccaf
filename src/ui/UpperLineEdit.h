#pragma once
// A line edit whose text is upper case as it is typed or pasted: what the
// user sees is what is stored. Accented letters keep their accent ("é" -> "É").
// It is a one-line text box (below).

#include <QLineEdit>

namespace dalu {

class UpperLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit UpperLineEdit(QWidget* parent = nullptr);
};

// One-line text boxes carry no control characters (tab, NUL, line breaks, the
// other C0 and C1 codes, the Unicode line and paragraph separators), typed or
// pasted. A paste (keyboard, context menu, middle click, drop) that would pass
// the box's maximum length is refused whole with a message naming the limit,
// never cut: the box keeps what it held.
namespace OneLineText {
// Installs the rules on `box` (once): a validator that drops the control
// characters (and upper-cases when asked), unless the box has a validator of
// its own, and the paste check.
void install(QLineEdit* box, bool upperCase = false);
// True when `box` has them.
bool installed(const QLineEdit* box);
QString clean(const QString& text);
// "Le texte collé dépasse 150 caractères : il n'a pas été collé."
QString tooLongMessage(int limit);
} // namespace OneLineText

} // namespace dalu
