// The debug output: plain lines, to stderr or to a log file.
#pragma once

#include <string>
#include <string_view>

namespace nav::platform {

// Writes one line (a line end is added when missing). Thread-safe.
void DebugWrite(std::string_view text);

// Sends later lines to the file (appending) instead of stderr; an empty
// path returns to stderr. False when the file cannot be opened.
bool SetDebugLogFile(const std::string& path);

// Keeps the last lines in memory as well, for tests that check what was
// logged. 0 turns the capture off and clears it.
void SetDebugCapture(size_t maxLines);
std::string GetDebugCapture();

}  // namespace nav::platform
