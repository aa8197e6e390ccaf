#pragma once
// The before/after pane of the journal: one row of JOURNAL shown column by
// column, the value before the change beside the value after it, the lines
// the change touched marked "Modifié" in red. Shown by the journal screen
// and by a row's history.

#include <QWidget>

class QLabel;

namespace dalu {

class DataGrid;

class JournalDetail : public QWidget {
    Q_OBJECT
public:
    explicit JournalDetail(QWidget* parent = nullptr);

    // One journal row: its table, operation and key, and its two texts.
    void show(const QString& table, const QString& operation, const QString& key,
              const QString& avant, const QString& apres);
    void clear();

    DataGrid* grid() const { return grid_; }
    QLabel* caption() const { return caption_; }
    // The columns marked as changed, in order.
    QStringList changedColumns() const;

private:
    QLabel* caption_;
    DataGrid* grid_;
};

} // namespace dalu
