#include "pty_sim_device.h"

#include <algorithm>
#include <chrono>

#include "nav/platform/serial_port.h"

namespace nav::tunersim {

namespace {

// Real-time bound of a paced hand-over through the terminal.
constexpr uint32_t kPtySimTransferMs = 2000;

int64_t PtySimRealMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool PtySimDevice::Install(std::string* error) {
    pty_ = platform::Pty::Open();
    if (pty_ == nullptr) {
        if (error) *error = "cannot open a pseudo-terminal";
        return false;
    }
    // The count is the process's for the name: only what is written from
    // now on is ours to take.
    taken_ = platform::SerialBytesWritten(portName_);
    platform::SetSerialPortMapping(portName_, pty_->terminalPath());
    return true;
}

void PtySimDevice::Uninstall() {
    platform::SetSerialPortMapping(portName_, "");
    if (pty_ != nullptr) pty_->Interrupt();
}

bool PtySimDevice::Step() {
    std::lock_guard lk(mutex_);
    if (pty_ == nullptr) return false;
    ReadInput();
    TakeCommands();
    return Deliver();
}

void PtySimDevice::ReadInput() {
    char buffer[256];
    if (radio_.paced()) {
        // Exactly what the program wrote so far: the bytes may reach this
        // end a moment after its write returned.
        const uint64_t written = platform::SerialBytesWritten(portName_);
        const int64_t deadline = PtySimRealMs() + kPtySimTransferMs;
        while (taken_ < written) {
            const int64_t left = deadline - PtySimRealMs();
            if (left <= 0) break;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, written - taken_));
            const int n = pty_->Read(buffer, want, static_cast<uint32_t>(left));
            if (n <= 0) break;
            input_.append(buffer, static_cast<size_t>(n));
            taken_ += static_cast<uint64_t>(n);
        }
        return;
    }
    for (;;) {
        const int n = pty_->Read(buffer, sizeof buffer, 0);
        if (n <= 0) break;
        input_.append(buffer, static_cast<size_t>(n));
    }
}

bool PtySimDevice::Deliver() {
    // The program reads one unit before the next is sent.
    if (pty_->Unread() != 0) return true;
    std::string unit;
    if (!answers_.empty()) {
        unit = std::move(answers_.front());
        answers_.pop_front();
    } else {
        RdsGroup group;
        const int64_t now = radio_.NowUs();
        const uint16_t f = radio_.frequency();
        // One group a period: a second call within the same period would
        // send the same group again.
        if (f == lastGroupFrequency_ && now - lastGroupUs_ < kGroupPeriodUs / 2) return false;
        if (!radio_.GroupNow(&group)) return false;
        lastGroupUs_ = now;
        lastGroupFrequency_ = f;
        unit = GroupUnit(group);
        if (unit.empty()) return false;
    }
    const uint32_t wait = radio_.paced() ? kPtySimTransferMs : 0;
    if (pty_->Write(unit.data(), unit.size(), wait) != unit.size()) return false;
    if (radio_.paced()) {
        // The driver reads as soon as it is told data waits: make sure it
        // is there.
        const int64_t deadline = PtySimRealMs() + kPtySimTransferMs;
        while (pty_->Unread() < unit.size() && PtySimRealMs() < deadline) {
            if (!pty_->Sleep(1)) break;
        }
    }
    return true;
}

}  // namespace nav::tunersim
