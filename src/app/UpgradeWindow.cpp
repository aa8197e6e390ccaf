/*
 * Brings a database up to date on a worker thread while a small window on the user-interface
 * thread tells the step and the count. runPending starts the thread, then waits in a local event
 * loop; the worker opens its own connection and posts each progress report to a receiver object,
 * through which it reaches the window. The first report creates the window, so nothing appears
 * when no step is pending. The error text travels in a shared Outcome, read once the thread has
 * ended, and g_window lets upgradeWindow() find the window as long as it exists.
 */
#include "app/UpgradeWindow.h"

#include "data/DbError.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace dalu {

namespace {
// A QPointer turns null by itself when runPending destroys the window, so upgradeWindow() needs no
// reset here to return nullptr afterwards.
QPointer<UpgradeWindow> g_window;
}

UpgradeWindow* upgradeWindow() {
    return g_window.data();
}

UpgradeWindow::UpgradeWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("UpgradeWindow"));
    setWindowTitle(title());
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(
        QStringLiteral("Cette version du programme met la base de données à jour ; cela ne se "
                       "fait qu'une fois.\nLes autres postes peuvent continuer à travailler."),
        this);
    what->setWordWrap(true);
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("step"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("count"));
    bar_ = new QProgressBar(this);
    // A range of 0 to 0 makes the bar show activity without a percentage; it stays so until a
    // report comes with a total.
    bar_->setRange(0, 0);
    layout->addWidget(what);
    layout->addWidget(step_);
    layout->addWidget(bar_);
    layout->addWidget(count_);
    setFixedWidth(460);
}

QString UpgradeWindow::title() {
    return QStringLiteral("Mise à jour de la base de données");
}

void UpgradeWindow::showProgress(const upgrades::Progress& p) {
    step_->setText(QStringLiteral("Étape %1 sur %2 : %3").arg(p.step).arg(p.steps).arg(p.name));
    if (p.total > 0) {
        // The bar counts per thousand: the rows of a large table pass int.
        bar_->setRange(0, 1000);
        // Multiplied before the division, since whole numbers would otherwise give 0 until the
        // very end: 250000 rows of 1000000 give 250 out of 1000.
        bar_->setValue(int(p.done * 1000 / p.total));
        const QLocale fr(QLocale::French);
        count_->setText(
            QStringLiteral("%1 sur %2").arg(fr.toString(p.done), fr.toString(p.total)));
    } else {
        bar_->setRange(0, 0);
        count_->clear();
    }
}

QString UpgradeWindow::stepText() const {
    return step_->text();
}

QString UpgradeWindow::countText() const {
    return count_->text();
}

void UpgradeWindow::closeEvent(QCloseEvent* e) {
    // The upgrade goes on to its end whatever the user clicks.
    e->ignore();
}

bool UpgradeWindow::runPending(const ConnectionSettings& settings, QString* error,
                               const std::function<void(UpgradeWindow*)>& shown) {
    struct Outcome {
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<UpgradeWindow> window;
    // Progress arrives through this object's queue on the user-interface
    // thread; once it is gone, reports still queued are dropped with it.
    auto receiver = std::make_unique<QObject>();
    QObject* to = receiver.get();
    const auto onProgress = [&window, &shown](const upgrades::Progress& p) {
        if (!window) {
            window = std::make_unique<UpgradeWindow>();
            g_window = window.get();
            window->showProgress(p);
            window->adjustSize();
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect r = window->frameGeometry();
                r.moveCenter(screen->availableGeometry().center());
                window->move(r.topLeft());
            }
            window->show();
            window->raise();
            if (shown) shown(window.get());
        }
        window->showProgress(p);
    };

    QThread* worker = QThread::create([settings, outcome, to, onProgress] {
        const QString name =
            QStringLiteral("upgrade_%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
        {
            // A Qt connection belongs to the thread that opened it, hence one made here. The block
            // around it destroys this handle before removeDatabase, which must not find the
            // connection still in use.
            QSqlDatabase db = settings.connection(name);
            if (!db.open()) {
                outcome->error = DbError::clientText(db.lastError());
            } else {
                try {
                    if (!upgrades::pending(db).empty())
                        upgrades::run(db, [to, onProgress](const upgrades::Progress& p) {
                            QMetaObject::invokeMethod(
                                to, [onProgress, p] { onProgress(p); }, Qt::QueuedConnection);
                        });
                } catch (const DbError& e) {
                    outcome->error = e.text();
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    QEventLoop loop;
    // Connected before the start, so that the end cannot be missed: the signal crosses threads,
    // and the quit waits in this thread's queue until exec() runs, even when the worker finishes
    // first.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // A QThread must not be deleted while it still runs. Once it has ended, outcome has a single
    // user left and is read without a lock.
    worker->wait();
    delete worker;
    receiver.reset();
    window.reset();
    if (!outcome->error.isEmpty()) {
        if (error) *error = outcome->error;
        return false;
    }
    return true;
}

} // namespace dalu
