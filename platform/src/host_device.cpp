/*
 * Holds the host's settings, the registry of window message names and the parser for request
 * lines. Settings are built in a local copy, first from host.ini and then from the arguments, and
 * published only when both parse. Publishing also registers the configured message names, which
 * request lines can then refer to. Settings and registry have separate mutexes that are never held
 * together.
 */
#include "nav/platform/host_device.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"

namespace nav::platform {

namespace {

std::mutex gConfigMutex;
HostConfig gConfig;

std::mutex gMessageMutex;
// The two maps mirror each other and entries are never removed, which keeps the ids dense. The
// transparent comparator lets a string_view be looked up without a copy.
std::map<std::string, uint32_t, std::less<>> gMessageIds;
std::map<uint32_t, std::string> gMessageNames;
// The range holds 16384 names.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;
constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The carriage return is dropped only at the end, so files with CRLF lines parse too.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts only the exact texts in the table; otherwise width and height stay as they were.
bool ParseScreen(std::string_view v, int& w, int& h) {
    struct Size {
        const char* text;
        int w, h;
    };
    static constexpr Size kSizes[] = {{"800x480", 800, 480}, {"480x272", 480, 272},
                                      {"320x240", 320, 240}, {"320x234", 320, 234}};
    for (const auto& s : kSizes) {
        if (v == s.text) {
            w = s.w;
            h = s.h;
            return true;
        }
    }
    return false;
}

// Empty items are skipped: "a, ,b," gives "a" and "b". Without a comma, substr takes the whole
// rest.
std::vector<std::string> SplitList(std::string_view v) {
    std::vector<std::string> out;
    while (!v.empty()) {
        size_t comma = v.find(',');
        std::string_view item = Trim(v.substr(0, comma));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
    }
    return out;
}

// Returns false for an unknown key or a bad value and then leaves the setting unchanged. A
// repeated key replaces the earlier value. A key added here must also be added to the list in
// ApplyHostArgs.
bool ApplyKeyValue(std::string_view key, std::string_view value, HostConfig& config) {
    if (key == "platform_type") {
        config.platformType = std::string(value);
    } else if (key == "oem_info") {
        config.oemInfo = std::string(value);
    } else if (key == "screen") {
        return ParseScreen(value, config.screenWidth, config.screenHeight);
    } else if (key == "host_messages") {
        config.hostMessages = SplitList(value);
    } else if (key == "event_log") {
        config.eventLog = std::string(value);
    } else if (key == "drivers") {
        config.drivers = SplitList(value);
    } else if (key == "backlight_device") {
        config.backlightDevice = std::string(value);
    } else if (key == "power_supply") {
        config.powerSupply = std::string(value);
    } else if (key == "windows") {
        config.windows = SplitList(value);
    } else if (key == "oem_volume") {
        int32_t v = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The number must use up the whole value, so "12x" and an empty value are refused.
        if (ec != std::errc() || p != value.data() + value.size()) return false;
        config.oemVolume = v;
    } else if (key == "launch_token") {
        config.launchToken = std::string(value);
    } else if (key == "usb_mode_key") {
        // "program." is 8 characters long; "program.nav" sets the path for "nav", and a bare
        // "program." falls through to the error.
        config.usbModeKey = std::string(value);
    } else if (key.substr(0, 8) == "program." && key.size() > 8) {
        config.programs[std::string(key.substr(8))] = std::string(value);
    } else if (key == "font_folder") {
        config.fontFolder = std::string(value);
    } else if (key == "gps_device") {
        config.gpsDevice = std::string(value);
    } else if (key == "tuner_band") {
        config.tunerBand = std::string(value);
    } else if (key == "client_accept") {
        if (value != "0" && value != "1") return false;
        config.clientAccept = value == "1";
    } else if (key == "profile_master_code" || key == "startup_master_code") {
        std::optional<int64_t>& code =
            key == "profile_master_code" ? config.profileMasterCode : config.startupMasterCode;
        // An empty value removes the code, which is not the same as a code of 0.
        if (value.empty()) {
            code.reset();
            return true;
        }
        // At most nine digits, so from_chars below cannot fail and its result is not checked.
        // Leading zeros are lost: "0012" is stored as 12.
        if (value.size() > 9 || value.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        int64_t v = 0;
        std::from_chars(value.data(), value.data() + value.size(), v);
        code = v;
    } else {
        return false;
    }
    return true;
}

// Keys whose values are codes: errors name the key only.
bool IsSecretKey(std::string_view key) {
    return key == "profile_master_code" || key == "startup_master_code";
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// Stops at the first bad line, but lines before it have already changed config; LoadHostConfig
// therefore passes a local one.
bool ParseHostConfig(std::string_view text, HostConfig& config, std::string* error) {
    int lineNo = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // Also drops the newline; a last line without one uses up the rest and ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        // Splits at the first "=", so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos ||
            !ApplyKeyValue(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), config)) {
            const std::string_view key = Trim(line.substr(0, eq));
            const std::string shown = IsSecretKey(key) ? std::string(key) + "=..." : std::string(line);
            SetError(error, "host.ini line " + std::to_string(lineNo) + ": " + shown);
            return false;
        }
    }
    return true;
}

// Unlike in host.ini, an unknown key is skipped rather than refused, because the arguments are
// shared with others. A known key with a bad value is still an error. Values are not trimmed here.
bool ApplyHostArgs(const std::vector<std::string>& args, HostConfig& config, std::string* error) {
    for (const std::string& arg : args) {
        std::string_view a = arg;
        if (a.substr(0, 2) != "--") continue;
        a.remove_prefix(2);
        size_t eq = a.find('=');
        if (eq == std::string_view::npos) continue;  // not ours
        std::string_view key = a.substr(0, eq);
        // A key missing from this list is silently ignored as an argument even if ApplyKeyValue
        // knows it.
        if (key != "platform_type" && key != "oem_info" && key != "screen" &&
            key != "host_messages" && key != "event_log" && key != "drivers" &&
            key != "backlight_device" && key != "power_supply" && key != "windows" &&
            key != "oem_volume" && key != "launch_token" && key.substr(0, 8) != "program." &&
            key != "usb_mode_key" &&
            key != "font_folder" && key != "gps_device" && key != "tuner_band" && key != "client_accept" &&
            !IsSecretKey(key)) {
            continue;
        }
        if (!ApplyKeyValue(key, a.substr(eq + 1), config)) {
            const std::string shown = IsSecretKey(key) ? "--" + std::string(key) + "=..." : arg;
            SetError(error, "bad argument: " + shown);
            return false;
        }
    }
    return true;
}

bool LoadHostConfig(const std::vector<std::string>& args, std::string* error) {
    HostConfig config;
    // Resolves only once the DeviceFs root is set; before that, as with a missing file, the
    // defaults and arguments alone apply.
    ResolvedPath ini = DeviceFs::Resolve("\\host.ini");
    if (ini.ok()) {
        std::ifstream in(ini.host, std::ios::binary);
        if (!in) {
            SetError(error, "cannot read " + ini.host.string());
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        if (!ParseHostConfig(ss.str(), config, error)) return false;
    }
    // Applied after the file, so arguments win over host.ini.
    if (!ApplyHostArgs(args, config, error)) return false;
    SetHostConfig(config);
    return true;
}

std::string HostConfig::ProgramPath(std::string_view name) const {
    auto it = programs.find(std::string(name));
    if (it != programs.end()) return it->second;
    // Without an entry, "nav" becomes \Windows\nav.exe.
    return "\\Windows\\" + std::string(name) + ".exe";
}

HostConfig GetHostConfig() {
    std::lock_guard lk(gConfigMutex);
    return gConfig;
}

void SetHostConfig(const HostConfig& config) {
    {
        std::lock_guard lk(gConfigMutex);
        gConfig = config;
    }
    // Runs after the config lock is released and works on the caller's copy. Names from an earlier
    // config stay registered.
    for (const std::string& name : config.hostMessages) RegisterWindowMessage(name);
}

bool GetPlatformTypeString(std::string& out) {
    std::lock_guard lk(gConfigMutex);
    // An empty setting counts as not set, and out is left alone.
    if (gConfig.platformType.empty()) return false;
    out = gConfig.platformType;
    return true;
}

bool GetOemInfoString(std::string& out) {
    std::lock_guard lk(gConfigMutex);
    if (gConfig.oemInfo.empty()) return false;
    out = gConfig.oemInfo;
    return true;
}

void GetScreenSize(int& width, int& height) {
    std::lock_guard lk(gConfigMutex);
    width = gConfig.screenWidth;
    height = gConfig.screenHeight;
}

// Returns the same id for a name registered before. Returns 0 for an empty name or when the range
// is used up.
uint32_t RegisterWindowMessage(std::string_view name) {
    if (name.empty()) return 0;
    std::lock_guard lk(gMessageMutex);
    auto it = gMessageIds.find(name);
    if (it != gMessageIds.end()) return it->second;
    // The map's size gives the next free id: the first name gets 0xC000, the second 0xC001.
    const uint32_t id = kFirstRegisteredMessage + static_cast<uint32_t>(gMessageIds.size());
    if (id > kLastRegisteredMessage) return 0;
    gMessageIds.emplace(std::string(name), id);
    gMessageNames.emplace(id, std::string(name));
    return id;
}

uint32_t FindWindowMessage(std::string_view name) {
    std::lock_guard lk(gMessageMutex);
    auto it = gMessageIds.find(name);
    return it == gMessageIds.end() ? 0 : it->second;
}

std::string RegisteredMessageName(uint32_t id) {
    std::lock_guard lk(gMessageMutex);
    auto it = gMessageNames.find(id);
    return it == gMessageNames.end() ? std::string() : it->second;
}

// Accepts "front", "suspend", "resume" or "msg" with exactly three fields; out is written only on
// success.
bool ParseHostRequest(std::string_view line, HostRequest& out) {
    line = Trim(line);
    if (line == "front") {
        out = HostRequest{HostRequestKind::kBringToFront};
        return true;
    }
    if (line == "suspend") {
        out = HostRequest{HostRequestKind::kSuspend};
        return true;
    }
    if (line == "resume") {
        out = HostRequest{HostRequestKind::kResume};
        return true;
    }
    if (line.substr(0, 4) != "msg ") return false;
    line.remove_prefix(4);
    std::string_view parts[3];
    for (auto& p : parts) {
        line = Trim(line);
        size_t sp = line.find(' ');
        p = line.substr(0, sp);
        // The space stays in front for the next Trim to remove, so several spaces between fields
        // are fine.
        line.remove_prefix(sp == std::string_view::npos ? line.size() : sp);
    }
    // Refuses a fourth field, and a missing one, which leaves the last part empty.
    if (!Trim(line).empty() || parts[2].empty()) return false;
    HostRequest r{HostRequestKind::kMessage};
    auto num = [](std::string_view s, auto& v) {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && p == s.data() + s.size();
    };
    // Decimal is tried first, so a name made only of digits is read as a number, while "0xC000" is
    // looked up as a name.
    if (!num(parts[0], r.message)) {
        // Lines come from other processes: resolve names, never register
        // them, so nobody can use up the number range.
        r.message = FindWindowMessage(parts[0]);
        if (r.message == 0) return false;
    }
    if (!num(parts[1], r.wParam) || !num(parts[2], r.lParam)) return false;
    out = r;
    return true;
}

}  // namespace nav::platform
