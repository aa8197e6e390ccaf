/*
 * Builds the two pieces a screen puts around a DataGrid: a search box wired to the grid, and a
 * coloured title bar that takes in ready-made tool widgets. The box can itself be one of those
 * tools.
 */
#include "ui/GridParts.h"

#include "ui/GridStyles.h"
#include "ui/Icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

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
    // With the grid as context object, the connection ends when the grid is destroyed, so the
    // lambda can't reach a dead pointer. Without a grid the box is left unconnected.
    if (grid)
        QObject::connect(box, &QLineEdit::textChanged, grid,
                         [grid](const QString& t) { grid->typeFindText(t); });
    return box;
}

QWidget* makeTitlePanel(QWidget* parent, const QString& title, const QList<QWidget*>& tools,
                        int captionWidth) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::StyledPanel);
    // A child widget paints its palette's Window colour only with this set.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, GridStyles::HEAD_blue.background);
    panel->setPalette(pal);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(2);
    auto* caption = new QLabel(title, panel);
    QFont f = caption->font();
    f.setPointSize(13);
    f.setBold(true);
    caption->setFont(f);
    caption->setMinimumWidth(captionWidth);
    row->addWidget(caption);
    bool stretched = false;
    for (QWidget* w : tools) {
        if (!w) {
            row->addStretch(1);
            stretched = true;
            continue;
        }
        // The panel becomes the parent, and so the owner, of each tool.
        w->setParent(panel);
        row->addWidget(w);
    }
    if (!stretched) row->addStretch(1);
    return panel;
}

} // namespace dalu
