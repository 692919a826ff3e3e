// The serial RDS receiver on "COM4:": takes five-byte commands
// (FF, command, value 1, value 2, command) and sends ten-byte frames
// ('?', eight bytes, '?'): status frames answering commands, and the RDS
// groups of the tuned station.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "pty_sim_device.h"

namespace nav::tunersim {

namespace {

constexpr const char* kSerialSimPort = "COM4:";
constexpr uint8_t kSerialSimMark = 0x3F;
constexpr uint8_t kSerialSimTune = 0x73;
constexpr uint8_t kSerialSimSeekUp = 0x59;
constexpr uint8_t kSerialSimSeekDown = 0x58;
constexpr uint8_t kSerialSimFrequency = 0x66;
using SerialSimUnit = std::string;

class SimSerialDevice final : public PtySimDevice {
public:
    SimSerialDevice(SimRadio& radio, const SimOptions& options) : PtySimDevice(radio, options, kSerialSimPort) {}

private:
    void TakeCommands() override {
        // Commands start with FF and repeat the command byte at the end;
        // anything else is line noise, skipped a byte at a time.
        size_t at = 0;
        while (input_.size() - at >= 5) {
            const auto* c = reinterpret_cast<const uint8_t*>(input_.data() + at);
            if (c[0] != 0xFF || c[1] != c[4]) {
                ++at;
                continue;
            }
            LogCommand(HexBytes(c, 5));
            Apply(c[1], c[2]);
            at += 5;
        }
        input_.erase(0, at);
    }

    // '?', eight bytes, '?'.
    static SerialSimUnit Frame(std::initializer_list<uint8_t> eight) {
        SerialSimUnit unit(1, static_cast<char>(kSerialSimMark));
        for (uint8_t b : eight) unit.push_back(static_cast<char>(b));
        unit.push_back(static_cast<char>(kSerialSimMark));
        return unit;
    }

    std::string GroupUnit(const RdsGroup& group) override {
        // The receiver passes on only what it decoded cleanly: its frames
        // have no room for error levels.
        if (group.error[0] != 0 || group.error[1] != 0 || group.error[2] != 0 || group.error[3] != 0) return {};
        const auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
        const auto lo = [](uint16_t v) { return static_cast<uint8_t>(v & 0xFF); };
        return Frame({hi(group.block[0]), lo(group.block[0]), hi(group.block[1]), lo(group.block[1]),
                      hi(group.block[2]), lo(group.block[2]), hi(group.block[3]), lo(group.block[3])});
    }

    SerialSimUnit StatusFrame(uint8_t code) const {
        const uint16_t f = radio_.frequency();
        const uint8_t present = radio_.Level() > 0 ? 1 : 0;
        return Frame({0, 0, code, static_cast<uint8_t>(f - 875), present, 0, 0, 0});
    }

    void Apply(uint8_t command, uint8_t value) {
        switch (command) {
            case kSerialSimTune:
                radio_.Tune(static_cast<uint16_t>(875 + value));
                Answer(StatusFrame(kSerialSimTune));
                break;
            case kSerialSimSeekUp:
            case kSerialSimSeekDown: {
                bool wrapped = false;
                if (radio_.Seek(command == kSerialSimSeekUp, &wrapped)) {
                    Answer(StatusFrame(command));
                    Answer(StatusFrame(kSerialSimFrequency));
                } else {
                    // No station anywhere on the band.
                    Answer(Frame({0, 0, 0, command, 'E', 'r', 'r', 0}));
                }
                break;
            }
            default:
                break;
        }
    }
};

}  // namespace

std::unique_ptr<SimDevice> MakeSerialDevice(SimRadio& radio, const SimOptions& options) {
    return std::make_unique<SimSerialDevice>(radio, options);
}

}  // namespace nav::tunersim
