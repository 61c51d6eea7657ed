#pragma once
#include <QThreadPool>
#include <atomic>
#include <thread>

namespace imagingtest {

// Keeps every thread of Qt's global pool busy while it lives, so work that
// shares itself out over idle threads runs on the calling thread alone.
class BusyPool {
public:
    BusyPool()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([this] {
                m_running.fetch_add(1);
                while (!m_release.load())
                    std::this_thread::yield();
            });
        while (m_running.load() < pool->maxThreadCount())
            std::this_thread::yield();
    }
    ~BusyPool()
    {
        m_release.store(true);
        QThreadPool::globalInstance()->waitForDone();
    }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

private:
    std::atomic<bool> m_release{false};
    std::atomic<int> m_running{0};
};

} // namespace imagingtest
