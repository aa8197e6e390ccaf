#pragma once
// The screens' tool buttons: flat, a 24-pixel picture, the text beside it
// (the picture alone when there is no text), the text or `hint` as tooltip.

#include <QIcon>
#include <QStyle>
#include <QString>

class QToolButton;
class QWidget;

namespace dalu {

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text,
                        const QIcon& icon, const QString& hint = {});
// The picture alone, `text` kept as the button's text and tooltip.
QToolButton* iconButton(QWidget* parent, const QString& name, const QString& text,
                        const QIcon& icon);
// With one of the style's own pictures.
QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text,
                        QStyle::StandardPixmap icon);

} // namespace dalu
