#include "ui/GridParts.h"

#include "ui/Icons.h"

#include <QLineEdit>

namespace dalu {

QLineEdit* makeFindBox(DataGrid* grid, QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setPlaceholderText(QStringLiteral(" Recherche"));
    box->setToolTip(QStringLiteral("Recherche"));
    box->setClearButtonEnabled(true);
    box->addAction(Icons::search(), QLineEdit::LeadingPosition);
    box->setMinimumWidth(220);
    if (grid)
        QObject::connect(box, &QLineEdit::textChanged, grid,
                         [grid](const QString& t) { grid->typeFindText(t); });
    return box;
}

} // namespace dalu
