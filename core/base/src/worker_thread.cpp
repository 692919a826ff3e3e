#include "nav/core/worker_thread.h"

namespace nav {

bool WorkerThread::Start(Routine routine, void* arg) {
    routine_ = routine;
    arg_ = arg;
    // The thread gets routine and argument by value, so a record reused
    // for a later start cannot change what a running thread calls.
    bool started = thread_.Start(routine, arg);
    running_ = true;
    return started;
}

uint32_t WorkerThread::Join() {
    uint32_t code = thread_.Join();
    running_ = false;
    return code;
}

}  // namespace nav
