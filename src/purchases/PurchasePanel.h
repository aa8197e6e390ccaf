#pragma once
// The title bar of a list on the purchase screens: its caption in bold on the
// grids' header colour, then its tools (nullptr: the stretch).

#include <QList>
#include <QString>

class QWidget;

namespace dalu {
QWidget* purchasePanel(QWidget* parent, const QString& title, const QList<QWidget*>& tools);
} // namespace dalu
