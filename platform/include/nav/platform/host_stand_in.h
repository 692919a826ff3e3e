// What the host device's own software does when the program touches it:
// its stream drivers, power status, windows of other programs, companion
// programs and the host library. Configured by "\host.ini" (see
// host_device.h for the keys).
//
// Everything the program sends to the host is written, one line each, to
// the host event log (host.ini event_log, "\host_events.log" by default)
// in the device root:
//
//   BAK1: write 20                      a driver write (32-bit value)
//   BKL1: ioctl 0x00220004 5            a driver device control with its input
//   send * 0xC001 201 45                a message sent to all top-level windows
//   post TITLE 0x0111 32774 0           a message posted to one window
//   copydata TITLE 11024 400 <hex>      a copy-data hand-over with its bytes
//   spawn PATH ARG                      a host program started (no shell)
//   SetWavClick 0                       a call into the host library
//   apply sound settings                the system asked to re-read them
//
// Threads: any; each call is complete on return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nav::platform {

// Appends one line to the host event log. False when it cannot be written.
bool WriteHostEvent(std::string_view line);
// The lines written so far (tests and diagnostics); empty when none.
std::vector<std::string> ReadHostEvents();

// ---- Stream drivers ("BKL1:", "BAK1:", "bkl1:") ------------------------
// A driver named in host.ini's drivers list opens; the stand-in records
// the transfer and, when host.ini names a backlight device, also sets its
// brightness. False when the driver does not open.
bool DriverWrite32(std::string_view device, uint32_t value);
bool DriverIoControl32(std::string_view device, uint32_t code, uint32_t value);

// ---- Power ---------------------------------------------------------------
struct HostPowerStatus {
    uint8_t acLineStatus = 255;   // 0 off line, 1 on line, 255 unknown
    uint8_t batteryPercent = 255; // 255 unknown
};
// Read from the power-supply folder of host.ini (sysfs's class folder by
// default): entries with a "type" file; "Mains" and "USB" give the line
// status from "online", "Battery" the percentage from "capacity".
HostPowerStatus GetHostPowerStatus();
// A simulated power source (a script's power step) that GetHostPowerStatus
// answers instead of the folder; cleared by ClearSimulatedPowerStatus.
void SetSimulatedPowerStatus(HostPowerStatus status);
void ClearSimulatedPowerStatus();

// ---- Windows of other programs -------------------------------------------
// True when host.ini's windows list names a window with this title.
bool HostWindowExists(std::string_view title);
// Records a message to one window (false when it does not exist) or, with
// the title "*", to all top-level windows (always true).
bool SendHostMessage(std::string_view title, uint32_t message, uint64_t wParam, int64_t lParam);
bool PostHostMessage(std::string_view title, uint32_t message, uint64_t wParam, int64_t lParam);
// Records a copy-data message; false when the window does not exist.
bool SendHostCopyData(std::string_view title, uint32_t dwData, const std::vector<uint8_t>& data);

// ---- Host programs ---------------------------------------------------------
// Starts the program at a device path with the given arguments (no shell
// ever sees them) and records it. False when the path does not resolve to
// an executable file or the start fails. Children are reaped at later
// starts and by ReapHostPrograms.
bool StartHostProgram(std::string_view devicePath, const std::vector<std::string>& args);
// Collects programs that have ended; with wait, waits for all of them.
// Answers how many are still running.
size_t ReapHostPrograms(bool wait);

// ---- The host library ("SystemControl.dll") -------------------------------
// Its "GetVolume" answer, nullopt when host.ini gives none (the library
// is missing).
std::optional<int32_t> HostLibraryGetVolume();
// Calls "SetWavClick"; false when the library is missing.
bool HostLibrarySetWavClick(int32_t value);
// The system call that makes the host re-read its sound settings.
void ApplyHostSoundSettings();
// The host's touch-screen calibration (the system library's function),
// logged as "TouchCalibrate". Always there on the hosts that have it.
void HostLibraryTouchCalibrate();

}  // namespace nav::platform
