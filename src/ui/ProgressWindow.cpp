/*
 * Runs a job on a second thread while run() keeps the calling thread's events turning, first in
 * short waits, then behind a window refreshed by a timer. Progress links the two sides: the count
 * comes from the job, the cancel request goes to it. Cancelling only asks: run() still waits for
 * the job and returns the job's own answer.
 */
#include "ui/ProgressWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <future>

namespace dalu {

ProgressWindow::ProgressWindow(QWidget* parent, const QString& text, qint64 total)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(text);
    setWindowModality(Qt::ApplicationModal);
    label_ = new QLabel(text, this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setProperty("total", total);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    cancel_->setObjectName(QStringLiteral("B_Annuler"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(label_);
    lay->addWidget(bar_);
    lay->addLayout(buttons);
    setFixedWidth(420);
}

bool ProgressWindow::run(QWidget* parent, const QString& text, qint64 total, Job job) {
    Progress progress;
    // launch::async matters: a deferred job would start only at get(), and wait_for() would never
    // report it ready. The job refers to `progress`, which must outlive it.
    std::future<bool> running =
        std::async(std::launch::async, [&progress, job = std::move(job)] { return job(progress); });
    const auto ended = [&running] {
        return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };

    // A short job ends before any window: the screen keeps painting, what the
    // user types waits for the end.
    QElapsedTimer clock;
    clock.start();
    while (!ended() && clock.elapsed() < kShowAfter) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        // Keys and clicks stay queued, not lost; the timer ends each wait after 10 ms so that both
        // conditions are looked at again.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!ended()) {
        ProgressWindow window(parent, text, total);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(30);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            // A total of 0 would divide by zero, so the bar then stays at 0. Otherwise 250 of 2000
            // gives 125 thousandths, and counting past the total stops at 1000.
            if (total > 0)
                window.bar_->setValue(int(std::min<qint64>(1000, progress.done * 1000 / total)));
            if (ended()) loop.quit();
        });
        QObject::connect(window.cancel_, &QPushButton::clicked, &loop, [&] {
            progress.cancel = true;
            window.cancel_->setEnabled(false);
            window.label_->setText(QStringLiteral("Annulation…"));
        });
        // Closing the window is "Annuler" too.
        QObject::connect(&window, &QDialog::rejected, &loop, [&] { progress.cancel = true; });
        window.show();
        poll.start();
        if (!ended()) loop.exec();
        window.hide();
    }
    // An exception thrown by the job comes out here, in the caller's thread.
    return running.get();
}

} // namespace dalu
