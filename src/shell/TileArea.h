#pragma once
// The tile area of the main window: two centred groups of large tiles over a
// stretched background. Each tile follows a ribbon button (its guard).

#include <QWidget>

class QToolButton;
class QGridLayout;

namespace dalu {

class TileArea : public QWidget {
    Q_OBJECT
public:
    enum class Size { Regular, Large, ExtraLarge };

    explicit TileArea(QWidget* parent = nullptr);

    // Appends a tile to `group` (0 or 1), column after column, five rows at most.
    QToolButton* addTile(int group, const QString& text, const QString& guard, Size size,
                         const QColor& color);
    QToolButton* tile(const QString& text) const;
    QString guardOf(const QString& text) const;
    QList<QToolButton*> tiles() const;

signals:
    void tileClicked(const QString& text, const QString& guard);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Group {
        QWidget* box = nullptr;
        QGridLayout* grid = nullptr;
        int row = 0;
        int column = 0;
    };
    Group groups_[2];
    QList<QToolButton*> tiles_;
};

} // namespace dalu
