// One playing file: what the media player asks of the machinery that
// decodes a music file and plays it. A graph is made for every file and
// released before the next one.
//
// Results follow the COM convention the player was designed around: 0 is
// success, a negative value failure, and a few positive values are
// success codes with a meaning of their own.
//
// Times are media time: 100-nanosecond units from the file's start.
//
// Threads: the player calls a graph under its own lock; a graph may run
// threads of its own and then calls its notify function from them (never
// while the player waits inside one of its calls for that thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

class SoundImp;

namespace media {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFalse = 1;                 // success, but "no"
inline constexpr int32_t kPartialRender = 0x00040242;  // some streams rendered
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kCannotRender = static_cast<int32_t>(0x80040218);
inline constexpr int32_t kTimeout = static_cast<int32_t>(0x80040209);  // GetState still changing
inline constexpr int32_t kAbort = static_cast<int32_t>(0x80004004);    // GetEvent: nothing queued

// GetState answers.
inline constexpr int32_t kGraphStopped = 0;
inline constexpr int32_t kGraphPaused = 1;
inline constexpr int32_t kGraphRunning = 2;

// Event codes.
inline constexpr int32_t kEventComplete = 1;
inline constexpr int32_t kEventUserAbort = 2;
inline constexpr int32_t kEventErrorAbort = 3;

// Output levels in hundredths of a decibel.
inline constexpr int32_t kSilentLevel = -10000;
inline constexpr int32_t kDuckedLevel = -1250;

inline constexpr int64_t kUnitsPerSecond = 10'000'000;
}  // namespace media

class MediaGraph {
public:
    virtual ~MediaGraph() = default;

    // Builds what plays the file (a device path): kOk, kPartialRender, any
    // other success code, or a failure.
    virtual int32_t RenderFile(std::string_view devicePath) = 0;

    virtual int32_t Run() = 0;
    virtual int32_t Pause() = 0;
    // Playing stops; the position stays (Run resumes from it).
    virtual int32_t Stop() = 0;
    // The state (media::kGraph*) once it settles, waiting at most
    // timeoutMs.
    virtual int32_t GetState(uint32_t timeoutMs, int32_t* state) = 0;

    // Hundredths of a decibel, -10000 (silent) .. 0 (as decoded).
    virtual int32_t PutVolume(int32_t level) = 0;

    virtual int32_t GetDuration(int64_t* duration) = 0;
    // The position of what is heard now.
    virtual int32_t GetCurrentPosition(int64_t* position) = 0;
    // Moves the play position to `current` (absolute); the stop position
    // is left as it is.
    virtual int32_t SetPositions(int64_t current) = 0;

    // Called (from any thread) each time an event is queued; the player
    // posts its notify message from it.
    virtual int32_t SetNotify(std::function<void()> notify) = 0;
    // The oldest queued event; media::kAbort when none arrives within
    // timeoutMs.
    virtual int32_t GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, uint32_t timeoutMs) = 0;
    virtual int32_t FreeEventParams(int32_t code, intptr_t param1, intptr_t param2) = 0;
    // Waits for the end of playing (completion, an abort, or a stopped
    // graph) at most timeoutMs; kTimeout when it did not end.
    virtual int32_t WaitForCompletion(uint32_t timeoutMs, int32_t* code) = 0;
};

// Makes an empty graph; null when none can be made.
using MediaGraphFactory = std::function<std::unique_ptr<MediaGraph>()>;

// The graph that decodes MP3 files (MPEG-1, 2 and 2.5, layers I to III)
// and plays them through the sound output's media channel, resampled to
// the output's rate, from a decoding thread of its own.
MediaGraphFactory DecoderGraphFactory(SoundImp* output);

namespace media {
// Decodes a whole MP3 file (a host path) as the decoder graph plays it, at
// level 0: 16-bit stereo frames at outRate, and the length in media time.
// False when the graph would not render it. For tests and benchmarks.
bool DecodeMp3File(const std::filesystem::path& hostPath, uint32_t outRate, std::vector<int16_t>* frames,
                   int64_t* durationUnits = nullptr);
}  // namespace media

}  // namespace nav
