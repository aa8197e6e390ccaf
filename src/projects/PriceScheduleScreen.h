#pragma once
// The project workspace's import of a contract's price schedule from a
// spreadsheet: the file, the preview, then the blocks and block works.

#include <QVariant>

class QWidget;

namespace dalu {

class Data1;

// True when rows were written. The catalog gains the labels it lacks only
// when the user holds the works catalog's task.
bool importPriceSchedule(QWidget* parent, Data1& data, const QVariant& numProjet,
                         const QVariant& numContrat);

} // namespace dalu
