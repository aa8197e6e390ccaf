#pragma once
// A bounded stream of bytes between two threads: one writes, the other reads,
// and neither holds more than the pipe's capacity in memory. Either side can
// end it with a failure, which the other side then sees.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace dalu {

class BytePipe {
public:
    explicit BytePipe(qsizetype capacity = 4 * 1024 * 1024) : capacity_(capacity) {}

    // Blocks while the pipe is full. False when the reader gave up.
    bool write(const char* data, qsizetype size);
    // The writer has written everything.
    void finish();
    // Either side stops: the other side's next call fails with `why`.
    void fail(const QString& why);

    // Blocks until data, the end or a failure. Returns the bytes copied, 0 at
    // the end, -1 after a failure.
    qsizetype read(char* buffer, qsizetype capacity);

    QString failure() const;

private:
    mutable std::mutex m_;
    std::condition_variable changed_;
    std::deque<QByteArray> chunks_;
    qsizetype offset_ = 0; // into chunks_.front()
    qsizetype held_ = 0;
    qsizetype capacity_;
    bool finished_ = false;
    bool failed_ = false;
    QString why_;
};

} // namespace dalu
