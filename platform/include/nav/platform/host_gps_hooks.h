// The host device's ways to cold-start its GPS receiver: a registry value
// naming the receiver's port, a device control on that port, and an export
// of the host's system-control library.
//
// A desktop host has none of them, so they are simulated here: the host
// configuration (or a test) states what the host offers, and every call is
// recorded so that callers can be checked. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nav::platform {

// Registry: a 32-bit value under HKEY_LOCAL_MACHINE. nullopt when the key
// or the value is missing.
void SetHostRegistryDword(const std::string& key, const std::string& value,
                          std::optional<uint32_t> data);
std::optional<uint32_t> QueryHostRegistryDword(const std::string& key, const std::string& value);

// Device control: whether a device name ("COM4:") can be opened for device
// control, and the answer its control calls give.
void SetHostControlDevice(const std::string& deviceName, bool present, bool controlResult = true);
// A handle (non-zero) or 0 when the device cannot be opened.
uintptr_t OpenHostControlDevice(const std::string& deviceName);
void CloseHostControlDevice(uintptr_t handle);
// Sends a control code without buffers; answers the device's result.
bool HostDeviceIoControl(uintptr_t handle, uint32_t controlCode);

// Host library exports callable without arguments. Answers false when the
// library or the export is missing (nothing is called then).
void SetHostLibraryExport(const std::string& library, const std::string& exportName, bool present);
bool CallHostLibraryExport(const std::string& library, const std::string& exportName);

// One line per call, oldest first, e.g. "RegQuery Drivers\BuiltIn\GPS Index",
// "Open COM4:", "IoControl COM4: 0x1B20B0", "Call SystemControl.dll GpsColdStart".
std::vector<std::string> GetHostCallLog();
// Forgets the configuration and the log.
void ResetHostHooks();

}  // namespace nav::platform
