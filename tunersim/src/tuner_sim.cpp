/*
 * Runs one simulated tuner per process and parses tuner kinds and module scripts. In a paced run
 * the driver's waits and sleeps pass through TunerSimPacer, which can park the calling thread and
 * otherwise lets the device move the radio's clock, which is also the program's clock. In an
 * unpaced run a player thread steps the device once per group period instead. Start installs the
 * device before anything drives it, and the destructor lifts the hold, stops the player, detaches
 * clock and pacer and only then uninstalls. The parsers write their result only on success.
 */
#include "nav/tunersim/tuner_sim.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "nav/core/system_clock.h"
#include "script_numbers.h"
#include "sim_device.h"

namespace nav::tunersim {

namespace {

// The radio whose clock is the program clock in a paced run.
std::atomic<SimRadio*> gClockRadio{nullptr};
// Only one simulated tuner exists at a time: the device names, the pacer
// and the program clock are the process's.
std::atomic<bool> gSimRunning{false};

// The clock source is a plain function without a context argument, so it finds the radio through
// the global. It gives 0 when no paced run is active.
int64_t SimHostClockMs() {
    SimRadio* radio = gClockRadio.load();
    return radio != nullptr ? radio->NowUs() / 1000 : 0;
}

std::unique_ptr<SimDevice> SimMakeDevice(SimKind kind, SimRadio& radio, const SimOptions& options) {
    switch (kind) {
        case SimKind::kSerial: return MakeSerialDevice(radio, options);
        case SimKind::kSirf: return MakeSirfDevice(radio, options);
        case SimKind::kPort: return MakePortDevice(radio, options, false);
        case SimKind::kPortCmd: return MakePortDevice(radio, options, true);
        case SimKind::kWords: return MakeWordsDevice(radio, options);
        case SimKind::kLibrary: return MakeLibraryDevice(radio, options);
    }
    return nullptr;
}

std::vector<std::string> SimScriptWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

template <typename T>
bool SimParseField(const std::string& s, uint64_t max, T* out) {
    // The cast below checks nothing, so the caller must pass a max that fits T.
    uint64_t v = 0;
    if (!ParseScriptNumber(s, max, &v)) return false;
    *out = static_cast<T>(v);
    return true;
}

bool SimParseSeconds(const std::string& s, double* out) {
    // strtod by itself would also take leading spaces, signs, "inf" and "nan"; requiring a digit
    // first shuts these out.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole word must be a number, so "1.5s" fails, and a value like "1e999" that overflows to
    // infinity fails too.
    if (*end != 0 || !std::isfinite(v) || v > 4294967295.0) return false;
    *out = v;
    return true;
}

}  // namespace

constexpr int64_t kSimNoHold = INT64_MAX;

// Forwards the driver's waits and pauses to the device; holds the calling
// thread once the clock reached the hold time.
class TunerSimPacer final : public platform::DevicePacer {
public:
    TunerSimPacer(SimDevice& device, SimRadio& radio) : device_(device), radio_(radio) {}

    bool BeforeWait(uint32_t timeoutMs) override {
        // Comes before the device call because that call moves the clock: a parked thread must not
        // push the time past the hold.
        Gate();
        return device_.BeforeWait(timeoutMs);
    }
    void Sleep(uint32_t ms) override {
        Gate();
        device_.Sleep(ms);
    }

    // Returns true once the clock has reached unixUs and the other threads known to the pacer are
    // parked in Gate, so the caller can look at a program that stands still. After a timeout it
    // returns false, but the hold stays set until Release or a new hold time.
    bool HoldAt(int64_t unixUs, uint32_t realMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        std::unique_lock lk(mutex_);
        holdUs_ = unixUs;
        const std::thread::id caller = std::this_thread::get_id();
        // Threads parked at an earlier hold time check again and run on if the new time is still
        // ahead.
        changed_.notify_all();
        // Moving the radio's clock does not signal changed_. The wake-up comes from Gate, when a
        // thread meets the reached hold time and parks.
        return changed_.wait_until(lk, deadline, [&] {
            if (radio_.NowUs() < holdUs_) return false;
            for (const std::thread::id& t : users_) {
                // The caller may have paced earlier itself, and waiting for it to park would only
                // run into the deadline. A thread counts as a user from its first pass through
                // Gate onwards.
                if (t != caller && held_.count(t) == 0) return false;
            }
            return true;
        });
    }

    // Holds every thread that paces from unixUs on, without waiting.
    void HoldFrom(int64_t unixUs) {
        std::lock_guard lk(mutex_);
        holdUs_ = unixUs;
    }

    void Release() {
        {
            std::lock_guard lk(mutex_);
            holdUs_ = kSimNoHold;
        }
        changed_.notify_all();
    }

private:
    // Passes straight through while no hold is set or the clock is before it; otherwise parks the
    // thread until Release or a later hold time. With a hold at 5 s, a thread arriving at 4.9 s
    // goes on and may move the clock past 5 s, and its next call parks.
    void Gate() {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock lk(mutex_);
        // Recorded even when the thread is not held, so that HoldAt knows whom to wait for.
        users_.insert(self);
        if (holdUs_ == kSimNoHold || radio_.NowUs() < holdUs_) return;
        held_.insert(self);
        changed_.notify_all();
        changed_.wait(lk, [&] { return holdUs_ == kSimNoHold || radio_.NowUs() < holdUs_; });
        held_.erase(self);
    }

    SimDevice& device_;
    SimRadio& radio_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t holdUs_ = kSimNoHold;
    std::set<std::thread::id> users_;  // threads that went through the pacer
    std::set<std::thread::id> held_;
};

struct TunerSim::Impl {
    SimOptions options;
    // The order of these members matters: they are destroyed in reverse, so the pacer goes before
    // the device and radio it refers to.
    std::unique_ptr<SimRadio> radio;
    std::unique_ptr<SimDevice> device;
    std::unique_ptr<TunerSimPacer> pacer;
    // Unpaced: the thread that plays the band in real time.
    std::thread player;
    std::mutex stopMutex;
    std::condition_variable stopChanged;
    bool stop = false;

    void Play() {
        std::unique_lock lk(stopMutex);
        while (!stop) {
            // Step runs without the lock so that the destructor can set stop in the meantime; the
            // predicate then ends the wait at once instead of after a full period.
            lk.unlock();
            device->Step();
            lk.lock();
            stopChanged.wait_for(lk, std::chrono::microseconds(kGroupPeriodUs), [&] { return stop; });
        }
    }
};

std::unique_ptr<TunerSim> TunerSim::Start(SimKind kind, Band band, SimOptions options, std::string* error) {
    bool expected = false;
    // Test and claim are one atomic step, so of two simultaneous calls only one gets through. Each
    // later exit has to give the claim back: the failure path below, or the destructor.
    if (!gSimRunning.compare_exchange_strong(expected, true)) {
        if (error) *error = "a simulated tuner is running";
        return nullptr;
    }
    // Lives on the heap so that the player's raw pointer and the pacer's references stay valid
    // when ownership moves into the TunerSim.
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->radio = std::make_unique<SimRadio>(std::move(band), impl->options.paced, impl->options.startUnix);
    impl->device = SimMakeDevice(kind, *impl->radio, impl->options);
    std::string why;
    if (impl->device == nullptr || !impl->device->Install(&why)) {
        if (error) *error = impl->device == nullptr ? "no device of that kind" : why;
        // The device goes before the claim is given back, so that a following Start does not
        // overlap with it.
        impl->device.reset();
        gSimRunning.store(false);
        return nullptr;
    }
    if (impl->options.paced) {
        impl->pacer = std::make_unique<TunerSimPacer>(*impl->device, *impl->radio);
        // Set before the pacer is attached, so the first wait of the driver already parks: the
        // clock equals the hold time and counts as reached.
        if (impl->options.holdAtStart) impl->pacer->HoldFrom(impl->radio->NowUs());
        // The radio is in place before the clock source that reads it; otherwise the program could
        // briefly read time 0. The destructor undoes the two in reverse.
        gClockRadio.store(impl->radio.get());
        SetHostClockSource(&SimHostClockMs);
        platform::SetDevicePacer(impl->pacer.get());
    } else {
        impl->player = std::thread([p = impl.get()] { p->Play(); });
    }
    return std::unique_ptr<TunerSim>(new TunerSim(std::move(impl)));
}

TunerSim::TunerSim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TunerSim::~TunerSim() {
    // Threads parked in Gate wait on the pacer's condition variable, so the hold has to be lifted
    // before anything is taken down.
    Resume();
    if (impl_->player.joinable()) {
        {
            std::lock_guard lk(impl_->stopMutex);
            impl_->stop = true;
        }
        impl_->stopChanged.notify_all();
        impl_->player.join();
    }
    if (impl_->pacer != nullptr) {
        platform::SetDevicePacer(nullptr);
        SetHostClockSource(nullptr);
        gClockRadio.store(nullptr);
    }
    impl_->device->Uninstall();
    impl_->device.reset();
    gSimRunning.store(false);
}

int64_t TunerSim::NowMs() const { return impl_->radio->NowUs() / 1000; }

bool TunerSim::WaitUntil(int64_t unixMs, uint32_t realMs) { return impl_->radio->WaitUntil(unixMs * 1000, realMs); }

bool TunerSim::RunUntil(int64_t unixMs, uint32_t realMs) {
    // An unpaced run has no threads to park, so reaching the time is all that can be waited for.
    if (impl_->pacer == nullptr) return WaitUntil(unixMs, realMs);
    return impl_->pacer->HoldAt(unixMs * 1000, realMs);
}

void TunerSim::Resume() {
    if (impl_->pacer != nullptr) impl_->pacer->Release();
}

uint16_t TunerSim::frequency() const { return impl_->radio->frequency(); }

uint64_t TunerSim::commandCount() const { return impl_->device->commandCount(); }

std::vector<uint16_t> TunerSim::definedLtns() const { return impl_->device->DefinedLtns(); }

bool ParseSimKind(const std::string& name, SimKind* out) {
    static const std::pair<const char*, SimKind> kKinds[] = {
        {"serial", SimKind::kSerial}, {"module", SimKind::kSirf}, {"port", SimKind::kPort},
        {"port-cmd", SimKind::kPortCmd}, {"words", SimKind::kWords}, {"library", SimKind::kLibrary},
    };
    for (const auto& [text, kind] : kKinds) {
        if (name == text) {
            *out = kind;
            return true;
        }
    }
    return false;
}

// Reads one entry per line: "station" with frequency, health and an optional name, or an event of
// eight words. Blank lines are skipped, and a later station line replaces an earlier one. Errors
// start with the line number counted from 1, as in "3: bad event line".
bool ParseModuleScript(const std::string& text, ModuleScript* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    ModuleScript script;
    auto fail = [&](const char* what) {
        if (error) *error = std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        // A '#' cuts the line wherever it stands, so a station name cannot contain one.
        if (hash != std::string::npos) line.resize(hash);
        const std::vector<std::string> w = SimScriptWords(line);
        if (w.empty()) continue;
        if (w[0] == "station") {
            if (w.size() < 3 || !SimParseField(w[1], 0xFFFF, &script.frequency) ||
                !SimParseField(w[2], 0x7FFFFFFF, &script.health)) {
                return fail("bad station line");
            }
            // The name is the rest of the line, spaces kept.
            script.stationName.clear();
            if (w.size() > 3) {
                size_t at = 0;
                // Skips the keyword and the two numbers in the raw line, because the split words
                // have lost their spacing. "station 1017 0 Radio  One" keeps both spaces inside
                // "Radio  One".
                for (int k = 0; k < 3; ++k) {
                    at = line.find_first_not_of(" \t\r\v\f", at);
                    at = line.find_first_of(" \t\r\v\f", at);
                }
                script.stationName = line.substr(line.find_first_not_of(" \t\r\v\f", at));
                // A fourth word exists here, so the loop ends at its last character at the latest
                // and back() never meets an empty name.
                while (std::isspace(static_cast<unsigned char>(script.stationName.back()))) {
                    script.stationName.pop_back();
                }
            }
            continue;
        }
        ModuleEvent e;
        // The words are time in seconds, location, event list, direction, country, extent,
        // duration and ltn; the list in w[2] is split further down.
        if (w.size() != 8 || !SimParseSeconds(w[0], &e.time) || !SimParseField(w[1], 0xFFFF, &e.location) ||
            !SimParseField(w[3], 255, &e.direction) || !SimParseField(w[4], 255, &e.country) ||
            !SimParseField(w[5], 255, &e.extent) || !SimParseField(w[6], 255, &e.duration) ||
            !SimParseField(w[7], 255, &e.ltn)) {
            return fail("bad event line");
        }
        std::istringstream list(w[2]);
        std::string code;
        int n = 0;
        while (std::getline(list, code, ',')) {
            // The count is tested before the write because events is filled with at most five
            // codes: a sixth one fails the line. A trailing comma as in "1,2," adds no code.
            if (n == 5 || !SimParseField(code, 0xFFFF, &e.events[n])) return fail("bad event list");
            ++n;
        }
        if (n == 0) return fail("bad event list");
        // Events keep the order of the script; they are not sorted by time.
        script.events.push_back(e);
    }
    *out = std::move(script);
    return true;
}

}  // namespace nav::tunersim
