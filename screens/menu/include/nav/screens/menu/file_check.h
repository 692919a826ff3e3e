// The data-file check: a worker thread hashes the five main files of the
// installation (program, bitmap, text and voice archives, map) with MD5
// and compares each digest with the "md5sum" line of the file's .inf
// companion, ignoring case. The page shows the file in progress and a
// percentage bar, then a box saying whether every file is sound; closing
// the box closes the page.
//
// The worker touches no shared state: it reads files and posts messages
// 261 (file index), 262 (percent) and 263 (0 all matched, -1 a file
// failed) to the page, each value in WndMsg::payload. The page, when it is
// destroyed, tells the worker to stop and waits for its end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "nav/platform/thread.h"
#include "nav/ui/page.h"

namespace nav {

class MessageBoxPage;

inline constexpr uint32_t kFileCheckStartedMessage = 261;
inline constexpr uint32_t kFileCheckPercentMessage = 262;
inline constexpr uint32_t kFileCheckResultMessage = 263;
inline constexpr int32_t kFileCheckFiles = 5;

// One data file and its companion, device paths.
struct FileCheckPair {
    std::string data;
    std::string companion;
};
using FileCheckPairs = std::array<FileCheckPair, kFileCheckFiles>;

// The pairs from gAppRecord's paths: program, bitmap archive (the 800
// variant as BuildDataPaths chose it), text archive, voice archive, map.
FileCheckPairs FileCheckPairsFromRecord();

// What the worker needs, owned by the page and outliving the worker.
struct FileCheckJob {
    uint16_t windowId = 0;
    FileCheckPairs pairs;
    std::atomic<bool> stop{false};
    // Pause after a file reached 100 (lets the full bar be seen).
    uint32_t pauseAfterFileMs = 100;
};

class FileCheck {
public:
    // The worker: posts 261, 262..., per pair in order, then 263. Returns 0.
    static uint32_t ThreadProc(void* job);
    // Hashes a device file in 256-byte pieces into digest, posting
    // `progress` (its payload set) with 0, each new whole percent, and 100.
    // 0, or -1 when the file cannot be opened or sized, or when stop is set.
    static int HashFile(std::string_view path, uint8_t digest[16], const WndMsg& progress,
                        const std::atomic<bool>* stop = nullptr, uint32_t pauseMs = 100);
    // 1 when the companion's first "md5sum" token equals the digest's hex
    // text ignoring case; 0 for a mismatch or a missing file, key or token.
    static int ReadExpected(std::string_view companionPath, const uint8_t digest[16]);
};

class FileCheckPage : public Page {
public:
    explicit FileCheckPage(Widget* parent);
    // For tests: the pairs to check instead of the record's.
    FileCheckPage(Widget* parent, const FileCheckPairs& pairs);
    ~FileCheckPage() override;

    int32_t fileIndex() const { return fileIndex_; }
    int32_t percent() const { return percent_; }
    bool running() const { return thread_.Started() && thread_.IsAlive(); }
    // The result box once 263 arrived, null before.
    MessageBoxPage* resultBox() const { return resultBox_; }
    // The worker's job (tests shorten its pause).
    FileCheckJob& job() { return *job_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnDestroy(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;

private:
    static int32_t OnFileStarted(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnPercent(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnResult(void* page, const WndMsg& msg, intptr_t extra);
    static int32_t OnResultClosed(void* page, const WndMsg& msg, intptr_t extra);
    void DrawFitted(const char* text, int32_t x, int32_t y, int32_t font);
    void StopWorker();

    int32_t fileIndex_ = 0;
    int32_t percent_ = 0;
    int32_t boldFont_ = -1;
    int32_t normalFont_ = -1;
    std::unique_ptr<FileCheckJob> job_;
    platform::Thread thread_;
    MessageBoxPage* resultBox_ = nullptr;
    bool hooked_ = false;
};

}  // namespace nav
