/*
 * Keeps an in-memory model of a host's registry values, control devices and library exports in one
 * process-wide state behind one mutex. The Set functions fill the model; the functions that query,
 * open, control, close and call answer from it and write to a call log that can be read back. A
 * device has to be set as present before it can be opened, and the handle from that open is what
 * the control and close calls take.
 */
#include "nav/platform/host_gps_hooks.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace nav::platform {

namespace {

struct ControlDevice {
    bool present = false;
    bool result = true;
};

struct HostState {
    std::mutex m;
    std::map<std::string, uint32_t> registry;  // key + '\n' + value
    std::map<std::string, ControlDevice> devices;
    std::map<uintptr_t, std::string> handles;
    // Starts at 1 because 0 is the failed open. A reset leaves the counter alone, so a handle from
    // before the reset does not match a device opened after it.
    uintptr_t nextHandle = 1;
    std::map<std::string, bool> exports;  // library + '\n' + export
    std::vector<std::string> log;
};

HostState& State() {
    static HostState s;
    return s;
}

}  // namespace

void SetHostRegistryDword(const std::string& key, const std::string& value,
                          std::optional<uint32_t> data) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    if (data) {
        s.registry[key + '\n' + value] = *data;
    } else {
        s.registry.erase(key + '\n' + value);
    }
}

std::optional<uint32_t> QueryHostRegistryDword(const std::string& key, const std::string& value) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    s.log.push_back("RegQuery " + key + " " + value);
    auto it = s.registry.find(key + '\n' + value);
    if (it == s.registry.end()) return std::nullopt;
    return it->second;
}

void SetHostControlDevice(const std::string& deviceName, bool present, bool controlResult) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    s.devices[deviceName] = ControlDevice{present, controlResult};
}

uintptr_t OpenHostControlDevice(const std::string& deviceName) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    s.log.push_back("Open " + deviceName);
    auto it = s.devices.find(deviceName);
    // An unknown device and one set as absent fail alike, after the attempt went into the log.
    if (it == s.devices.end() || !it->second.present) return 0;
    uintptr_t h = s.nextHandle++;
    s.handles[h] = deviceName;
    return h;
}

void CloseHostControlDevice(uintptr_t handle) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return;
    s.log.push_back("Close " + it->second);
    s.handles.erase(it);
}

bool HostDeviceIoControl(uintptr_t handle, uint32_t controlCode) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return false;
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", controlCode);
    s.log.push_back("IoControl " + it->second + " " + code);
    // The result is looked up by name at call time, so SetHostControlDevice also changes the
    // answer for handles that are already open.
    return s.devices[it->second].result;
}

void SetHostLibraryExport(const std::string& library, const std::string& exportName, bool present) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    s.exports[library + '\n' + exportName] = present;
}

bool CallHostLibraryExport(const std::string& library, const std::string& exportName) {
    HostState& s = State();
    std::lock_guard lk(s.m);
    auto it = s.exports.find(library + '\n' + exportName);
    if (it == s.exports.end() || !it->second) {
        // A failed call is logged under another word, so the log tells it from one that went
        // through.
        s.log.push_back("Missing " + library + " " + exportName);
        return false;
    }
    s.log.push_back("Call " + library + " " + exportName);
    return true;
}

std::vector<std::string> GetHostCallLog() {
    HostState& s = State();
    std::lock_guard lk(s.m);
    return s.log;
}

void ResetHostHooks() {
    HostState& s = State();
    std::lock_guard lk(s.m);
    s.registry.clear();
    s.devices.clear();
    s.handles.clear();
    s.exports.clear();
    s.log.clear();
}

}  // namespace nav::platform
