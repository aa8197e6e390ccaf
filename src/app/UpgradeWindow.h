#pragma once
// The first start on a site whose database an earlier version made: the
// steps of the upgrade run on a connection of their own, beside the screen,
// while a window says what is done and how far it is; the desktop keeps
// answering and the other workstations keep saving.

#include "data/ConnectionSettings.h"
#include "data/Upgrades.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace dalu {

class UpgradeWindow : public QWidget {
    Q_OBJECT
public:
    explicit UpgradeWindow(QWidget* parent = nullptr);

    static QString title(); // "Mise à jour de la base de données"
    void showProgress(const upgrades::Progress& p);
    QString stepText() const;
    QString countText() const;
    QProgressBar* bar() const { return bar_; }

    // Runs the steps not there yet on the database of `settings` (the owner's
    // credentials), on a thread of its own, the window shown while they run
    // (not at all when nothing is to do). Returns once they are done; false
    // with the text when the connection failed or a step threw. `shown` is
    // told of the window when it appears.
    static bool runPending(const ConnectionSettings& settings, QString* error,
                           const std::function<void(UpgradeWindow*)>& shown = {});

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* step_;
    QLabel* count_;
    QProgressBar* bar_;
};

// The window runPending shows, or nullptr.
UpgradeWindow* upgradeWindow();

} // namespace dalu
