// Serial ports on the host's terminals.
//
// The program names its ports the device way ("COM7:"); the host
// configuration maps each name to a terminal device (a receiver on
// /dev/ttyUSB0 or /dev/ttyACM0, or a pseudo-terminal for tests and
// replays). A name that starts with "/" is taken as a device path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace nav::platform {

// Maps a device port name to a host device path; an empty path removes the
// mapping. Names compare without regard to case. Thread-safe.
void SetSerialPortMapping(const std::string& portName, const std::string& devicePath);
void ClearSerialPortMappings();
// The host path a port name opens, or "" when it maps to nothing.
std::string ResolveSerialPortName(const std::string& portName);

// Told the port name each time a port's input is purged, that is when a
// reader has opened it and from then on takes what arrives (a writer that
// feeds a terminal must not write before: the purge would drop it). Called
// on the reader's thread; an empty hook removes it, once no call is in
// progress.
void SetSerialPurgeHook(std::function<void(const std::string& portName)> hook);

// Bytes written so far through every port opened under this name (a
// simulated device on the far end of a terminal knows from it when it has
// seen everything the program sent). Thread-safe.
uint64_t SerialBytesWritten(const std::string& portName);

// One open port. Open, Configure, Read, Write and Close belong to one
// thread (the port's reader); RequestStop may be called from any thread and
// wakes a Read or Write that is waiting.
class SerialPort final {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the mapped device for reading and writing, exclusively (no other
    // process may open it while we hold it). False when the name maps to
    // nothing or the device cannot be opened.
    bool Open(const std::string& portName);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Raw 8 data bits, no parity, one stop bit, at the given baud rate.
    // False for a rate the host does not know or a device that is not a
    // terminal.
    bool Configure(uint32_t baudRate);

    // Drops what the receive buffer holds.
    void PurgeInput();

    // Returns what has arrived, waiting up to timeoutMs for the first byte:
    // the byte count, 0 when nothing arrived (or a stop was requested), -1 on
    // a read error or hang-up (lastError() then holds the error code; the
    // call still takes its time-out, so a caller that retries does not spin).
    int Read(void* buffer, size_t size, uint32_t timeoutMs);
    // Writes everything unless a stop is requested or the device fails;
    // answers the bytes written.
    size_t Write(const void* data, size_t size);

    // Wakes any wait of Read/Write and keeps them from waiting until
    // ClearStop. Thread-safe.
    void RequestStop();
    void ClearStop();
    bool StopRequested() const { return stop_.load(); }

    int lastError() const { return lastError_; }

private:
    bool WaitReady(short events, uint32_t timeoutMs);
    void WaitForStop(uint64_t deadlineMs);

    int fd_ = -1;
    std::string portName_;  // as opened, for the purge hook
    int wakeFd_ = -1;  // eventfd, readable while a stop is requested
    std::atomic<bool> stop_{false};
    int lastError_ = 0;
};

}  // namespace nav::platform
