// tavrin --gps-log: a receiver log played into the program's GPS port
// through a pseudo-terminal, a given number of fixes a second, as a
// receiver on that port would send them.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nav::platform {
class Pty;
}

namespace nav::app {

// The log cut after each message that completes a fix: an NMEA RMC
// sentence, a SiRF navigation message (2 or 41) or a UBX navigation
// solution (NAV-SOL, NAV-PVT). A log without any stays whole.
std::vector<std::vector<uint8_t>> SplitReceiverLog(const std::vector<uint8_t>& log);

class GpsLogReplay final {
public:
    GpsLogReplay();
    // Stops and joins the writer before the terminal goes.
    ~GpsLogReplay();
    GpsLogReplay(const GpsLogReplay&) = delete;
    GpsLogReplay& operator=(const GpsLogReplay&) = delete;

    // Reads the host file, opens the terminal, maps the port name to it and
    // starts the writer. False with error when the log or the terminal
    // cannot be had.
    bool Start(const std::string& hostPath, int fixesPerSecond, const std::string& portName,
               std::string* error);
    void Stop();

    // Paced (before Start): nothing is written until Send asks for a fix,
    // so a program that shows each fix gets every one.
    void SetPaced(bool paced) { paced_ = paced; }
    // Writes fix `index` (the log's chunk) once more or for the first time.
    void Send(size_t index);
    size_t fixCount() const { return chunks_.size(); }
    // The program's reader has opened the port and purged its input: the
    // fixes may flow (written before, the purge would drop them).
    void OnPortPurged(const std::string& portName);

private:
    void Run();

    std::unique_ptr<platform::Pty> pty_;
    std::vector<std::vector<uint8_t>> chunks_;
    uint32_t intervalMs_ = 1000;
    std::string portName_;
    std::thread thread_;
    bool paced_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<size_t> asked_;  // guarded by mutex_
    bool stop_ = false;         // guarded by mutex_
    bool readerReady_ = false;  // guarded by mutex_
};

}  // namespace nav::app
