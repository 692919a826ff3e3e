// The host's registry, kept as a text file "\registry.txt" in the device
// root: keys under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER with DWORD and
// string values.
//
//   [HKLM\SOFTWARE\Bluetooth]
//   Enable=dword:00000001
//   Language="English.xml"
//
// Key paths and value names compare without regard to ASCII case; a
// leading backslash of a key path is ignored. Strings are UTF-8 in the
// file, written with \" \\ \n \r escapes. Every change rewrites the whole
// file through a temporary file and a rename, so a reader never sees half
// a file. Thread-safe within the process; the file is read at every call,
// so changes made by other processes (the host, a test) are seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nav::platform {

enum class RegRoot { kLocalMachine, kCurrentUser };

std::optional<uint32_t> RegGetDword(RegRoot root, std::string_view key, std::string_view name);
bool RegSetDword(RegRoot root, std::string_view key, std::string_view name, uint32_t value);

std::optional<std::string> RegGetString(RegRoot root, std::string_view key, std::string_view name);
bool RegSetString(RegRoot root, std::string_view key, std::string_view name, std::string_view value);

// A value as the device's query hands it over: a DWORD as 4 little-endian
// bytes, a string as UTF-16LE with its terminating zero.
std::optional<std::vector<uint8_t>> RegQueryBytes(RegRoot root, std::string_view key,
                                                  std::string_view name);

// True when the key holds a value (the file keeps no empty keys).
bool RegKeyExists(RegRoot root, std::string_view key);

// Removes a value; true when it existed.
bool RegDeleteValue(RegRoot root, std::string_view key, std::string_view name);

}  // namespace nav::platform
