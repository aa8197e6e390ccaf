#pragma once
// Which work area each ribbon button opens. A screen registers its factory
// under its button's name; the main window creates the screen for one use,
// runs it modally and destroys it. A button without a registered screen
// opens nothing.

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace dalu::ScreenRegistry {

using Factory = std::function<QDialog*(QWidget* parent)>;

void add(const QString& buttonName, Factory factory);
bool has(const QString& buttonName);
// A new screen, or nullptr when none is registered.
QDialog* create(const QString& buttonName, QWidget* parent);

// A button that runs a routine rather than a screen (a backup, say); the
// main window's rights apply to it the same way.
using Action = std::function<void(QWidget* parent)>;
void addAction(const QString& buttonName, Action action);
bool hasAction(const QString& buttonName);
// Runs it and returns true, or false when none is registered.
bool runAction(const QString& buttonName, QWidget* parent);

} // namespace dalu::ScreenRegistry
