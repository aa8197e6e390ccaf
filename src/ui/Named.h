#pragma once
// Widgets made with their object name, the name the focus rules, the
// editors' checks and the tests find them by:
//   auto* m = centred(new MoneyEdit, "MONTANT");

#include <QString>
#include <qnamespace.h>

namespace dalu {

template <class W> W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// An edit whose text stands in the middle of its box.
template <class Edit> Edit* centred(Edit* e, const QString& name) {
    e->setObjectName(name);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

} // namespace dalu
