/*
 * Writes debug lines to stderr or an appended log file, and can keep the latest ones in memory for
 * reading back. One mutex covers the target and the capture, so lines from several threads do not
 * mix.
 */
#include "nav/platform/debug_out.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace nav::platform {

namespace {

std::mutex gDebugMutex;
FILE* gDebugFile = nullptr;
size_t gCaptureMax = 0;
std::deque<std::string> gCapture;

}  // namespace

void DebugWrite(std::string_view text) {
    std::string line(text);
    // Line ends are stripped because exactly one newline is added below.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::lock_guard lk(gDebugMutex);
    FILE* out = gDebugFile ? gDebugFile : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
    if (gCaptureMax > 0) {
        gCapture.push_back(std::move(line));
        while (gCapture.size() > gCaptureMax) {
            gCapture.pop_front();
        }
    }
}

bool SetDebugLogFile(const std::string& path) {
    std::lock_guard lk(gDebugMutex);
    if (gDebugFile) {
        std::fclose(gDebugFile);
        gDebugFile = nullptr;
    }
    if (path.empty()) {
        return true;
    }
    gDebugFile = std::fopen(path.c_str(), "a");
    return gDebugFile != nullptr;
}

void SetDebugCapture(size_t maxLines) {
    std::lock_guard lk(gDebugMutex);
    // Zero stops capturing and drops the kept lines; a smaller nonzero limit trims only at the
    // next write.
    gCaptureMax = maxLines;
    if (maxLines == 0) {
        gCapture.clear();
    }
}

std::string GetDebugCapture() {
    std::lock_guard lk(gDebugMutex);
    std::string all;
    for (const auto& l : gCapture) {
        all += l;
        all += '\n';
    }
    return all;
}

}  // namespace nav::platform
