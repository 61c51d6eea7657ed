#pragma once
#include <functional>

namespace imaging {

// Runs task(0) .. task(count - 1), each once, on the calling thread and on
// whatever threads of Qt's global pool are idle, and returns when all are
// done. Where the pool is busy (a run's workers already use every core) the
// calling thread does them all, so nesting this in parallel work costs
// nothing but the check. The first exception a task throws is thrown here,
// after every task that started has ended; tasks not yet started are skipped.
void parallelFor(int count, const std::function<void(int)>& task);

} // namespace imaging
