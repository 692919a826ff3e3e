/*
 * Cuts a receiver log into chunks that each end with a fix and writes them to a pseudo-terminal
 * from a thread of its own. Start maps the port name to the terminal, installs the purge hook and
 * starts the thread, which then waits until a reader has purged the port. After that it writes
 * either the chunks that Send asks for or the whole log at a fixed interval. The request queue and
 * the two flags are shared under mutex_, and changed_ wakes the thread when they change.
 */
#include "gps_log_replay.h"

#include <fstream>
#include <iterator>

#include "nav/core/sys_helpers.h"
#include "nav/platform/pty.h"
#include "nav/platform/serial_port.h"

namespace nav::app {

namespace {

// Length of a whole binary frame at i, or 0.
size_t SirfFrameAt(const std::vector<uint8_t>& b, size_t i, uint8_t* id) {
    if (i + 4 > b.size() || b[i] != 0xA0 || b[i + 1] != 0xA2) return 0;
    const size_t len = ((b[i + 2] & 0x7F) << 8) | b[i + 3];
    // The length is big-endian; the eight bytes on top are the sync, length, checksum and end
    // pairs, so a payload of 41 bytes makes a frame of 49.
    const size_t total = len + 8;
    if (len == 0 || i + total > b.size() || b[i + total - 2] != 0xB0 || b[i + total - 1] != 0xB3) return 0;
    *id = b[i + 4];
    return total;
}

size_t UbxFrameAt(const std::vector<uint8_t>& b, size_t i, uint8_t* cls, uint8_t* id) {
    if (i + 6 > b.size() || b[i] != 0xB5 || b[i + 1] != 0x62) return 0;
    // Here the length is little-endile, and the extra eight bytes are sync, class, id, length and
    // checksum. The checksum itself is not compared.
    const size_t total = (b[i + 4] | (b[i + 5] << 8)) + 8u;
    if (i + total > b.size()) return 0;
    *cls = b[i + 2];
    *id = b[i + 3];
    return total;
}

}  // namespace

std::vector<std::vector<uint8_t>> SplitReceiverLog(const std::vector<uint8_t>& log) {
    std::vector<std::vector<uint8_t>> chunks;
    size_t start = 0, i = 0;
    // A chunk takes everything since the last cut, so the messages ahead of a fix travel with it.
    auto cut = [&](size_t end) {
        chunks.emplace_back(log.begin() + static_cast<std::ptrdiff_t>(start),
                            log.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    };
    // Whole binary frames are stepped over first, so a '$' inside a payload does not start a
    // sentence.
    while (i < log.size()) {
        uint8_t id = 0, cls = 0;
        if (size_t n = SirfFrameAt(log, i, &id)) {
            i += n;
            if (id == 2 || id == 41) cut(i);
            continue;
        }
        if (size_t n = UbxFrameAt(log, i, &cls, &id)) {
            i += n;
            if (cls == 0x01 && (id == 0x06 || id == 0x07)) cut(i);
            continue;
        }
        if (log[i] == '$') {
            size_t nl = i;
            while (nl < log.size() && log[nl] != '\n') ++nl;
            // The length test keeps log[i + 5] inside the sentence. The two talker letters are not
            // looked at, so $GPRMC and $GNRMC both count.
            const bool rmc = nl - i >= 6 && log[i + 3] == 'R' && log[i + 4] == 'M' && log[i + 5] == 'C';
            i = nl < log.size() ? nl + 1 : nl;
            if (rmc) cut(i);
            continue;
        }
        ++i;
    }
    // What follows the last fix becomes one more chunk, which fixCount counts too.
    if (start < log.size()) cut(log.size());
    return chunks;
}

GpsLogReplay::GpsLogReplay() = default;

GpsLogReplay::~GpsLogReplay() { Stop(); }

bool GpsLogReplay::Start(const std::string& hostPath, int fixesPerSecond, const std::string& portName,
                         std::string* error) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        *error = "cannot read " + hostPath;
        return false;
    }
    const std::vector<uint8_t> log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    chunks_ = SplitReceiverLog(log);
    pty_ = platform::Pty::Open();
    if (!pty_) {
        *error = "no pseudo-terminal for the GPS log";
        return false;
    }
    // Whole milliseconds: 3 fixes a second give 333.
    intervalMs_ = fixesPerSecond > 0 ? static_cast<uint32_t>(1000 / fixesPerSecond) : 1000;
    portName_ = portName;
    platform::SetSerialPortMapping(portName_, pty_->terminalPath());
    if (paced_) {
        DebugPrintf("GPS log %s: %zu fixes into %s, each when the screen has shown the last", hostPath.c_str(),
                    chunks_.size(), portName_.c_str());
    } else {
        DebugPrintf("GPS log %s: %zu fixes into %s at %d a second", hostPath.c_str(), chunks_.size(),
                    portName_.c_str(), fixesPerSecond);
    }
    {
        // Reset before the hook goes in; the other way round an early purge could be wiped out and
        // the writer would wait on.
        std::lock_guard lk(mutex_);
        stop_ = false;
        readerReady_ = false;
        asked_.clear();
    }
    platform::SetSerialPurgeHook([this](const std::string& name) { OnPortPurged(name); });
    thread_ = std::thread([this] { Run(); });
    return true;
}

void GpsLogReplay::Stop() {
    platform::SetSerialPurgeHook(nullptr);
    {
        std::lock_guard lk(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // The notification reaches a writer waiting on changed_, the interrupt one inside a terminal
    // call; the join below needs both.
    if (pty_) pty_->Interrupt();
    if (thread_.joinable()) thread_.join();
    if (!portName_.empty()) platform::SetSerialPortMapping(portName_, "");
    portName_.clear();
    pty_.reset();
}

void GpsLogReplay::Send(size_t index) {
    {
        std::lock_guard lk(mutex_);
        asked_.push_back(index);
    }
    changed_.notify_all();
}

void GpsLogReplay::OnPortPurged(const std::string& portName) {
    // The name as the reader wrote it, through the same mapping.
    if (platform::ResolveSerialPortName(portName) != pty_->terminalPath()) return;
    {
        std::lock_guard lk(mutex_);
        readerReady_ = true;
    }
    changed_.notify_all();
}

void GpsLogReplay::Run() {
    // However slowly the program starts, its reader gets the first fix.
    {
        std::unique_lock lk(mutex_);
        changed_.wait(lk, [this] { return stop_ || readerReady_; });
        if (stop_) return;
    }
    // A paced run leaves this loop only through stop_, so it never reaches the timed one below.
    while (paced_) {
        size_t index = 0;
        {
            std::unique_lock lk(mutex_);
            changed_.wait(lk, [this] { return stop_ || !asked_.empty(); });
            if (stop_) return;
            index = asked_.front();
            asked_.pop_front();
        }
        if (index < chunks_.size()) pty_->Write(chunks_[index].data(), chunks_[index].size(), 2000);
    }
    for (const auto& chunk : chunks_) {
        // The time allowed grows with the interval: 5000 ms at one fix a second, 1040 ms at a
        // hundred. After a short write without a stop, the rest of the chunk is dropped and the
        // next one follows.
        if (pty_->Write(chunk.data(), chunk.size(), intervalMs_ * 4 + 1000) < chunk.size()) {
            // Nobody reads, or a stop: the rest would only pile up.
            if (!pty_->Sleep(0)) return;
        }
        if (!pty_->Sleep(intervalMs_)) return;
    }
}

}  // namespace nav::app
