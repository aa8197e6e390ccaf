#include "treasury/RecapChart.h"

#include "ui/DataGrid.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QValueAxis>
#include <QVBoxLayout>

namespace dalu {

namespace {
struct SeriesDef {
    const char* name;
    const char* field;
    QColor color;
};
const SeriesDef kSeries[] = {
    {"Marché TTC", "MONTANT_MARCHE_TTC", QColor(90, 120, 200)},
    {"Facturé (situations TTC)", "SITUATION_MONTANT_TTC", QColor(120, 180, 230)},
    {"Payé par le client", "PAIEMENT", QColor(70, 160, 90)},
    {"Dépensé (achats, ouvriers, frais)", "TOTAL_CONSOMATION", QColor(220, 120, 40)},
    {"Dettes", "TOTAL_CREDIT", QColor(200, 50, 50)},
};
} // namespace

RecapChart::RecapChart(const DataGrid* grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("RecapChart"));
    view_ = new QChartView(this);
    view_->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    refresh();
}

QStringList RecapChart::axisLabels() const {
    const auto axes = view_->chart()->axes(Qt::Horizontal);
    auto* x = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    return x ? x->categories() : QStringList();
}

QStringList RecapChart::seriesNames() const {
    QStringList out;
    for (const SeriesDef& s : kSeries)
        out << QString::fromUtf8(s.name);
    return out;
}

void RecapChart::refresh() {
    categories_.clear();
    values_.clear();
    const QList<int>& rows = grid_->visibleRows();
    total_ = int(rows.size());
    const int n = std::min<int>(total_, kMaxProjects);
    const RowSet& data = grid_->rows();
    QList<QString> numbers;
    for (int i = 0; i < n; ++i) {
        categories_ << data.value(rows[i], QStringLiteral("PROJET")).toString();
        numbers << data.value(rows[i], QStringLiteral("NUM_PROJET")).toString();
    }
    for (const SeriesDef& s : kSeries) {
        QList<double> v;
        const int col = data.column(QString::fromLatin1(s.field));
        for (int i = 0; i < n; ++i)
            v << (col < 0 ? 0.0 : data.value(rows[i], col).toDouble());
        values_ << v;
    }

    auto* chart = new QChart;
    chart->setTitle(total_ > n ? QStringLiteral("Projets : les %1 premiers sur %2 affichés").arg(n).arg(total_)
                               : QStringLiteral("Projets affichés : %1").arg(total_));
    auto* series = new QBarSeries;
    for (int k = 0; k < int(std::size(kSeries)); ++k) {
        auto* set = new QBarSet(QString::fromUtf8(kSeries[k].name));
        set->setColor(kSeries[k].color);
        set->setBorderColor(kSeries[k].color.darker(120));
        for (double x : values_[k])
            set->append(x);
        series->append(set);
    }
    chart->addSeries(series);
    // Long site names are cut in the axis (shorter as there are more bars);
    // the grid beside shows them whole. Each bears its project number: two
    // names alike in their first letters must stay two groups of bars (an
    // axis takes a caption once, and a second project would lose its bars).
    const int room = std::clamp(120 / std::max(1, n), 12, 40);
    QStringList labels;
    for (int i = 0; i < n; ++i) {
        const QString& c = categories_[i];
        const QString name = c.size() > room ? c.left(room - 1).trimmed() + QChar(0x2026) : c;
        labels << QStringLiteral("%1. %2").arg(numbers[i]).arg(name);
    }
    auto* x = new QBarCategoryAxis;
    x->append(labels.isEmpty() ? QStringList{QStringLiteral(" ")} : labels);
    x->setLabelsAngle(labels.size() > 6 ? -60 : 0);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // Amounts read as on every screen: "80 000 000", not "80000000".
    chart->setLocalizeNumbers(true);
    QLocale grouped(QLocale::French, QLocale::France);
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    chart->setLocale(grouped);
    y->setLabelFormat(QStringLiteral("%.0f"));
    double lo = 0, hi = 0;
    for (const auto& v : values_)
        for (double d : v) {
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    y->setRange(lo, hi > lo ? hi * 1.05 : 1);
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setAlignment(Qt::AlignRight); // the captions whole, one a line
    // A narrow panel shortens the captions: the whole one on hovering.
    chart->legend()->setShowToolTips(true);
    chart->setAnimationOptions(QChart::NoAnimation);

    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
}

QImage RecapChart::image(const QSize& size) const {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Rendered through the chart itself at the image's size, not the widget's.
    QChart* chart = view_->chart();
    const QRectF before = chart->geometry();
    const QSizeF viewSize = view_->size();
    chart->resize(size);
    QGraphicsScene* scene = chart->scene();
    scene->render(&p, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    chart->setGeometry(before.isValid() ? before : QRectF(QPointF(0, 0), viewSize));
    return img;
}

bool RecapChart::savePng(const QString& path) const {
    return image().save(path, "PNG");
}

void RecapChart::paintOn(QPrinter& printer, const QString& company) const {
    QPainter p(&printer);
    const QRect page = p.viewport();
    // The heading: the company, the title, when it was printed.
    const int line = page.height() / 28;
    QFont f(QStringLiteral("Nimbus Sans"));
    f.setPixelSize(std::max(1, line * 2 / 3));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(page.left(), page.top(), page.width() / 2, line), Qt::AlignLeft | Qt::AlignVCenter,
               company);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(page.left() + page.width() / 2, page.top(), page.width() / 2, line),
               Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Imprimé le : ") +
                   QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    f.setBold(true);
    f.setPixelSize(line);
    p.setFont(f);
    p.drawText(QRect(page.left(), page.top() + line, page.width(), line * 3 / 2), Qt::AlignCenter,
               QStringLiteral("RECAPITULATION"));
    // The chart drawn at about a screen's size, then scaled to the page, so
    // its captions print at a size that reads (not the tiny type of a
    // poster-sized picture).
    const QRect room(page.left(), page.top() + line * 3, page.width(), page.height() - line * 3);
    const QSize drawn = QSize(1400, 1400 * room.height() / std::max(1, room.width()));
    const QImage img = image(drawn);
    const QSize fit = img.size().scaled(room.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(room.topLeft(), fit), img);
}

} // namespace dalu
