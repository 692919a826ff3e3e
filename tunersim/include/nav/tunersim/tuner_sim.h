// The simulated tuner: a band of stations and a receiver on it that
// answers one driver's protocol from the device side.
//
// Kinds and what they install for the program to open:
//   kSerial   the five-byte command receiver on "COM4:" (a pseudo-terminal)
//   kSirf     the GPS module with FM receiver on "COM9:" (a pseudo-terminal,
//             NMEA-style sentences)
//   kPort     the register tuner behind the stream device "RDS1:"
//   kPortCmd  the command tuner with byte records behind "COM8:"
//   kWords    the word-command tuner behind "FMT1:" with its two queues
//             "TEA599X_INTX" and "TEA599X_RDS"
//   kLibrary  the receiver module's library (decoded events from a file)
//
// Paced runs (tests, tools) play 11.4 groups per simulated second on a
// simulated clock that becomes the program clock; the driver's waits and
// pauses move it on (platform/device_pacer.h), so a run repeats exactly and
// is fast. Unpaced runs (the program) play in real time on their own
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nav/tunersim/band.h"

namespace nav::tunersim {

enum class SimKind { kSerial, kSirf, kPort, kPortCmd, kWords, kLibrary };

inline constexpr double kGroupsPerSecond = 11.4;
// One group period in microseconds (1 s / 11.4).
inline constexpr int64_t kGroupPeriodUs = 87719;

// One decoded event the simulated module reports (kLibrary).
struct ModuleEvent {
    double time = 0;         // when it is reported, Unix seconds
    uint16_t location = 0;
    uint16_t events[5] = {};  // 0 = none
    uint8_t direction = 0;
    uint8_t country = 0;
    uint8_t extent = 0;
    uint8_t duration = 0;
    uint8_t ltn = 0;
};
// Module events file, one line each ('#' comments):
//   <t> <loc> <event>[,<event>...] <dir> <cc> <ext> <dur> <ltn>
// optionally a line "station <freq> <health> [<name>]".
struct ModuleScript {
    std::vector<ModuleEvent> events;
    uint16_t frequency = 0;
    int health = 0;
    std::string stationName;  // empty: none known
};
bool ParseModuleScript(const std::string& text, ModuleScript* out, std::string* error);

struct SimOptions {
    bool paced = true;
    // Unix seconds at the start of a paced run.
    int64_t startUnix = 1767225600;  // 2026-01-01 00:00:00 UTC
    // Every command the driver sends, as "<hex bytes>" (bytes separated
    // by spaces) or the sentence text without its line end. Called on the
    // driver's threads.
    std::function<void(const std::string& command)> commandLog;
    // kLibrary: what the module reports.
    ModuleScript module;
    // Paced: driver threads are held at their first wait or pause until
    // RunUntil, so that what the caller does after opening the driver
    // (switching the control on, a manual tune) comes first in every run.
    bool holdAtStart = false;
    // kLibrary: init calls that fail before one succeeds (-1: all fail).
    int moduleFailedInits = 0;
};

class TunerSim {
public:
    // Installs the device of the kind (port mapping, stream device, queues
    // or library) and, paced, the pacer and the program clock. Null with
    // error when it cannot. At most one at a time.
    static std::unique_ptr<TunerSim> Start(SimKind kind, Band band, SimOptions options, std::string* error);
    // Removes everything it installed; the driver must be deleted before.
    ~TunerSim();

    // The simulated (paced) or real time, Unix milliseconds.
    int64_t NowMs() const;
    // Paced: waits until the simulated clock reaches unixMs, or realMs of
    // real time pass (false then). Unpaced: sleeps until the time.
    bool WaitUntil(int64_t unixMs, uint32_t realMs);
    // Paced: plays until the clock reaches unixMs, then holds each driver
    // thread at its next wait or pause, and answers true once every thread
    // that went through the pacer (the caller aside) is held: the driver is
    // still, so what it holds can be read and the same input gives the
    // same result. False when realMs of real time pass first. Resume lets
    // the threads go on; call it before deleting the driver (the
    // destructor does it too). Unpaced: as WaitUntil.
    bool RunUntil(int64_t unixMs, uint32_t realMs);
    void Resume();
    // The receiver's tuned frequency, the commands it took.
    uint16_t frequency() const;
    uint64_t commandCount() const;
    // kLibrary: the values the program gave the module's DefineValidLtns.
    std::vector<uint16_t> definedLtns() const;

    // The sim's innards (src/sim_device.h).
    struct Impl;

private:
    explicit TunerSim(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Parses "serial", "module" (the GPS-module tuner), "port", "port-cmd",
// "words" and "library".
bool ParseSimKind(const std::string& name, SimKind* out);

}  // namespace nav::tunersim
