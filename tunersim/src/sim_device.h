// Inside the simulated tuner: the radio every device shares and the
// device-side protocol of each kind.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/platform/device_pacer.h"
#include "nav/tunersim/band.h"
#include "nav/tunersim/tuner_sim.h"

namespace nav::tunersim {

// The receiver on the band and the clock. Thread-safe.
class SimRadio {
public:
    SimRadio(Band band, bool paced, int64_t startUnix);

    bool paced() const { return paced_; }
    // Microseconds since 1970 on the simulated clock (paced) or the real
    // one.
    int64_t NowUs() const;
    // Paced only: moves the simulated clock on and wakes WaitUntil.
    void Advance(int64_t us);
    // Paced: waits until the clock reaches unixUs or realMs pass.
    bool WaitUntil(int64_t unixUs, uint32_t realMs);

    uint16_t frequency() const;
    // Tunes to f (clamped to 875..1080).
    void Tune(uint16_t f);
    // Moves to the next station with signal above (below) the tuned
    // frequency, past the band edge to the other end when none lies that
    // way (*wrapped set). False, and the frequency kept, when no station
    // of the band has signal.
    bool Seek(bool up, bool* wrapped);
    // The quality 0..15 on the tuned frequency (0 where no station).
    uint8_t Level() const;
    bool HasRds() const;
    // The group the tuned station sends now; false without RDS. The
    // stream is indexed by time (11.4 groups a second since the run
    // started), so groups one period apart follow each other.
    bool GroupNow(RdsGroup* out) const;

private:
    const Band band_;
    const bool paced_;
    const int64_t startUs_;
    mutable std::mutex mutex_;
    std::condition_variable clockChanged_;
    int64_t simUs_;
    uint16_t frequency_ = 875;
};

// The device side of one protocol.
class SimDevice {
public:
    SimDevice(SimRadio& radio, const SimOptions& options) : radio_(radio), options_(options) {}
    virtual ~SimDevice() = default;

    // Installs what the program opens (port mapping, stream device,
    // queues, library). False with error when it cannot.
    virtual bool Install(std::string* error) = 0;
    // Removes it; wakes every wait of the device.
    virtual void Uninstall() = 0;
    // Takes the commands the program sent, then delivers what falls due
    // at the radio's time. True when it delivered something the driver
    // will read. Paced: called on the driver's thread (through the pacer);
    // unpaced: by the real-time thread once a group period.
    virtual bool Step() = 0;

    // Paced: the driver is about to wait up to timeoutMs. The default
    // moves the clock on one group period at a time and steps until
    // something is delivered (true) or the time-out has passed (false).
    virtual bool BeforeWait(uint32_t timeoutMs);
    // Paced: a driver pause; the default moves the clock on.
    virtual void Sleep(uint32_t ms);

    uint64_t commandCount() const { return commands_.load(); }
    // kLibrary: the values the program gave DefineValidLtns.
    virtual std::vector<uint16_t> DefinedLtns() const { return {}; }

protected:
    // Counts and logs one command.
    void LogCommand(const std::string& text);
    static std::string HexBytes(const uint8_t* bytes, size_t n);

    SimRadio& radio_;
    const SimOptions& options_;
    std::atomic<uint64_t> commands_{0};
};

// One factory per kind (the files sim_*_device.cpp).
std::unique_ptr<SimDevice> MakeSerialDevice(SimRadio& radio, const SimOptions& options);
std::unique_ptr<SimDevice> MakeSirfDevice(SimRadio& radio, const SimOptions& options);
std::unique_ptr<SimDevice> MakePortDevice(SimRadio& radio, const SimOptions& options, bool byteRecords);
std::unique_ptr<SimDevice> MakeWordsDevice(SimRadio& radio, const SimOptions& options);
std::unique_ptr<SimDevice> MakeLibraryDevice(SimRadio& radio, const SimOptions& options);

}  // namespace nav::tunersim
