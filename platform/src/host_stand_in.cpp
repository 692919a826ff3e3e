/*
 * Stands in for the device's drivers, power status, windows and programs on a POSIX host, with the
 * host configuration deciding what exists. Driver calls, messages and program starts become lines
 * in an event log file that can be read back, and brightness values can also reach a configured
 * backlight directory. Power status comes from a simulated value when one is set, otherwise from
 * files below the configured power supply directory. The event log, the child list and the
 * simulated power each have their own mutex.
 */
#include "nav/platform/host_stand_in.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "ascii_case.h"
#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"

extern char** environ;

namespace nav::platform {

namespace {

std::mutex gEventMutex;
std::mutex gChildMutex;
std::vector<pid_t> gChildren;

// Device names compare without regard to case, as the host's do.
bool DriverOpens(std::string_view device) {
    for (const std::string& d : GetHostConfig().drivers) {
        if (EqualNoCase(d, device)) return true;
    }
    return false;
}

std::string Hex32(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

std::string Hex16(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// A file that is missing or cannot be read gives an empty string, which the callers take as no
// value.
std::string ReadFirstLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// The host backlight follows the driver's value, scaled from the range
// that driver takes.
void FollowBacklight(double fraction) {
    const std::string dir = GetHostConfig().backlightDevice;
    if (dir.empty()) return;
    const std::filesystem::path base(dir);
    // strtol turns an empty line into 0, so a missing max_brightness ends at the check below.
    const long max = std::strtol(ReadFirstLine(base / "max_brightness").c_str(), nullptr, 10);
    if (max <= 0) return;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    // Adding 0.5 before the cast rounds to the nearest step: 7 of 20 with a maximum of 255 is
    // 89.25, then 89.75, and 89 is written.
    const long value = static_cast<long>(fraction * static_cast<double>(max) + 0.5);
    std::ofstream out(base / "brightness");
    out << value << '\n';
    if (!out) DebugWrite("host: cannot set " + (base / "brightness").string());
}

void Reap(bool wait) {
    std::lock_guard lk(gChildMutex);
    std::erase_if(gChildren, [wait](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, wait ? 0 : WNOHANG);
        // With WNOHANG a result of 0 means the child still runs, so its pid stays in the list.
        // With wait set, gChildMutex is held until the children have ended, and a program start on
        // another thread waits at its push_back.
        return r == pid || r < 0;
    });
}

}  // namespace

bool WriteHostEvent(std::string_view line) {
    std::lock_guard lk(gEventMutex);
    const ResolvedPath log = DeviceFs::ResolveForCreate(GetHostConfig().eventLog);
    if (!log.ok()) return false;
    std::ofstream out(log.host, std::ios::binary | std::ios::app);
    out << line << '\n';
    return static_cast<bool>(out);
}

std::vector<std::string> ReadHostEvents() {
    std::lock_guard lk(gEventMutex);
    std::vector<std::string> lines;
    const ResolvedPath log = DeviceFs::Resolve(GetHostConfig().eventLog);
    if (!log.ok()) return lines;
    std::ifstream in(log.host, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool DriverWrite32(std::string_view device, uint32_t value) {
    if (!DriverOpens(device)) return false;
    WriteHostEvent(std::string(device) + " write " + std::to_string(value));
    // This driver's range ends at 20, so a value of 10 gives half brightness.
    if (EqualNoCase(device, "BAK1:")) FollowBacklight(value / 20.0);
    return true;
}

bool DriverIoControl32(std::string_view device, uint32_t code, uint32_t value) {
    if (!DriverOpens(device)) return false;
    WriteHostEvent(std::string(device) + " ioctl " + Hex32(code) + " " + std::to_string(value));
    switch (code) {
        case 0x220004: FollowBacklight(value / 5.0); break;
        // This code counts downwards: 30 gives 0.7. The 100.0 makes the subtraction a double one,
        // so a value above 100 goes negative and is clamped to 0 instead of wrapping around.
        case 0x321008: FollowBacklight((100.0 - value) / 100.0); break;
        case 0x220008: FollowBacklight(value / 64.0); break;
        case 0x222A58: FollowBacklight(value / 10.0); break;
        // Other codes still succeed and are in the log; they just leave the backlight alone.
        default: break;
    }
    return true;
}

namespace {
std::mutex gSimulatedPowerMutex;
std::optional<HostPowerStatus> gSimulatedPower;
}  // namespace

void SetSimulatedPowerStatus(HostPowerStatus status) {
    std::lock_guard<std::mutex> lock(gSimulatedPowerMutex);
    gSimulatedPower = status;
}

void ClearSimulatedPowerStatus() {
    std::lock_guard<std::mutex> lock(gSimulatedPowerMutex);
    gSimulatedPower.reset();
}

HostPowerStatus GetHostPowerStatus() {
    {
        std::lock_guard<std::mutex> lock(gSimulatedPowerMutex);
        if (gSimulatedPower) return *gSimulatedPower;
    }
    HostPowerStatus s;
    const std::filesystem::path dir(GetHostConfig().powerSupply);
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    // The error_code forms keep a missing directory from throwing: the list stays empty and the
    // status keeps its defaults.
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice among several batteries repeatable.
    std::sort(entries.begin(), entries.end());
    bool sawLine = false;
    for (const auto& e : entries) {
        const std::string type = ReadFirstLine(e / "type");
        if (type == "Mains" || type == "USB") {
            const std::string online = ReadFirstLine(e / "online");
            if (online.empty()) continue;
            sawLine = true;
            if (online != "0") s.acLineStatus = 1;
        } else if (type == "Battery" && s.batteryPercent == 255) {
            const std::string cap = ReadFirstLine(e / "capacity");
            if (cap.empty()) continue;
            const long v = std::strtol(cap.c_str(), nullptr, 10);
            // The first battery with a usable percentage wins, because batteryPercent is then no
            // longer 255. A reading outside 0 to 100 leaves it at 255, and the next battery gets
            // its turn.
            if (v >= 0 && v <= 100) s.batteryPercent = static_cast<uint8_t>(v);
        }
    }
    // Off line is reported only if some supply could be read and none was online. One online
    // supply is enough for 1.
    if (sawLine && s.acLineStatus != 1) s.acLineStatus = 0;
    return s;
}

bool HostWindowExists(std::string_view title) {
    for (const std::string& w : GetHostConfig().windows) {
        if (w == title) return true;
    }
    return false;
}

bool SendHostMessage(std::string_view title, uint32_t message, uint64_t wParam, int64_t lParam) {
    // The title "*" needs no configured window; other titles must match one exactly, case
    // included.
    if (title != "*" && !HostWindowExists(title)) return false;
    return WriteHostEvent("send " + std::string(title) + " " + Hex16(message) + " " +
                          std::to_string(wParam) + " " + std::to_string(lParam));
}

bool PostHostMessage(std::string_view title, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (title != "*" && !HostWindowExists(title)) return false;
    return WriteHostEvent("post " + std::string(title) + " " + Hex16(message) + " " +
                          std::to_string(wParam) + " " + std::to_string(lParam));
}

bool SendHostCopyData(std::string_view title, uint32_t dwData, const std::vector<uint8_t>& data) {
    if (!HostWindowExists(title)) return false;
    std::string hex;
    hex.reserve(data.size() * 2);
    static const char kDigits[] = "0123456789abcdef";
    for (uint8_t b : data) {
        // High half first: the byte 0x3F becomes "3f".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return WriteHostEvent("copydata " + std::string(title) + " " + std::to_string(dwData) + " " +
                          std::to_string(data.size()) + " " + hex);
}

bool StartHostProgram(std::string_view devicePath, const std::vector<std::string>& args) {
    // Collects children that have already ended, so repeated starts do not pile up zombies.
    Reap(false);
    const ResolvedPath exe = DeviceFs::Resolve(devicePath);
    struct stat st {};
    if (!exe.ok() || stat(exe.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(exe.host.c_str(), X_OK) != 0) {
        return false;
    }
    std::string program = exe.host.string();
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of argStore, so argStore must not change from here until the
    // spawn is done.
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    {
        std::lock_guard lk(gChildMutex);
        gChildren.push_back(pid);
    }
    std::string line = "spawn " + std::string(devicePath);
    for (const std::string& a : args) line += " " + a;
    // Logged only after the spawn worked; a failed start leaves no line.
    WriteHostEvent(line);
    return true;
}

size_t ReapHostPrograms(bool wait) {
    Reap(wait);
    std::lock_guard lk(gChildMutex);
    return gChildren.size();
}

std::optional<int32_t> HostLibraryGetVolume() { return GetHostConfig().oemVolume; }

bool HostLibrarySetWavClick(int32_t value) {
    // A configured volume is the sign that the library is there. Without one the call fails and
    // nothing is logged.
    if (!GetHostConfig().oemVolume) return false;
    WriteHostEvent("SetWavClick " + std::to_string(value));
    return true;
}

void ApplyHostSoundSettings() { WriteHostEvent("apply sound settings"); }

void HostLibraryTouchCalibrate() { WriteHostEvent("TouchCalibrate"); }

}  // namespace nav::platform
