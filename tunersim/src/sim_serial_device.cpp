// The serial RDS receiver on "COM4:": takes five-byte commands
// (FF, command, value 1, value 2, command) and sends ten-byte frames
// ('?', eight bytes, '?'): status frames answering commands, and the RDS
// groups of the tuned station.
#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include "nav/platform/pty.h"
#include "nav/platform/serial_port.h"
#include "sim_device.h"

namespace nav::tunersim {

namespace {

constexpr const char* kSerialSimPort = "COM4:";
constexpr uint8_t kSerialSimMark = 0x3F;
constexpr uint8_t kSerialSimTune = 0x73;
constexpr uint8_t kSerialSimSeekUp = 0x59;
constexpr uint8_t kSerialSimSeekDown = 0x58;
constexpr uint8_t kSerialSimFrequency = 0x66;
// Real-time bounds of the paced hand-overs through the terminal.
constexpr uint32_t kSerialSimTransferMs = 2000;

using SerialSimUnit = std::vector<uint8_t>;

int64_t SerialSimRealMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SimSerialDevice final : public SimDevice {
public:
    using SimDevice::SimDevice;

    bool Install(std::string* error) override {
        pty_ = platform::Pty::Open();
        if (pty_ == nullptr) {
            if (error) *error = "cannot open a pseudo-terminal";
            return false;
        }
        // The count is the process's for the name: only what is written
        // from now on is ours to take.
        taken_ = platform::SerialBytesWritten(kSerialSimPort);
        platform::SetSerialPortMapping(kSerialSimPort, pty_->terminalPath());
        return true;
    }

    void Uninstall() override {
        platform::SetSerialPortMapping(kSerialSimPort, "");
        if (pty_ != nullptr) pty_->Interrupt();
    }

    bool Step() override {
        std::lock_guard lk(mutex_);
        if (pty_ == nullptr) return false;
        TakeCommands();
        return Deliver();
    }

private:
    void TakeCommands() {
        uint8_t buffer[256];
        if (radio_.paced()) {
            // Exactly what the program wrote so far: the bytes may reach
            // this end a moment after its write returned.
            const uint64_t written = platform::SerialBytesWritten(kSerialSimPort);
            const int64_t deadline = SerialSimRealMs() + kSerialSimTransferMs;
            while (taken_ < written) {
                const int64_t left = deadline - SerialSimRealMs();
                if (left <= 0) break;
                const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, written - taken_));
                const int n = pty_->Read(buffer, want, static_cast<uint32_t>(left));
                if (n <= 0) break;
                input_.insert(input_.end(), buffer, buffer + n);
                taken_ += static_cast<uint64_t>(n);
            }
        } else {
            for (;;) {
                const int n = pty_->Read(buffer, sizeof buffer, 0);
                if (n <= 0) break;
                input_.insert(input_.end(), buffer, buffer + n);
            }
        }
        // Commands start with FF and repeat the command byte at the end;
        // anything else is line noise, skipped a byte at a time.
        size_t at = 0;
        while (input_.size() - at >= 5) {
            const uint8_t* c = input_.data() + at;
            if (c[0] != 0xFF || c[1] != c[4]) {
                ++at;
                continue;
            }
            LogCommand(HexBytes(c, 5));
            Apply(c[1], c[2]);
            at += 5;
        }
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    SerialSimUnit StatusFrame(uint8_t code) const {
        const uint16_t f = radio_.frequency();
        const uint8_t present = radio_.Level() > 0 ? 1 : 0;
        return {0, 0, code, static_cast<uint8_t>(f - 875), present, 0, 0, 0};
    }

    void Apply(uint8_t command, uint8_t value) {
        switch (command) {
            case kSerialSimTune:
                radio_.Tune(static_cast<uint16_t>(875 + value));
                answers_.push_back(StatusFrame(kSerialSimTune));
                break;
            case kSerialSimSeekUp:
            case kSerialSimSeekDown: {
                bool wrapped = false;
                if (radio_.Seek(command == kSerialSimSeekUp, &wrapped)) {
                    answers_.push_back(StatusFrame(command));
                    answers_.push_back(StatusFrame(kSerialSimFrequency));
                } else {
                    // No station anywhere on the band.
                    answers_.push_back({0, 0, 0, command, 'E', 'r', 'r', 0});
                }
                break;
            }
            default:
                break;
        }
    }

    bool Deliver() {
        if (pty_->Unread() != 0) return true;
        SerialSimUnit unit;
        if (!answers_.empty()) {
            unit = std::move(answers_.front());
            answers_.pop_front();
        } else {
            RdsGroup group;
            const int64_t now = radio_.NowUs();
            const uint16_t f = radio_.frequency();
            // One group a period: a second call within the same period
            // would send the same group again.
            if (f == lastGroupFrequency_ && now - lastGroupUs_ < kGroupPeriodUs / 2) return false;
            if (!radio_.GroupNow(&group)) return false;
            lastGroupUs_ = now;
            lastGroupFrequency_ = f;
            // The receiver passes on only what it decoded cleanly: its
            // frames have no room for error levels.
            if (group.error[0] != 0 || group.error[1] != 0 || group.error[2] != 0 || group.error[3] != 0) {
                return false;
            }
            for (uint16_t block : group.block) {
                unit.push_back(static_cast<uint8_t>(block >> 8));
                unit.push_back(static_cast<uint8_t>(block & 0xFF));
            }
        }
        unit.insert(unit.begin(), kSerialSimMark);
        unit.push_back(kSerialSimMark);
        const uint32_t wait = radio_.paced() ? kSerialSimTransferMs : 0;
        if (pty_->Write(unit.data(), unit.size(), wait) != unit.size()) return false;
        if (radio_.paced()) {
            // The driver reads as soon as it is told data waits: make sure
            // it is there.
            const int64_t deadline = SerialSimRealMs() + kSerialSimTransferMs;
            while (pty_->Unread() < unit.size() && SerialSimRealMs() < deadline) {
                if (!pty_->Sleep(1)) break;
            }
        }
        return true;
    }

    std::mutex mutex_;
    std::unique_ptr<platform::Pty> pty_;
    uint64_t taken_ = 0;
    std::vector<uint8_t> input_;
    std::deque<SerialSimUnit> answers_;
    int64_t lastGroupUs_ = std::numeric_limits<int64_t>::min() / 2;
    uint16_t lastGroupFrequency_ = 0;
};

}  // namespace

std::unique_ptr<SimDevice> MakeSerialDevice(SimRadio& radio, const SimOptions& options) {
    return std::make_unique<SimSerialDevice>(radio, options);
}

}  // namespace nav::tunersim
