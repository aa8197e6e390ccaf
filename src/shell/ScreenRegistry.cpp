/*
 * Two independent tables keyed by button name, one of screen factories and one of routines, are
 * filled by the add calls and read by the lookups. Registering a name again replaces its earlier
 * entry.
 */
#include "shell/ScreenRegistry.h"

#include <QHash>

namespace dalu::ScreenRegistry {

namespace {
// A static inside the function is built on the first call, so a registration made during another
// file's static initialisation still finds the table ready.
QHash<QString, Factory>& factories() {
    static QHash<QString, Factory> f;
    return f;
}
QHash<QString, Action>& actions() {
    static QHash<QString, Action> a;
    return a;
}
} // namespace

void addAction(const QString& buttonName, Action action) {
    actions().insert(buttonName, std::move(action));
}

bool hasAction(const QString& buttonName) {
    return actions().contains(buttonName);
}

bool runAction(const QString& buttonName, QWidget* parent) {
    const auto it = actions().constFind(buttonName);
    if (it == actions().constEnd()) return false;
    const Action action = *it; // the routine may register others meanwhile
    action(parent);
    return true;
}

void add(const QString& buttonName, Factory factory) { factories().insert(buttonName, std::move(factory)); }
bool has(const QString& buttonName) { return factories().contains(buttonName); }

QDialog* create(const QString& buttonName, QWidget* parent) {
    const auto it = factories().constFind(buttonName);
    return it == factories().constEnd() ? nullptr : (*it)(parent);
}

} // namespace dalu::ScreenRegistry
