/*
 * Builds the flat tool buttons: one overload sets everything up, and the other two call it, then
 * force the picture alone or fetch the picture from the style first.
 */
#include "ui/ToolButton.h"

#include <QToolButton>

namespace dalu {

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text,
                        const QIcon& icon, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(icon);
    b->setToolTip(hint.isEmpty() ? text : hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    return b;
}

QToolButton* iconButton(QWidget* parent, const QString& name, const QString& text,
                        const QIcon& icon) {
    QToolButton* b = toolButton(parent, name, text, icon);
    // Replaces the style picked from the text, which shows a non-empty text beside the picture.
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text,
                        QStyle::StandardPixmap icon) {
    // Needs a `parent`: the picture comes from its style.
    return toolButton(parent, name, text, parent->style()->standardIcon(icon));
}

} // namespace dalu
