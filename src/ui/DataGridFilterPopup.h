#pragma once
// The small popup of a column's filter button: the column's distinct displayed
// values with check boxes, and a text box that narrows the list. With a text
// and every listed value kept, the filter becomes "contains the text", which
// still holds for the values of the next refresh.

#include "ui/DataGridModel.h"

#include <QFrame>
#include <functional>

class QLineEdit;
class QCheckBox;
class QListView;

namespace dalu {

class FilterValueList;

class DataGridFilterPopup : public QFrame {
    Q_OBJECT
public:
    DataGridFilterPopup(DistinctValues values, const ColumnFilter& current, QWidget* parent);
    ~DataGridFilterPopup() override;

    std::function<void(const ColumnFilter&)> onApply;

    ColumnFilter result() const;

private:
    void narrow(const QString& text);
    void syncAllBox();
    void accept();

    FilterValueList* list_;
    QLineEdit* text_;
    QCheckBox* all_;
    QListView* view_;
};

} // namespace dalu
