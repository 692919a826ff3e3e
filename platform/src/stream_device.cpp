/*
 * Keeps a process-wide table of openers by device name, ignoring case, and creates a device by
 * calling the matching one. gMutex guards the table but is not held during the call.
 */
#include "nav/platform/stream_device.h"

#include <cctype>
#include <map>
#include <mutex>

namespace nav::platform {

namespace {

std::mutex gMutex;
std::map<std::string, StreamDeviceOpener>& Devices() {
    static std::map<std::string, StreamDeviceOpener> devices;
    return devices;
}

std::string Key(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Registering a name again replaces its opener; an empty opener removes the name.
void RegisterStreamDevice(const std::string& name, StreamDeviceOpener opener) {
    std::lock_guard lk(gMutex);
    if (opener) {
        Devices()[Key(name)] = std::move(opener);
    } else {
        Devices().erase(Key(name));
    }
}

std::unique_ptr<StreamDevice> OpenStreamDevice(const std::string& name) {
    StreamDeviceOpener opener;
    {
        std::lock_guard lk(gMutex);
        auto it = Devices().find(Key(name));
        if (it == Devices().end()) return nullptr;
        // Copied, so the call below stays valid even if the entry is replaced or removed
        // meanwhile.
        opener = it->second;
    }
    // Outside the lock: an opener may register or open other devices.
    return opener();
}

}  // namespace nav::platform
