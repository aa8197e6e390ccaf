#pragma once
// A line edit whose text is upper case as it is typed or pasted: what the
// user sees is what is stored. Accented letters keep their accent ("é" -> "É").

#include <QLineEdit>

namespace dalu {

class UpperLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit UpperLineEdit(QWidget* parent = nullptr);
};

} // namespace dalu
