// SIGINT and SIGTERM as the user's close of the main window: while an
// object of this class lives, the two signals are taken by a thread of its
// own, which calls the handler (never from signal context).
//
// Make it on the main thread before any other thread starts, so every
// thread inherits the blocked signals and none of them is ended by one.
#pragma once

#include <functional>
#include <memory>

namespace nav::platform {

class CloseSignals final {
public:
    explicit CloseSignals(std::function<void(int signal)> handler);
    // Joins the thread and restores the signal mask.
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    bool active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nav::platform
