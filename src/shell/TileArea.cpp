/*
 * Lays out two groups of coloured tiles side by side over a painted background and reports clicks.
 * addTile() fills a group from top to bottom, using the row and column kept in that group to place
 * the next tile. The guard is stored on the button as a property, where guardOf() finds it, and is
 * also sent with tileClicked().
 */
#include "shell/TileArea.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

namespace dalu {

namespace {
constexpr int kWidth = 110;  // tile units
constexpr int kHeight = 80;
constexpr int kGap = 8;
constexpr int kRows = 5;
} // namespace

TileArea::TileArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TileArea"));
    auto* outer = new QHBoxLayout(this);
    outer->addStretch(1);
    for (int g = 0; g < 2; ++g) {
        groups_[g].box = new QWidget(this);
        groups_[g].grid = new QGridLayout(groups_[g].box);
        groups_[g].grid->setSpacing(kGap);
        groups_[g].grid->setContentsMargins(0, 0, 0, 0);
        groups_[g].grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        outer->addWidget(groups_[g].box, 0, Qt::AlignVCenter);
        if (g == 0) outer->addSpacing(40); // between the groups
    }
    // This stretch balances the one added before the groups, which keeps both centred.
    outer->addStretch(1);
}

QToolButton* TileArea::addTile(int group, const QString& text, const QString& guard, Size size,
                               const QColor& color) {
    Group& g = groups_[group];
    const int rowSpan = size == Size::ExtraLarge ? 2 : 1;
    const int colSpan = size == Size::Regular ? 1 : 2;
    // A tile that would pass the fifth row starts a new column. From row 4, an ExtraLarge tile
    // gives 4 + 2 = 6 and moves to row 0, while a Regular one gives 5 and stays. The step is two
    // because a wide tile covers two grid columns.
    if (g.row + rowSpan > kRows) {
        g.row = 0;
        g.column += 2;
    }
    auto* t = new QToolButton(g.box);
    t->setObjectName(QStringLiteral("Tile_") + guard);
    t->setText(text);
    t->setProperty("guard", guard);
    // A spanning tile also covers the gap inside it: 2 * 110 + 8 = 228 wide, and for ExtraLarge 2
    // * 80 + 8 = 168 high.
    t->setFixedSize(colSpan * kWidth + (colSpan - 1) * kGap, rowSpan * kHeight + (rowSpan - 1) * kGap);
    QFont f(QStringLiteral("Segoe UI"), size == Size::Regular ? 9 : 13);
    f.setBold(true);
    t->setFont(f);
    t->setCursor(Qt::PointingHandCursor);
    t->setStyleSheet(QStringLiteral(
                         "QToolButton { color: white; background: %1; border: none; "
                         "padding: 3px; }"
                         "QToolButton:hover { background: %2; }"
                         "QToolButton:pressed { background: %3; }"
                         "QToolButton:disabled { color: #c8c8c8; background: #8a8f98; }")
                         .arg(color.name(), color.lighter(118).name(), color.darker(120).name()));
    g.grid->addWidget(t, g.row, g.column, rowSpan, colSpan);
    g.row += rowSpan;
    tiles_ << t;
    // Both strings are captured by value, since the caller's references may be gone by the time of
    // a click.
    connect(t, &QToolButton::clicked, this, [this, text, guard] { emit tileClicked(text, guard); });
    return t;
}

QToolButton* TileArea::tile(const QString& text) const {
    // With equal captions the first tile added is the one found.
    for (QToolButton* t : tiles_)
        if (t->text() == text) return t;
    return nullptr;
}

QString TileArea::guardOf(const QString& text) const {
    const QToolButton* t = tile(text);
    return t ? t->property("guard").toString() : QString();
}

QList<QToolButton*> TileArea::tiles() const { return tiles_; }

void TileArea::paintEvent(QPaintEvent*) {
    // The stretched background: a quiet gradient with a faint grid of lines.
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(28, 54, 97));
    g.setColorAt(1, QColor(72, 112, 170));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 18));
    for (int x = 0; x < width(); x += 48) p.drawLine(x, 0, x, height());
    for (int y = 0; y < height(); y += 48) p.drawLine(0, y, width(), y);
}

} // namespace dalu
