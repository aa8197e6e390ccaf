/*
 * Pairs a tab bar with a stack of button pages. addTab() adds one page, one row and one tab per
 * call, so a single index serves all three, and addButton() fills the row. A change of the current
 * tab goes through showTab(), which turns the page and remembers the tab, or steps back when the
 * tab is hidden. Collapsing hides just the stack; a click on a tab brings it back.
 */
#include "shell/Ribbon.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ribbon"));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("RibbonTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    QFont f(QStringLiteral("Segoe UI"));
    f.setBold(true);
    tabs_->setFont(f);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("RibbonPages"));
    pages_->setFixedHeight(92);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_);
    layout->addWidget(pages_);

    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#RibbonPages { background: #f3f6fb; border-top: 1px solid #b9ceff; "
        "border-bottom: 1px solid #b9ceff; }"
        "#RibbonPages QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px; }"
        "#RibbonPages QToolButton:hover { background: #dde8ff; border-color: #9fb8ef; }"
        "#RibbonPages QToolButton:disabled { color: #9a9a9a; }"));

    connect(tabs_, &QTabBar::currentChanged, this, &Ribbon::showTab);
    // currentChanged stays silent when the current tab is clicked again, so a collapsed ribbon
    // needs this second signal to reopen.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int) { pages_->show(); });
}

int Ribbon::addTab(const QString& caption) {
    auto* page = new QWidget(pages_);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    row->addStretch(1);
    // The page goes in before the tab: the first tab added becomes current at once, and showTab(0)
    // then needs its page in the stack.
    pages_->addWidget(page);
    rows_.append(row);
    // "&" is a caption character here, not a keyboard mnemonic.
    return tabs_->addTab(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

QToolButton* Ribbon::addButton(int tab, const QString& name, const QString& caption,
                               const QIcon& icon, bool enabled) {
    auto* b = new QToolButton(pages_->widget(tab));
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(78);
    b->setAutoRaise(true);
    b->setEnabled(enabled);
    QHBoxLayout* row = rows_.at(tab);
    // With two buttons and the stretch, count() is 3 and the new button goes in at 2, so buttons
    // keep the order of the calls.
    row->insertWidget(row->count() - 1, b); // before the stretch
    buttons_.insert(name, b);
    return b;
}

void Ribbon::showTab(int tab) {
    if (tab >= 0 && !tabs_->isTabVisible(tab)) {
        // Whatever moved there (keys, wheel, a click), go back.
        const QSignalBlocker quiet(tabs_);
        // The page has not been turned yet, so the bar can return to shown_ with its signals
        // blocked, and showTab() is not entered again.
        tabs_->setCurrentIndex(shown_ >= 0 && tabs_->isTabVisible(shown_) ? shown_ : 0);
        return;
    }
    shown_ = tab;
    pages_->setCurrentIndex(tab);
}

void Ribbon::setTabVisible(int tab, bool visible) {
    tabs_->setTabVisible(tab, visible);
    // The tab bar's keys and wheel skip disabled tabs, not hidden ones.
    tabs_->setTabEnabled(tab, visible);
    if (!visible && tabs_->currentIndex() == tab) {
        for (int t = 0; t < tabs_->count(); ++t)
            if (tabs_->isTabVisible(t)) {
                tabs_->setCurrentIndex(t);
                break;
            }
    }
}

int Ribbon::currentTab() const {
    return tabs_->currentIndex();
}
bool Ribbon::isTabVisible(int tab) const { return tabs_->isTabVisible(tab); }
int Ribbon::tabCount() const { return tabs_->count(); }
QString Ribbon::tabCaption(int tab) const {
    return tabs_->tabText(tab).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QList<QToolButton*> Ribbon::buttons(int tab) const {
    QList<QToolButton*> out;
    QHBoxLayout* row = rows_.at(tab);
    // The stretch item has no widget, so the cast gives null and the loop skips it.
    for (int i = 0; i < row->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(row->itemAt(i)->widget())) out << b;
    return out;
}

void Ribbon::collapse() { pages_->hide(); }
// isHidden() reports the explicit hide(); isVisible() would also be false while the window itself
// is not yet on screen.
bool Ribbon::isCollapsed() const { return pages_->isHidden(); }

} // namespace dalu
