/*
 * Checks the program's data files on a worker thread and shows the progress and the verdict. For
 * each pair the worker hashes the data file and compares the digest with the md5sum entry of its
 * companion, stopping at the first pair that fails. It reports only by posting messages to the
 * page's window, whose hooks update the counters, repaint and finally open a result box; closing
 * that box destroys the page. The page owns the job record that the worker reads, so the worker
 * must be stopped and joined before the page goes.
 */
#include "nav/screens/menu/file_check.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "nav/core/inf_file.h"
#include "nav/core/md5.h"
#include "nav/core/sys_helpers.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/message_box.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/wnd_mgr.h"

namespace nav {

namespace {
namespace filecheck {

constexpr const char* kBold = "VERA_SANS_B";
constexpr const char* kNormal = "VERA_SANS_N";
constexpr int32_t kTitleText = 21;      // third section
constexpr int32_t kFileLineText = 22;   // third section
constexpr int32_t kAllSoundText = 29;   // message section
constexpr int32_t kFailedText = 30;     // message section
constexpr uint32_t kPieceBytes = 256;
constexpr uint16_t kRed565 = 0xF800;

void Post(uint16_t windowId, uint32_t type, intptr_t value) {
    WndMsg m;
    m.type = type;
    m.windowId = windowId;
    m.payload = value;
    WmPostMessage(&m);
}

// A null flag means the caller cannot interrupt the work. Relaxed order is enough because the flag
// guards no other data.
bool Stopping(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// Sleeps up to ms, waking early when stop is set.
void PauseUnlessStopped(uint32_t ms, const std::atomic<bool>* stop) {
    using Clock = std::chrono::steady_clock;
    // The wait runs in slices of at most 10 ms, so a stop during a long pause is noticed after
    // about one slice. A pause of 0 does not sleep at all.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!Stopping(stop) && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 10)));
    }
}

int32_t Length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

}  // namespace filecheck
}  // namespace

FileCheckPairs FileCheckPairsFromRecord() {
    const DataPaths& p = gAppRecord.paths;
    return {{{p.programFile, p.programInf},
             {p.bitmapArc, p.bitmapInf},
             {p.stringArc, p.stringInf},
             {p.voiceArc, p.voiceInf},
             {p.mapZfs, p.mapInf}}};
}

// ---- The worker ----------------------------------------------------------------------

int FileCheck::HashFile(std::string_view path, uint8_t digest[16], const WndMsg& progress,
                        const std::atomic<bool>* stop, uint32_t pauseMs) {
    // Returns 0 with the digest filled in, or -1 if the file cannot be opened or sized, no MD5
    // context is to be had, or the check was stopped.
    const FileHandle f = FileOpen(path, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
    if (f == kInvalidFileHandle) return -1;
    const int64_t size = GetFileSizeByName(path);
    if (size < 0) {
        FileClose(f);
        return -1;
    }
    WndMsg m = progress;
    m.payload = 0;
    WmPostMessage(&m);

    Md5Context* md5 = Md5Create();
    if (md5 == nullptr) {
        FileClose(f);
        return -1;
    }
    uint8_t piece[filecheck::kPieceBytes];
    int64_t total = 0;
    int32_t lastPosted = 0;
    bool stopped = false;
    for (;;) {
        if (filecheck::Stopping(stop)) {
            stopped = true;
            break;
        }
        const uint32_t n = FileRead(f, piece, sizeof piece);
        if (n == 0) break;
        Md5Update(md5, piece, n);
        total += n;
        // size > 0 here: a read returned bytes. A file that grew meanwhile
        // may pass 100; the page clamps.
        const auto percent = static_cast<int32_t>(static_cast<double>(total) / static_cast<double>(size) * 100.0);
        // Posts only when the whole percent changes. A file of 1 MiB takes 4096 reads of a full
        // piece but sends at most 100 messages here, rather than one for each read.
        if (percent != lastPosted) {
            lastPosted = percent;
            m.payload = percent;
            WmPostMessage(&m);
        }
    }
    // Runs for a stopped check as well, which leaves the digest of a partial file; the -1 below
    // tells the caller not to use it.
    Md5Final(digest, md5);
    Md5Free(md5);
    if (stopped) {
        FileClose(f);
        return -1;
    }
    // An empty file never posts from the loop, so the full mark is sent here.
    m.payload = 100;
    WmPostMessage(&m);
    filecheck::PauseUnlessStopped(pauseMs, stop);
    FileClose(f);
    return 0;
}

// Returns 1 for a match and 0 for everything else: no companion, no md5sum entry, no token or
// another digest. A file that cannot be verified therefore counts as failed.
int FileCheck::ReadExpected(std::string_view companionPath, const uint8_t digest[16]) {
    std::unique_ptr<InfFile> inf = InfFile::Load(companionPath);
    if (!inf) return 0;
    const InfFile::Entry* entry = InfFile::Find(inf.get(), "md5sum");
    const char* token = entry != nullptr ? InfFile::NextToken(entry, nullptr) : nullptr;
    int result = 0;
    if (token != nullptr) {
        Md5Digest d{};
        std::memcpy(d.data(), digest, d.size());
        // Hex digits may be written in either case, so the comparison ignores it. The token was
        // reached through inf, which is freed only afterwards.
        result = strcasecmp(Md5ToHex(d).c_str(), token) == 0 ? 1 : 0;
    }
    InfFile::Free(std::move(inf));
    return result;
}

uint32_t FileCheck::ThreadProc(void* arg) {
    auto* job = static_cast<FileCheckJob*>(arg);
    WndMsg progress;
    progress.type = kFileCheckPercentMessage;
    progress.windowId = job->windowId;
    // 0 means that every pair matched. The verdict travels in the message; the thread's own return
    // value is 0 either way.
    intptr_t result = 0;
    for (int32_t i = 0; i < kFileCheckFiles; ++i) {
        if (filecheck::Stopping(&job->stop)) return 0;
        filecheck::Post(job->windowId, kFileCheckStartedMessage, i);
        uint8_t digest[16] = {};
        if (HashFile(job->pairs[i].data, digest, progress, &job->stop, job->pauseAfterFileMs) != 0 ||
            ReadExpected(job->pairs[i].companion, digest) == 0) {
            result = -1;
            break;
        }
    }
    // A page going away does not want the verdict of a check it cut short.
    if (!filecheck::Stopping(&job->stop)) filecheck::Post(job->windowId, kFileCheckResultMessage, result);
    return 0;
}

// ---- The page ------------------------------------------------------------------------

FileCheckPage::FileCheckPage(Widget* parent) : FileCheckPage(parent, FileCheckPairsFromRecord()) {}

FileCheckPage::FileCheckPage(Widget* parent, const FileCheckPairs& pairs)
    : Page(parent, false, true), job_(std::make_unique<FileCheckJob>()) {
    boldFont_ = GetFont(filecheck::kBold);
    SetFontSize(boldFont_, 16, 16);
    normalFont_ = GetFont(filecheck::kNormal);
    SetFontSize(normalFont_, 14, 14);
    fileIndex_ = 0;
    percent_ = 0;
    job_->windowId = windowId();
    job_->pairs = pairs;
}

FileCheckPage::~FileCheckPage() {
    // Must come first: the worker holds a bare pointer to job_, which is freed with the page.
    StopWorker();
    if (boldFont_ >= 0) ReleaseFont(boldFont_);
    if (normalFont_ >= 0) ReleaseFont(normalFont_);
}

void FileCheckPage::StopWorker() {
    job_->stop.store(true);
    // The worker looks at the flag between 256-byte pieces and during its
    // pause, so the join is short.
    if (thread_.Started()) thread_.Join();
}

int32_t FileCheckPage::OnCreate(const WndMsg& msg) {
    Page::OnCreate(msg);
    // The hooks are in place before the worker starts, so its first messages find them.
    AddMessageHook(kFileCheckStartedMessage, this, &FileCheckPage::OnFileStarted, 0);
    AddMessageHook(kFileCheckPercentMessage, this, &FileCheckPage::OnPercent, 0);
    AddMessageHook(kFileCheckResultMessage, this, &FileCheckPage::OnResult, 0);
    hooked_ = true;
    if (!thread_.Start(&FileCheck::ThreadProc, job_.get())) {
        // No worker: say so as a failed check rather than hang on 0 %.
        filecheck::Post(windowId(), kFileCheckResultMessage, -1);
    }
    return 0;
}

int32_t FileCheckPage::OnDestroy(const WndMsg& msg) {
    // Hooks come off before the join, so messages the worker has already posted no longer reach
    // this page. The flag keeps a second call from removing them twice.
    if (hooked_) {
        RemoveMessageHook(kFileCheckStartedMessage, this, &FileCheckPage::OnFileStarted, 0);
        RemoveMessageHook(kFileCheckPercentMessage, this, &FileCheckPage::OnPercent, 0);
        RemoveMessageHook(kFileCheckResultMessage, this, &FileCheckPage::OnResult, 0);
        hooked_ = false;
    }
    StopWorker();
    // The box can outlive the page; a hook left on it would call OnResultClosed with a dead
    // pointer.
    if (resultBox_ != nullptr) {
        resultBox_->RemoveMessageHook(MSG_DESTROY, this, &FileCheckPage::OnResultClosed, 0);
        resultBox_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

int32_t FileCheckPage::OnFileStarted(void* user, const WndMsg& msg, intptr_t) {
    auto* page = static_cast<FileCheckPage*>(user);
    page->fileIndex_ = static_cast<int32_t>(msg.payload);
    page->percent_ = 0;
    page->Invalidate();
    return 0;
}

int32_t FileCheckPage::OnPercent(void* user, const WndMsg& msg, intptr_t) {
    auto* page = static_cast<FileCheckPage*>(user);
    intptr_t v = msg.payload;
    if (v < 0) v = 0;
    if (v > 100) v = 100;
    page->percent_ = static_cast<int32_t>(v);
    page->Invalidate();
    return 0;
}

int32_t FileCheckPage::OnResult(void* user, const WndMsg& msg, intptr_t) {
    auto* page = static_cast<FileCheckPage*>(user);
    if (page->resultBox_ != nullptr) return 0;
    page->Hide();
    MessageBoxPage* box = MessageBoxPage::ById(msg.payload == 0 ? filecheck::kAllSoundText : filecheck::kFailedText,
                                               1, 0, gMessageBoxWidth);
    box->Show();
    box->AddMessageHook(MSG_DESTROY, page, &FileCheckPage::OnResultClosed, 0);
    page->resultBox_ = box;
    return 0;
}

int32_t FileCheckPage::OnResultClosed(void* user, const WndMsg&, intptr_t) {
    auto* page = static_cast<FileCheckPage*>(user);
    // Cleared before Destroy, so that OnDestroy does not reach for a box that is itself going
    // away.
    page->resultBox_ = nullptr;
    page->Destroy();
    return 0;
}

void FileCheckPage::DrawFitted(const char* text, int32_t x, int32_t y, int32_t font) {
    const int32_t n = filecheck::Length(text);
    int32_t cellW = 0, cellH = 0;
    GetFontSize(font, &cellW, &cellH);
    int32_t w = cellW;
    int32_t tw = 0, th = 0;
    MeasureText(text, n, font, &tw, &th);
    // Narrows the character cell one step at a time until the text leaves 20 pixels free, or the
    // cell is down to 1; the height stays. The old size is put back at the end, because the page's
    // later drawing uses the same font.
    while (tw > width() - 20 && w > 1) {
        SetFontSize(font, --w, cellH);
        MeasureText(text, n, font, &tw, &th);
    }
    DrawText(x, y, text, n, font);
    SetFontSize(font, cellW, cellH);
}

int32_t FileCheckPage::OnPaint(const WndMsg&) {
    const int32_t W = width();
    SetColour(kWhite565);
    FillRect(0, 0, W, height());
    DrawSkinFrame(this, 2);

    SetColour(kBlack565);
    DrawFitted(GetTextB(filecheck::kTitleText), 10, 20, boldFont_);
    char line[256];
    std::snprintf(line, sizeof line, "%s (%d/%d)", GetTextB(filecheck::kFileLineText), fileIndex_ + 1,
                  kFileCheckFiles);
    DrawFitted(line, 10, 50, boldFont_);

    DrawRect(10, 100, W - 20, 50);
    // The fill sits 2 pixels inside the frame. With a width of 320 the full bar is 296, so 50
    // percent fills 148.
    if (percent_ > 0) {
        const int32_t w = percent_ >= 100 ? W - 24 : (W - 24) * percent_ / 100;
        FillRect(12, 102, w, 46);
    }
    char pct[16];
    std::snprintf(pct, sizeof pct, "[%3d%%]", percent_);
    int32_t tw = 0, th = 0;
    MeasureText(pct, filecheck::Length(pct), normalFont_, &tw, &th);
    SetColour(filecheck::kRed565);
    DrawText((W - tw - 20) / 2 + 10, (50 - th) / 2 + 100, pct, filecheck::Length(pct), normalFont_);
    return 0;
}

}  // namespace nav
