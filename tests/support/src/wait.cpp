/*
 * Lets tests wait for events instead of sleeping a fixed time. WaitUntil polls a condition, and
 * the thread waits build on it by reading /proc/self/task, so they need Linux and kernel thread
 * ids as ThisThreadId returns them. Latch does not poll: its waiters sleep on a condition
 * variable.
 */
#include "nav/test/wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace nav::test {

namespace {

std::filesystem::path TaskDir(int threadId) { return "/proc/self/task/" + std::to_string(threadId); }

// The state letter of /proc/.../stat ('R' running, 'S' asleep in a wait,
// ...) and the count of the thread's voluntary switches; false when the
// thread is gone.
bool ReadTaskState(int threadId, char* state, long long* voluntarySwitches) {
    std::ifstream stat(TaskDir(threadId) / "stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The name in parentheses may hold spaces; the state follows the last ')'.
    const size_t close = line.rfind(')');
    // For "7 (a b) S 1" the last ')' is at 6 and the letter at 8.
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    *state = line[close + 2];
    std::ifstream status(TaskDir(threadId) / "status");
    *voluntarySwitches = -1;
    for (std::string l; std::getline(status, l);) {
        if (l.rfind("voluntary_ctxt_switches:", 0) == 0) {
            *voluntarySwitches = std::atoll(l.c_str() + l.find(':') + 1);
            break;
        }
    }
    return true;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // One last look, since the event may have come between the check above and the clock
        // reading.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Latch::CountDown() {
    std::lock_guard lk(m_);
    // The count stops at zero, so extra calls neither go below it nor notify again.
    if (count_ > 0 && --count_ == 0) cv_.notify_all();
}

bool Latch::IsDone() {
    std::lock_guard lk(m_);
    return count_ == 0;
}

bool Latch::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, timeout, [&] { return count_ == 0; });
}

int ThisThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

std::vector<int> ThreadIds() {
    std::vector<int> ids;
    std::error_code ec;
    // If the directory cannot be opened, ec takes the error and the list stays empty.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.push_back(std::atoi(e.path().filename().c_str()));
    return ids;
}

bool WaitUntilBlocked(int threadId, std::chrono::milliseconds timeout) {
    char lastState = 0;
    // No reading matches these start values, so success takes at least two looks: S with 41
    // switches, S with 42, S with 42 succeeds at the third.
    long long lastSwitches = -2;
    return WaitUntil(
        [&] {
            char state = 0;
            long long switches = 0;
            // A thread that has ended never counts as blocked; the wait then runs to its timeout.
            if (!ReadTaskState(threadId, &state, &switches)) return false;
            // Asleep now and at the last look, without having woken between.
            const bool still = state == 'S' && lastState == 'S' && switches == lastSwitches;
            lastState = state;
            lastSwitches = switches;
            return still;
        },
        timeout);
}

bool WaitUntilEnded(int threadId, std::chrono::milliseconds timeout) {
    // The kernel drops the entry when the thread ends, even before a join.
    return WaitUntil([&] { return !std::filesystem::exists(TaskDir(threadId)); }, timeout);
}

}  // namespace nav::test
