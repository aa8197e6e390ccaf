#include "shell/ScreenRegistry.h"

#include <QHash>

namespace dalu::ScreenRegistry {

namespace {
QHash<QString, Factory>& factories() {
    static QHash<QString, Factory> f;
    return f;
}
} // namespace

void add(const QString& buttonName, Factory factory) { factories().insert(buttonName, std::move(factory)); }
bool has(const QString& buttonName) { return factories().contains(buttonName); }

QDialog* create(const QString& buttonName, QWidget* parent) {
    const auto it = factories().constFind(buttonName);
    return it == factories().constEnd() ? nullptr : (*it)(parent);
}

} // namespace dalu::ScreenRegistry
