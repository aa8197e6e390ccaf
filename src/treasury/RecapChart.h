#pragma once
// The recap's chart: for each project the grid shows (at most kMaxProjects,
// in the grid's order), bars for the contract amount, what was invoiced,
// what the client paid, what the site cost and what is owed. Follows the
// grid: new rows, the search box and the column filters redraw it.

#include <QWidget>

class QChart;
class QChartView;
class QPrinter;

namespace dalu {

class DataGrid;

class RecapChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxProjects = 25;

    explicit RecapChart(const DataGrid* grid, QWidget* parent = nullptr);

    // Redraws from the grid's shown rows.
    void refresh();

    // What the chart shows now: project names, and per series its values.
    QStringList categories() const { return categories_; }
    // The captions under the groups of bars, one per project shown.
    QStringList axisLabels() const;
    QStringList seriesNames() const;
    QList<double> values(int series) const { return values_.value(series); }
    int shownOf() const { return total_; } // rows the grid shows (may exceed the bars)

    QImage image(const QSize& size = {1600, 900}) const;
    bool savePng(const QString& path) const;
    // On paper: `company`, the title and the time of printing above the chart.
    void paintOn(QPrinter& printer, const QString& company = {}) const;

    QChartView* view() const { return view_; }

private:
    const DataGrid* grid_;
    QChartView* view_;
    QStringList categories_;
    QList<QList<double>> values_;
    int total_ = 0;
};

} // namespace dalu
