/*
 * Runs the job on a worker thread and polls an atomic flag until it ends, processing events only
 * when the caller is on the application's thread.
 */
#include "platform/RunAside.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

namespace dalu {

void RunAside(const std::function<void()>& job) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            // An exception leaving the thread's function would terminate the program, so it is
            // carried over to the caller.
            failure = std::current_exception();
        }
        done = true;
    });
    const bool gui = QCoreApplication::instance() &&
                     QThread::currentThread() == QCoreApplication::instance()->thread();
    while (!done) {
        if (gui) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(10);
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace dalu
