// The host device stand-in: what the device reports about itself, its
// registry of window-message names, message boxes and the guard that keeps
// a second copy of the program from running.
//
// The device is described by "\host.ini" in the device root, one
// key=value per line ('#' starts a comment line), overridable from the
// command line with --key=value:
//
//   platform_type=NAVIGATION          string the device reports as its platform type
//   oem_info=TAVRIN-NAV-P1            the device's OEM (model) string
//   screen=800x480                    800x480, 480x272 or 320x240
//   host_messages=NAME1,NAME2         window-message names the host registers
//                                     first, so their ids are the same in
//                                     every process started with this file
//   font_folder=/usr/share/fonts/truetype/dejavu
//                                     host folder of the TrueType faces the
//                                     program draws its text with
//   gps_device=PATH                   the terminal behind the profile's GPS
//                                     port (a receiver, or a pseudo-terminal
//                                     replaying a log)
//   tuner_band=PATH                   a band file (host path; relative to
//                                     the device root) the platform's FM
//                                     tuner is simulated on; empty: no
//                                     simulated tuner
//   client_accept=0|1                 1: a destination from the client
//                                     queues is taken up at once, as a user
//                                     would
//   profile_master_code=640917        digits that open the vehicle-profile
//                                     PIN lock whatever PIN is stored;
//                                     empty: none
//   startup_master_code=DIGITS        the same for the start-up PIN lock;
//                                     none unless set
//
// The host's own software (host_stand_in.h):
//
//   event_log=\host_events.log        device path of the host event log
//   drivers=BKL1:,BAK1:,bkl1:          stream drivers that open
//   backlight_device=/sys/class/backlight/X   a host backlight whose
//                                     brightness follows the driver writes
//   power_supply=/sys/class/power_supply      power-supply folder (a test
//                                     folder of the same layout works)
//   windows=TITLE1,TITLE2             windows of other programs that exist
//   oem_volume=N                      the host library's volume answer; when
//                                     absent the library is missing
//   launch_token=TEXT                 the command line the host's companion
//                                     programs and games expect
//   program.NAME=DEVICE_PATH          where a host program lives (NAME:
//                                     phone_link, bt_manager, bt_suite,
//                                     ebook, music, photo, video, calculator,
//                                     converter, game1..game6, service)
//   usb_mode_key=Drivers\USBModeSwitch
//                                     the USB mode switch driver's registry
//                                     key under HKEY_LOCAL_MACHINE
//
// An empty platform_type or oem_info means the device does not answer that
// query. The defaults describe a supported device with TMC, the truck
// edition and the client queues.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nav::platform {

struct HostConfig {
    std::string platformType = "NAVIGATION";
    std::string oemInfo = "TAVRIN-NAV-P1";
    int screenWidth = 800;
    int screenHeight = 480;
    std::vector<std::string> hostMessages = {"WM_NAVI_TO_LAUNCHER", "RWM_NAVI_TO_LAUNCHER",
                                             "WM_QOR_BEEP_CHANGE"};

    std::string eventLog = "\\host_events.log";
    std::vector<std::string> drivers = {"BKL1:", "BAK1:", "bkl1:"};
    std::string backlightDevice;
    std::string powerSupply = "/sys/class/power_supply";
    std::vector<std::string> windows;
    std::optional<int32_t> oemVolume;
    std::string launchToken = "_Q#M%R_B7T3V9_&Z";
    // Device paths of the host's programs by name; names without an entry
    // use "\Windows\<name>.exe".
    std::map<std::string, std::string> programs;
    std::string usbModeKey = "Drivers\\USBModeSwitch";
    // The system mixer takes no value (SetSystemVolume fails), as on a
    // host whose mixer call fails.
    bool mixerRefuses = false;

    // The device path of a host program.
    std::string ProgramPath(std::string_view name) const;
    // The folder of the Debian font packages fonts-dejavu-core and -extra.
    std::string fontFolder = "/usr/share/fonts/truetype/dejavu";
    std::string gpsDevice;       // empty: the port's own mapping
    std::string tunerBand;       // empty: no simulated tuner
    bool clientAccept = false;
    // Up to nine digits each; never logged or echoed in errors.
    std::optional<int64_t> profileMasterCode = 640917;
    std::optional<int64_t> startupMasterCode;
};

// Applies "key=value" lines to config. False (config partly applied) on an
// unknown key, a line without '=' or a screen size the devices do not
// have; error names the line.
bool ParseHostConfig(std::string_view text, HostConfig& config, std::string* error);

// Applies "--key=value" arguments; other arguments are left for the
// caller. False on a bad --key=value, as ParseHostConfig.
bool ApplyHostArgs(const std::vector<std::string>& args, HostConfig& config,
                   std::string* error);

// Reads "\host.ini" from the device root when present, then the command
// line, and makes the result the process's host configuration. False with
// error on a bad file or argument.
bool LoadHostConfig(const std::vector<std::string>& args, std::string* error);

// The process's host configuration (defaults until set).
HostConfig GetHostConfig();
void SetHostConfig(const HostConfig& config);

// The two strings the device reports; false when it does not answer.
bool GetPlatformTypeString(std::string& out);
bool GetOemInfoString(std::string& out);

// The screen size the device reports.
void GetScreenSize(int& width, int& height);

// A message number for a name, stable for the life of the process: the
// same name always gets the same number, in 0xC000..0xFFFF like the
// device's. The host's names (HostConfig::hostMessages) are registered
// first, in their order, when the configuration is set. 0 for an empty
// name or when the range is used up.
uint32_t RegisterWindowMessage(std::string_view name);
// The number of a name registered before, 0 when none (never registers).
uint32_t FindWindowMessage(std::string_view name);
// The name of a registered number, empty when none.
std::string RegisteredMessageName(uint32_t id);

// Message box styles the program uses.
inline constexpr uint32_t kMbIconHand = 0x10;
inline constexpr uint32_t kMbSetForeground = 0x10000;
inline constexpr uint32_t kMbTopmost = 0x40000;

// Shows a message box over the main window when one exists (blocks until
// dismissed), else writes "title: text" to stderr.
void ShowMessageBox(const std::string& text, const std::string& title, uint32_t style);
// The SDL window message boxes belong to (SDL_Window*), nullptr for none.
void SetMessageBoxParent(void* sdlWindow);

// Requests a running first instance understands, sent down its control
// channel by other processes on the device (one line each).
enum class HostRequestKind {
    kBringToFront,   // "front": a second start wants the first in front
    kSuspend,        // "suspend": the device is going to sleep
    kResume,         // "resume"
    kMessage,        // "msg NAME|NUMBER WPARAM LPARAM": a host window message;
                     // NAME must be registered already
};

struct HostRequest {
    HostRequestKind kind = HostRequestKind::kBringToFront;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Parses one control line; false for a line that is none of the above.
bool ParseHostRequest(std::string_view line, HostRequest& out);

// One running copy per device root. The first instance holds an exclusive
// lock on "\tavrin.lck" and listens on the FIFO "\tavrin.ctl"; a later
// one finds the lock held, sends "front" down the FIFO and must exit.
class InstanceGuard final {
public:
    enum class Outcome {
        kFirst,           // we hold the lock and listen
        kSecondSignaled,  // another copy runs and was told to come to the front
        kError,           // no lock file or FIFO could be made
    };

    InstanceGuard();
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    Outcome Acquire();

    // The FIFO's read end for poll(), -1 when not listening.
    int fd() const;
    // Reads what is waiting, never blocks. Unparsable lines are logged and
    // dropped.
    std::vector<HostRequest> TakeRequests();
    // Waits up to timeoutMs for a request; true when one is waiting.
    bool WaitRequest(uint32_t timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sends one control line to the running first instance of this device
// root; false when none listens.
bool SendHostRequestLine(std::string_view line);

}  // namespace nav::platform
