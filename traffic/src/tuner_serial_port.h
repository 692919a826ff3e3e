// The serial tuners' port: opened for reading and writing, 8 data bits, no
// parity, one stop bit at the given rate, its receive buffer purged (what
// it held belongs to no command of ours).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "nav/platform/serial_port.h"

namespace nav {

inline bool OpenTunerSerialPort(platform::SerialPort& port, const std::string& portName, uint32_t baudRate) {
    if (!port.Open(portName)) return false;
    if (!port.Configure(baudRate)) {
        port.Close();
        return false;
    }
    port.PurgeInput();
    return true;
}

// A serial tuner's port and the thread that reads it. The port lock
// guards the reader's reads, every command's write, open and close.
struct TunerSerialLink {
    std::mutex portMutex;
    platform::SerialPort port;
    std::thread reader;
    std::atomic<bool> stop{false};

    // False while the port is open or a reader has not been joined, or
    // when it cannot be opened.
    bool OpenPort(const std::string& portName, uint32_t baudRate) {
        std::lock_guard lk(portMutex);
        if (port.IsOpen() || reader.joinable()) return false;
        return OpenTunerSerialPort(port, portName, baudRate);
    }
    // The reader may be blocked in a read: it is woken rather than killed,
    // so it never dies holding the port lock or half-way through a group.
    void RequestStop() {
        stop.store(true);
        port.RequestStop();
    }
    // After RequestStop.
    void JoinAndClose() {
        if (reader.joinable()) reader.join();
        std::lock_guard lk(portMutex);
        port.Close();
    }
};

}  // namespace nav
