#include "Parallel.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <algorithm>
#include <memory>
#include <mutex>

namespace imaging {

namespace {

struct Shared {
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable allDone;
    int done = 0;
    std::exception_ptr error;

    // Takes tasks until none are left; every index is taken exactly once.
    // A helper that starts after the last one was taken returns at once and
    // never touches *task, which lives only as long as parallelFor runs.
    void work()
    {
        for (;;) {
            const int i = next.fetch_add(1);
            if (i >= count)
                return;
            std::exception_ptr failed;
            if (!stop.load()) {
                try {
                    (*task)(i);
                } catch (...) {
                    failed = std::current_exception();
                    stop.store(true); // what has not started is skipped
                }
            }
            const std::lock_guard lock(mutex);
            if (failed && !error)
                error = failed;
            if (++done == count)
                allDone.notify_all();
        }
    }
};

} // namespace

void parallelFor(int count, const std::function<void(int)>& task)
{
    if (count <= 0)
        return;
    if (count == 1) {
        task(0);
        return;
    }
    auto shared = std::make_shared<Shared>();
    shared->task = &task;
    shared->count = count;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers = std::min(count - 1, pool->maxThreadCount() - 1);
    for (int h = 0; h < helpers; ++h)
        if (!pool->tryStart([shared] { shared->work(); }))
            break;
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->allDone.wait(lock, [&] { return shared->done == shared->count; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

} // namespace imaging
