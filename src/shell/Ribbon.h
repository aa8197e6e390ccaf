#pragma once
// The main window's ribbon: a row of tabs, each with a row of large buttons
// (picture above caption). Buttons are found by their name, which is also the
// name of the task that governs them.

#include <QHash>
#include <QWidget>

class QTabBar;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace dalu {

class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent = nullptr);

    int addTab(const QString& caption);
    QToolButton* addButton(int tab, const QString& name, const QString& caption, const QIcon& icon,
                           bool enabled);
    // A hidden tab cannot be reached at all: not by a click, the arrow keys
    // or the mouse wheel, and its buttons are never shown.
    void setTabVisible(int tab, bool visible);
    bool isTabVisible(int tab) const;
    int tabCount() const;
    QString tabCaption(int tab) const;
    QList<QToolButton*> buttons(int tab) const;

    QToolButton* button(const QString& name) const { return buttons_.value(name); }
    QTabBar* tabBar() const { return tabs_; }
    int currentTab() const;
    const QHash<QString, QToolButton*>& allButtons() const { return buttons_; }

    // Shows the tabs only; clicking a tab shows its buttons again.
    void collapse();
    bool isCollapsed() const;

private:
    void showTab(int tab);

    QTabBar* tabs_;
    int shown_ = -1; // the last tab that could be shown
    QStackedWidget* pages_;
    QList<QHBoxLayout*> rows_;
    QHash<QString, QToolButton*> buttons_;
};

} // namespace dalu
