// The receiver module's library, simulated: it starts after the scripted
// number of failed inits, asks for the location tables once started, and
// reports each scripted event by a window message whose lParam names the
// event for ReadTmcData.
//
// Real time: the player thread's Step posts each event once its time has
// come. Paced: no driver thread waits on the module, so every event is
// posted at the start, in order; reading an event moves the simulated
// clock on to its time, so the program stores it at that time.
#include <cstdio>
#include <mutex>
#include <vector>

#include "nav/platform/gps_tmc_library.h"
#include "sim_device.h"

namespace nav::tunersim {

namespace {

constexpr uint32_t kLibMsgWantTables = 36873;
constexpr uint32_t kLibMsgEvent = 36880;

// Where the event buffer keeps its fields.
constexpr size_t kLibLocationAt = 116;
constexpr size_t kLibEventsAt = 118;
constexpr size_t kLibDirectionAt = 152;
constexpr size_t kLibCountryAt = 154;
constexpr size_t kLibExtentAt = 155;
constexpr size_t kLibDurationAt = 156;
constexpr size_t kLibLtnAt = 158;

void LibPutWord(uint8_t* buffer, size_t at, uint16_t value) {
    buffer[at] = static_cast<uint8_t>(value & 0xFF);
    buffer[at + 1] = static_cast<uint8_t>(value >> 8);
}

class SimLibraryDevice final : public SimDevice, public platform::GpsTmcLibrary {
public:
    SimLibraryDevice(SimRadio& radio, const SimOptions& options) : SimDevice(radio, options) {}

    bool Install(std::string* error) override {
        if (platform::GetGpsTmcLibrary() != nullptr) {
            if (error) *error = "a receiver module library is installed";
            return false;
        }
        platform::SetGpsTmcLibrary(this);
        return true;
    }

    void Uninstall() override {
        if (platform::GetGpsTmcLibrary() == this) platform::SetGpsTmcLibrary(nullptr);
        std::lock_guard lk(mutex_);
        started_ = false;
        window_ = nullptr;
    }

    bool Step() override {
        std::vector<size_t> due;
        WindowSink window;
        {
            std::lock_guard lk(mutex_);
            if (!started_) return false;
            const double now = static_cast<double>(radio_.NowUs()) / 1e6;
            const std::vector<ModuleEvent>& events = options_.module.events;
            while (nextEvent_ < events.size() && events[nextEvent_].time <= now) due.push_back(nextEvent_++);
            window = window_;
        }
        for (const size_t k : due) PostEvent(window, k);
        return false;
    }

    // A module has nothing the driver reads: waits and pauses only move
    // the clock on.
    bool BeforeWait(uint32_t timeoutMs) override {
        radio_.Advance(int64_t{timeoutMs} * 1000);
        Step();
        return false;
    }

    std::vector<uint16_t> DefinedLtns() const override {
        std::lock_guard lk(mutex_);
        return ltns_;
    }

    // ---- The library's calls ----
    int InitV4(WindowSink window, int port, int baudRate, int bufferSize) override {
        char text[64];
        std::snprintf(text, sizeof text, "InitV4 %d %d %d", port, baudRate, bufferSize);
        LogCommand(text);
        std::vector<size_t> all;
        {
            std::lock_guard lk(mutex_);
            const int failures = options_.moduleFailedInits;
            if (failures < 0 || failedInits_ < failures) {
                ++failedInits_;
                return -1;
            }
            started_ = true;
            window_ = window;
            nextEvent_ = 0;
            if (radio_.paced()) {
                for (size_t k = 0; k < options_.module.events.size(); ++k) all.push_back(k);
                nextEvent_ = options_.module.events.size();
            }
        }
        if (window) window(kLibMsgWantTables, 0, 0);
        for (const size_t k : all) PostEvent(window, k);
        return 0;
    }

    void DefineValidLtns(const uint16_t* values, int count) override {
        std::string text = "DefineValidLtns";
        std::vector<uint16_t> given;
        for (int k = 0; k < count; ++k) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %04X", values[k]);
            text += hex;
            given.push_back(values[k]);
        }
        LogCommand(text);
        std::lock_guard lk(mutex_);
        ltns_ = std::move(given);
    }

    int ReadTmcData(int64_t lParam, uint8_t* buffer, uint64_t wParam) override {
        ModuleEvent e;
        {
            std::lock_guard lk(mutex_);
            const std::vector<ModuleEvent>& events = options_.module.events;
            if (!started_ || wParam != kLibMsgEvent || lParam < 1 || static_cast<uint64_t>(lParam) > events.size()) {
                return 0;
            }
            e = events[static_cast<size_t>(lParam - 1)];
        }
        if (radio_.paced()) {
            const int64_t at = static_cast<int64_t>(e.time * 1e6);
            radio_.Advance(at - radio_.NowUs());
        }
        for (size_t k = 0; k < kBufferFill; ++k) buffer[k] = 0;
        LibPutWord(buffer, kLibLocationAt, e.location);
        for (size_t k = 0; k < 5; ++k) LibPutWord(buffer, kLibEventsAt + 2 * k, e.events[k]);
        buffer[kLibDirectionAt] = e.direction;
        buffer[kLibCountryAt] = e.country;
        buffer[kLibExtentAt] = e.extent;
        buffer[kLibDurationAt] = e.duration;
        buffer[kLibLtnAt] = e.ltn;
        return 1;
    }

    int GetTunerFrequency(int* frequency) override {
        std::lock_guard lk(mutex_);
        if (!started_ || options_.module.frequency == 0) return 0;
        *frequency = options_.module.frequency;
        return 1;
    }

    int GetRdsHealth() override {
        std::lock_guard lk(mutex_);
        return started_ ? options_.module.health : 0;
    }

    int GetRdsStation(uint16_t* word, char16_t* name) override {
        std::lock_guard lk(mutex_);
        const std::string& text = options_.module.stationName;
        if (!started_ || text.empty()) return 0;
        if (word != nullptr) *word = options_.module.frequency;
        size_t n = 0;
        for (; n < text.size() && n + 1 < kStationNameCapacity; ++n) {
            name[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
        }
        name[n] = 0;
        return 1;
    }

    void Uninit() override {
        LogCommand("Uninit");
        std::lock_guard lk(mutex_);
        started_ = false;
        window_ = nullptr;
    }

private:
    static constexpr size_t kBufferFill = kEventBufferSize;

    // Event k as the module's message: lParam k + 1.
    void PostEvent(const WindowSink& window, size_t k) {
        if (window) window(kLibMsgEvent, kLibMsgEvent, static_cast<int64_t>(k) + 1);
    }

    mutable std::mutex mutex_;
    bool started_ = false;
    int failedInits_ = 0;
    WindowSink window_;
    size_t nextEvent_ = 0;
    std::vector<uint16_t> ltns_;
};

}  // namespace

std::unique_ptr<SimDevice> MakeLibraryDevice(SimRadio& radio, const SimOptions& options) {
    return std::make_unique<SimLibraryDevice>(radio, options);
}

}  // namespace nav::tunersim
