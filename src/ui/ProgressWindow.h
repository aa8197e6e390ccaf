#pragma once
// A long job (an export, say) run beside the screen, with a small window that
// says how far it is and can stop it ("Annuler"). The window shows only when
// the job outlasts a moment; until then what the user types waits, and while
// it shows it holds the program's other windows (the job reads what they
// show).
//
//   const bool done = ProgressWindow::run(this, "Exportation vers Excel", rows,
//       [&](ProgressWindow::Progress& p) { ... p.done = n; if (p.cancel) return false; ... });

#include <QDialog>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace dalu {

class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    struct Progress {
        std::atomic<qint64> done{0};    // written by the job
        std::atomic<bool> cancel{false}; // read by the job: stop as soon as it can
    };
    // True when the job did its work, false when it stopped (asked to, or
    // failing).
    using Job = std::function<bool(Progress&)>;

    // Runs `job` on a thread of its own and returns what it returned, once
    // it has ended. `total` is what `done` counts up to.
    static bool run(QWidget* parent, const QString& text, qint64 total, Job job);

    // How long a job runs before its window shows (milliseconds).
    static constexpr int kShowAfter = 250;

    QPushButton* cancelButton() const { return cancel_; }

private:
    ProgressWindow(QWidget* parent, const QString& text, qint64 total);
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

} // namespace dalu
