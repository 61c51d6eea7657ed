#pragma once
#include "PictureJob.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

// Processes the pictures of a run ahead of its in-order part on a few worker
// threads. Work goes in and results come out by the picture's position; the
// caller decides how far ahead it hands in work, which bounds the pictures
// held in memory.
class RunAhead {
public:
    using Work = std::function<ProcessedPicture()>;

    // With fewer than two workers no thread is started and take() does the
    // work itself, which is the plain one-picture-at-a-time run.
    explicit RunAhead(int workers);
    // Work not yet begun is dropped; work under way is waited for.
    ~RunAhead();
    RunAhead(const RunAhead&) = delete;
    RunAhead& operator=(const RunAhead&) = delete;

    void submit(int position, Work work);
    bool holds(int position) const;
    // The result for the position, waiting for it; work that no worker has
    // begun is done here at once. An error the work raised is raised here.
    ProcessedPicture take(int position);

private:
    enum class State { Queued, Running, Done };
    struct Slot {
        Work work;
        State state = State::Queued;
        ProcessedPicture result;
        std::exception_ptr error;
    };
    void workerLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_workDone;
    std::map<int, Slot> m_slots;
    std::deque<int> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace orvane
