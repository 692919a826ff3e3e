/*
 * Maps port names to device paths and does timed reads and writes on a non-blocking descriptor.
 * Waits go through poll, which also watches the eventfd wakeFd_, so RequestStop can end a wait
 * from another thread. A stop stays in force until ClearStop. Open comes before Configure, which
 * sets the line to raw bytes. The name map, the purge hook and the written-byte counts are shared
 * by the whole process, each under its own mutex.
 */
#include "nav/platform/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>

#include "nav/platform/sync.h"

namespace nav::platform {

namespace {

std::mutex gMapMutex;
// A local static is built on first use, so it is ready even for calls made during static
// initialisation. Callers hold gMapMutex.
std::map<std::string, std::string>& PortMap() {
    static std::map<std::string, std::string> map;
    return map;
}

// Makes port names case-insensitive as map keys. The cast to unsigned char is needed because
// toupper is undefined for negative values.
std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Rates outside the table are refused and leave *out unset.
bool BaudConstant(uint32_t baud, speed_t* out) {
    static const struct {
        uint32_t rate;
        speed_t constant;
    } kRates[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},   {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800},
    };
    for (const auto& r : kRates) {
        if (r.rate == baud) {
            *out = r.constant;
            return true;
        }
    }
    return false;
}

}  // namespace

// An empty devicePath removes the mapping.
void SetSerialPortMapping(const std::string& portName, const std::string& devicePath) {
    std::lock_guard lk(gMapMutex);
    if (devicePath.empty()) {
        PortMap().erase(Upper(portName));
    } else {
        PortMap()[Upper(portName)] = devicePath;
    }
}

void ClearSerialPortMappings() {
    std::lock_guard lk(gMapMutex);
    PortMap().clear();
}

// A name that starts with '/' is taken as the device path itself. An unmapped name gives an empty
// string, which Open turns into ENOENT.
std::string ResolveSerialPortName(const std::string& portName) {
    if (!portName.empty() && portName[0] == '/') return portName;
    std::lock_guard lk(gMapMutex);
    auto it = PortMap().find(Upper(portName));
    return it == PortMap().end() ? std::string() : it->second;
}

namespace {

std::mutex gPurgeHookMutex;
std::function<void(const std::string&)>& PurgeHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

// An empty function removes the hook. The hook runs with gPurgeHookMutex held, so it must not call
// this function or PurgeInput, or it would deadlock.
void SetSerialPurgeHook(std::function<void(const std::string& portName)> hook) {
    std::lock_guard lk(gPurgeHookMutex);
    PurgeHook() = std::move(hook);
}

namespace {

std::mutex gWrittenMutex;
std::map<std::string, uint64_t>& WrittenCounts() {
    static std::map<std::string, uint64_t> counts;
    return counts;
}

// Counts belong to the name, not to a SerialPort object, so they go on across Close and a new
// Open.
void CountWritten(const std::string& portName, size_t n) {
    if (n == 0) return;
    std::lock_guard lk(gWrittenMutex);
    WrittenCounts()[Upper(portName)] += n;
}

}  // namespace

uint64_t SerialBytesWritten(const std::string& portName) {
    std::lock_guard lk(gWrittenMutex);
    auto it = WrittenCounts().find(Upper(portName));
    return it == WrittenCounts().end() ? 0 : it->second;
}

// If eventfd fails, wakeFd_ is negative and the other methods do without it; a stop is then seen
// only when stop_ is next tested. EFD_NONBLOCK lets ClearStop read without blocking when no stop
// is pending.
SerialPort::SerialPort() { wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

SerialPort::~SerialPort() {
    Close();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// An open port is closed first, so after a failure the object is closed, with the reason in
// lastError_.
bool SerialPort::Open(const std::string& portName) {
    Close();
    const std::string path = ResolveSerialPortName(portName);
    if (path.empty()) {
        lastError_ = ENOENT;
        return false;
    }
    // No O_CREAT: the device must exist. Non-blocking so that every wait goes
    // through poll, where a stop request can reach it.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    // Asks the terminal to refuse further opens. Devices that are not terminals skip this step, as
    // they do not know the request.
    if (isatty(fd) && ioctl(fd, TIOCEXCL) != 0) {
        lastError_ = errno;
        close(fd);
        return false;
    }
    fd_ = fd;
    portName_ = portName;
    return true;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        // The exclusive mode belongs to the terminal, not to this descriptor, so it is lifted
        // while the descriptor is still open.
        if (isatty(fd_)) ioctl(fd_, TIOCNXCL);
        close(fd_);
        fd_ = -1;
    }
}

bool SerialPort::Configure(uint32_t baudRate) {
    if (fd_ < 0) return false;
    speed_t speed;
    if (!BaudConstant(baudRate, &speed)) {
        lastError_ = EINVAL;
        return false;
    }
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) {
        lastError_ = errno;
        return false;
    }
    // A terminal in its default mode would echo, translate line ends and
    // hold bytes until a line is complete; the receiver needs the raw bytes.
    cfmakeraw(&tio);
    // Sets 8 data bits, no parity, one stop bit and no hardware flow control. CLOCAL ignores the
    // modem control lines.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // With both at zero the driver does no waiting of its own; the time-outs come from poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

void SerialPort::PurgeInput() {
    if (fd_ < 0) return;
    tcflush(fd_, TCIFLUSH);
    // Called under the lock, so that removing the hook waits for a call in
    // progress and its owner may go right after.
    std::lock_guard lk(gPurgeHookMutex);
    if (PurgeHook()) PurgeHook()(portName_);
}

namespace {

// poll() takes an int; a longer wait is clamped rather than wrapped to a
// negative value, which would wait for ever.
int PollMs(uint64_t ms) { return ms > INT_MAX ? INT_MAX : static_cast<int>(ms); }

}  // namespace

// True means that a read or write is worth trying. Stop, time-out and a poll failure all give
// false, and only the last sets lastError_.
bool SerialPort::WaitReady(short events, uint32_t timeoutMs) {
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    const int nfds = wakeFd_ >= 0 ? 2 : 1;
    // Fixed once, so a wait interrupted by a signal goes on with the rest only: of 1000 ms, 700
    // remain after 300.
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        if (stop_.load()) return false;
        const uint64_t now = MonotonicMs();
        const int wait = now >= deadline ? 0 : PollMs(deadline - now);
        int n = poll(fds, nfds, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = errno;
            return false;
        }
        if (n == 0) return false;
        // Tested before the device, so a stop wins over waiting data. The eventfd is not read here
        // and keeps ending waits until ClearStop.
        if (nfds == 2 && (fds[1].revents & POLLIN)) return false;
        // Ready, or hung up / failed: the read or write reports which.
        if (fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL)) return true;
    }
}

void SerialPort::WaitForStop(uint64_t deadline) {
    const uint64_t now = MonotonicMs();
    if (now >= deadline || wakeFd_ < 0 || stop_.load()) return;
    pollfd wake = {wakeFd_, POLLIN, 0};
    poll(&wake, 1, PollMs(deadline - now));
}

// Returns the number of bytes read, 0 when there is nothing to deliver (time-out or stop
// included), or -1 for an error or hang-up.
int SerialPort::Read(void* buffer, size_t size, uint32_t timeoutMs) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    if (size == 0) return 0;
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    if (!WaitReady(POLLIN, timeoutMs)) return 0;
    ssize_t n = read(fd_, buffer, size);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // An error, or 0 after a hang-up (a receiver unplugged, a closed
    // pseudo-terminal). The device answers at once from now on; waiting
    // out the time-out keeps a reader that retries from spinning.
    lastError_ = n < 0 ? errno : EIO;
    WaitForStop(deadline);
    return -1;
}

// May return less than size after an error, a stop or a device that takes nothing for a second.
// That limit applies to each wait, so a slow transfer that keeps moving can last longer.
size_t SerialPort::Write(const void* data, size_t size) {
    if (fd_ < 0) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd_, p + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            lastError_ = errno;
            break;
        }
        if (!WaitReady(POLLOUT, 1000)) break;
    }
    CountWritten(portName_, done);
    return done;
}

void SerialPort::RequestStop() {
    // Set before the wake-up, so a thread that wakes already finds the flag.
    stop_.store(true);
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(wakeFd_, &one, sizeof one);
    }
}

void SerialPort::ClearStop() {
    if (wakeFd_ >= 0) {
        uint64_t value;
        // One read sets the eventfd counter back to zero, however many stops were requested.
        [[maybe_unused]] ssize_t r = read(wakeFd_, &value, sizeof value);
    }
    stop_.store(false);
}

}  // namespace nav::platform
