/*
 * Keeps the tuned frequency and the clock of a simulated FM radio, and moves a device along that
 * clock. In a paced run the time stands still until Advance adds to it, which BeforeWait and Sleep
 * do on behalf of the driver; otherwise the system clock is used and Advance does nothing. The
 * place in the RDS stream is computed from the clock and not stored, so reading a group changes
 * nothing. One mutex guards both the frequency and the simulated time.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sim_device.h"

namespace nav::tunersim {

namespace {

int64_t RadioRealNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SimRadio::SimRadio(Band band, bool paced, int64_t startUnix)
    : band_(std::move(band)),
      paced_(paced),
      startUs_(paced ? startUnix * 1000000 : RadioRealNowUs()),
      simUs_(startUnix * 1000000) {}

int64_t SimRadio::NowUs() const {
    if (!paced_) return RadioRealNowUs();
    std::lock_guard lk(mutex_);
    return simUs_;
}

void SimRadio::Advance(int64_t us) {
    if (!paced_ || us <= 0) return;
    {
        std::lock_guard lk(mutex_);
        simUs_ += us;
    }
    clockChanged_.notify_all();
}

// The target is on the radio's own clock, while realMs limits the real time spent here. Unpaced, a
// target 500 ms ahead with realMs 200 sleeps 200 ms and returns false.
bool SimRadio::WaitUntil(int64_t unixUs, uint32_t realMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    if (!paced_) {
        const int64_t left = unixUs - RadioRealNowUs();
        if (left <= 0) return true;
        if (left > int64_t{realMs} * 1000) {
            std::this_thread::sleep_until(deadline);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(left));
        return true;
    }
    // Another thread has to call Advance for this to succeed; the steady-clock deadline ends the
    // wait if none does.
    std::unique_lock lk(mutex_);
    return clockChanged_.wait_until(lk, deadline, [&] { return simUs_ >= unixUs; });
}

uint16_t SimRadio::frequency() const {
    std::lock_guard lk(mutex_);
    return frequency_;
}

void SimRadio::Tune(uint16_t f) {
    std::lock_guard lk(mutex_);
    // Frequencies are in units of 0.1 MHz, so 1017 is 101.7 MHz, and requests outside 87.5 to
    // 108.0 land on the nearer end.
    frequency_ = std::clamp<uint16_t>(f, 875, 1080);
}

bool SimRadio::Seek(bool up, bool* wrapped) {
    std::lock_guard lk(mutex_);
    if (wrapped) *wrapped = false;
    const SimStation* found = nullptr;
    const SimStation* edge = nullptr;  // where a wrap lands
    // One pass is enough only while the stations are sorted by rising frequency. With 900, 950 and
    // 1000 and the radio on 1000, seeking up finds nothing higher and wraps to 900; seeking down
    // takes the last lower one, 950. A lone station that is already tuned is found again through
    // the wrap.
    for (const SimStation& s : band_.stations) {
        if (s.level == 0) continue;
        if (up) {
            if (edge == nullptr) edge = &s;
            if (found == nullptr && s.frequency > frequency_) found = &s;
        } else {
            edge = &s;
            if (s.frequency < frequency_) found = &s;
        }
    }
    if (edge == nullptr) return false;
    if (found == nullptr) {
        found = edge;
        if (wrapped) *wrapped = true;
    }
    frequency_ = found->frequency;
    return true;
}

uint8_t SimRadio::Level() const {
    std::lock_guard lk(mutex_);
    const SimStation* s = band_.At(frequency_);
    return s != nullptr ? s->level : 0;
}

bool SimRadio::HasRds() const {
    std::lock_guard lk(mutex_);
    const SimStation* s = band_.At(frequency_);
    return s != nullptr && s->level > 0 && !s->groups.empty();
}

bool SimRadio::GroupNow(RdsGroup* out) const {
    std::lock_guard lk(mutex_);
    const SimStation* s = band_.At(frequency_);
    if (s == nullptr || s->level == 0 || s->groups.empty()) return false;
    const int64_t now = paced_ ? simUs_ : RadioRealNowUs();
    // The system clock can be set back, and a negative difference would turn into a huge index in
    // the unsigned cast.
    const int64_t elapsed = std::max<int64_t>(0, now - startUs_);
    // Whole group periods since the start, so that stepping the clock one
    // period at a time walks the stream group by group.
    const uint64_t index = static_cast<uint64_t>(elapsed / kGroupPeriodUs) % s->groups.size();
    *out = s->groups[index];
    return true;
}

// Steps at least once, even for a zero timeout, and stops early as soon as Step reports true. The
// simulated time may pass the timeout by less than one group period.
bool SimDevice::BeforeWait(uint32_t timeoutMs) {
    const int64_t limit = int64_t{timeoutMs} * 1000;
    int64_t advanced = 0;
    for (;;) {
        radio_.Advance(kGroupPeriodUs);
        advanced += kGroupPeriodUs;
        if (Step()) return true;
        if (advanced >= limit) return false;
    }
}

void SimDevice::Sleep(uint32_t ms) { radio_.Advance(int64_t{ms} * 1000); }

void SimDevice::LogCommand(const std::string& text) {
    commands_.fetch_add(1);
    if (options_.commandLog) options_.commandLog(text);
}

std::string SimDevice::HexBytes(const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve(n * 3);
    // Room for a space, two hex digits and the terminator.
    char buf[4];
    for (size_t k = 0; k < n; ++k) {
        std::snprintf(buf, sizeof buf, k == 0 ? "%02X" : " %02X", bytes[k]);
        out += buf;
    }
    return out;
}

}  // namespace nav::tunersim
