/*
 * Builds the bar in one pass: caption first, then the caller's widgets in list order, a null entry
 * becoming the stretch that pushes what follows to the right.
 */
#include "purchases/PurchasePanel.h"

#include "ui/GridStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace dalu {

QWidget* purchasePanel(QWidget* parent, const QString& title, const QList<QWidget*>& tools) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::StyledPanel);
    // A plain child widget leaves its Window colour unpainted unless it fills its background.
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
    caption->setMinimumWidth(150);
    row->addWidget(caption);
    bool stretched = false;
    for (QWidget* w : tools) {
        if (!w) {
            row->addStretch(1);
            stretched = true;
            continue;
        }
        w->setParent(panel);
        row->addWidget(w);
    }
    // Without a null entry the stretch goes last, so the tools stay packed beside the caption.
    if (!stretched) row->addStretch(1);
    return panel;
}

} // namespace dalu
