// An OS thread with an exit code and a real join.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace nav::platform {

class Thread final {
public:
    using Routine = uint32_t (*)(void* arg);

    Thread();
    ~Thread();  // joins a thread still running: never detaches
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;

    // Starts routine(arg) at once. False when the thread cannot be created
    // or this object already holds one that has not been joined.
    bool Start(Routine routine, void* arg);
    bool Start(std::function<uint32_t()> body);

    bool Started() const;
    // True until the routine has returned.
    bool IsAlive() const;
    // Waits for the end and answers the routine's result; 0 when nothing
    // was started. Safe to call again: answers the same code.
    uint32_t Join();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace nav::platform
