// The thread holder that long-lived service objects embed.
#pragma once

#include <cstdint>

#include "nav/platform/thread.h"

namespace nav {

// Starts a thread on a routine and an argument and later waits for its
// end. The owner stops the thread first (run state 99 or its own flag,
// then notifies its condition); Join only waits.
class WorkerThread final {
public:
    using Routine = uint32_t (*)(void* arg);

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // True when the thread was created. The running flag is set even when
    // creation fails, as the owners expect (Join clears it).
    bool Start(Routine routine, void* arg);
    // Waits for the end (a real join, not a poll), clears the running flag
    // and answers the routine's result; 0 when nothing ran.
    uint32_t Join();

    bool running() const { return running_; }

private:
    platform::Thread thread_;
    Routine routine_ = nullptr;
    void* arg_ = nullptr;
    bool running_ = false;
};

}  // namespace nav
