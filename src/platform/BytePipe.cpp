/*
 * Passes blocks of bytes between two threads through a queue under one mutex; a single condition
 * variable wakes both sides. The writer calls write() and then finish(), the reader calls read()
 * until it returns 0 or -1.
 */
#include "platform/BytePipe.h"

#include <cstring>

namespace dalu {

bool BytePipe::write(const char* data, qsizetype size) {
    std::unique_lock lock(m_);
    // Waits for some free room, not for `size` bytes, so a block larger than the capacity still
    // gets through.
    changed_.wait(lock, [&] { return failed_ || held_ < capacity_; });
    if (failed_) return false;
    chunks_.emplace_back(data, size);
    held_ += size;
    changed_.notify_all();
    return true;
}

void BytePipe::finish() {
    std::lock_guard lock(m_);
    finished_ = true;
    changed_.notify_all();
}

void BytePipe::fail(const QString& why) {
    std::lock_guard lock(m_);
    // The first reason is kept when both sides fail.
    if (!failed_) {
        failed_ = true;
        why_ = why;
    }
    chunks_.clear();
    held_ = 0;
    changed_.notify_all();
}

qsizetype BytePipe::read(char* buffer, qsizetype capacity) {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return failed_ || finished_ || !chunks_.empty(); });
    if (failed_) return -1;
    qsizetype copied = 0;
    while (copied < capacity && !chunks_.empty()) {
        const QByteArray& front = chunks_.front();
        const qsizetype n = qMin(capacity - copied, front.size() - offset_);
        std::memcpy(buffer + copied, front.constData() + offset_, size_t(n));
        copied += n;
        offset_ += n;
        if (offset_ == front.size()) {
            // Room is given back only once a block is read entirely.
            held_ -= front.size();
            chunks_.pop_front();
            offset_ = 0;
        }
    }
    changed_.notify_all();
    return copied;
}

QString BytePipe::failure() const {
    std::lock_guard lock(m_);
    return why_;
}

} // namespace dalu
