// What the two receivers on a serial port share: the pseudo-terminal the
// program opens as its port, taking what the program wrote, and handing
// over one unit (an answer, else the group of the period) at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "nav/platform/pty.h"
#include "sim_device.h"

namespace nav::tunersim {

class PtySimDevice : public SimDevice {
public:
    PtySimDevice(SimRadio& radio, const SimOptions& options, const char* portName)
        : SimDevice(radio, options), portName_(portName) {}

    bool Install(std::string* error) override;
    void Uninstall() override;
    bool Step() final;

protected:
    // Takes the commands input_ holds, leaving an unfinished one there.
    virtual void TakeCommands() = 0;
    // The unit that carries one group on the wire; empty when the wire
    // cannot carry it.
    virtual std::string GroupUnit(const RdsGroup& group) = 0;

    void Answer(std::string unit) { answers_.push_back(std::move(unit)); }

    std::string input_;  // what the program wrote, not yet taken

private:
    void ReadInput();
    bool Deliver();

    const char* const portName_;
    std::mutex mutex_;
    std::unique_ptr<platform::Pty> pty_;
    uint64_t taken_ = 0;
    std::deque<std::string> answers_;
    int64_t lastGroupUs_ = std::numeric_limits<int64_t>::min() / 2;
    uint16_t lastGroupFrequency_ = 0;
};

}  // namespace nav::tunersim
