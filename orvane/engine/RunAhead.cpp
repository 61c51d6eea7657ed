/*
 * Runs picture work on worker threads and hands each result back by position. submit() stores the
 * work in a slot and, when there are threads, queues its position; workerLoop() takes positions in
 * the order they were queued, and take() removes the slot and gives its result or error. One mutex
 * guards slots, queue and stop flag, but is released while work runs.
 */
#include "RunAhead.h"

#include <algorithm>
#include <stdexcept>

namespace orvane {

RunAhead::RunAhead(int workers)
{
    if (workers < 2)
        return;
    m_threads.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { workerLoop(); });
}

RunAhead::~RunAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_workReady.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void RunAhead::submit(int position, Work work)
{
    {
        std::lock_guard lock(m_mutex);
        Slot& slot = m_slots[position];
        // Clears the state, result and error of an earlier use of this position.
        slot = Slot{};
        slot.work = std::move(work);
        if (!m_threads.empty())
            m_queue.push_back(position);
    }
    m_workReady.notify_one();
}

bool RunAhead::holds(int position) const
{
    std::lock_guard lock(m_mutex);
    return m_slots.count(position) != 0;
}

ProcessedPicture RunAhead::take(int position)
{
    std::unique_lock lock(m_mutex);
    auto it = m_slots.find(position);
    if (it == m_slots.end())
        throw std::logic_error("no work was handed in for this picture");
    if (it->second.state == State::Queued) {
        // The position must leave the queue along with its slot, or a worker would later look up a
        // slot that is gone. Without threads every slot is still Queued here, so the work runs on
        // the caller's thread.
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), position), m_queue.end());
        Work work = std::move(it->second.work);
        m_slots.erase(it);
        lock.unlock();
        return work();
    }
    // The iterator stays valid during the wait, although other slots are added and erased
    // meanwhile.
    m_workDone.wait(lock, [&] { return it->second.state == State::Done; });
    Slot slot = std::move(it->second);
    m_slots.erase(it);
    lock.unlock();
    if (slot.error)
        std::rethrow_exception(slot.error);
    return std::move(slot.result);
}

void RunAhead::workerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_workReady.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const int position = m_queue.front();
        m_queue.pop_front();
        Slot& slot = m_slots.at(position);
        slot.state = State::Running;
        Work work = std::move(slot.work);
        lock.unlock();
        ProcessedPicture result;
        std::exception_ptr error;
        try {
            result = work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept for
            // take() to rethrow.
            error = std::current_exception();
        }
        lock.lock();
        // std::map keeps the slot where it is while others come and go.
        Slot& done = m_slots.at(position);
        done.result = std::move(result);
        done.error = error;
        done.state = State::Done;
        // Callers may wait for different positions, so all are woken and each checks its own slot.
        m_workDone.notify_all();
    }
}

} // namespace orvane
