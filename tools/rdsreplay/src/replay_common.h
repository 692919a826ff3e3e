// What the modes of rdsreplay share: the card and its TMC manager, the
// program clock a replay sets, number parsing and the message listing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/road_view.h"
#include "nav/traffic/tmc_mgr.h"

namespace rdsreplay {

// The program clock of a replay that sets it from its input.
void InstallReplayClock();
void SetReplayClockMs(int64_t ms);

// Decimal, or hexadecimal after "0x"; the whole text must be the number.
bool ParseNumber(const std::string& s, uint64_t* out);

template <typename T>
bool ParseField(const std::string& s, uint64_t max, T* out) {
    uint64_t v = 0;
    if (!ParseNumber(s, &v) || v > max) return false;
    *out = static_cast<T>(v);
    return true;
}

std::vector<std::string> Words(const std::string& line);
bool ReadWholeFile(const std::string& path, std::string* text);

// The manager, counting what reaches it from a decoder or the receiver
// module (the calls come from the driver's or the link's thread).
class ReplayTmcMgr final : public nav::TmcMgr {
public:
    using nav::TmcMgr::AddRdsMessage;
    int SelectService(int country, int table, int serviceId, uint32_t time, int count,
                      const nav::TmcGroupRecord* groups) override;
    bool AddRdsMessage(const nav::GpsTmcEvent& record) override;

    std::atomic<int> handed{0};
    std::atomic<int> stored{0};
    std::atomic<int> refused{0};
};

// The card with its manager started (no expiry timer: the input says
// when messages expire) and a road view for the links.
struct Card {
    nav::ContainerFile file{1};
    nav::MapDb db;
    ReplayTmcMgr mgr;
    nav::RoadView view;
    // Open's exit code: 0, or 1 with a message on stderr.
    int Open(const std::string& where);
    void Close();
};

struct Replay {
    nav::TmcMgr* mgr = nullptr;
    nav::RoadView* view = nullptr;
    uint8_t language = 0;
    bool links = false;
    int stored = 0;
    int refused = 0;
};

// Prints the messages held, valid at `at` (0: all), as "msg" lines (and
// "link" lines with links); answers their number, and the number of their
// services in *services.
int Dump(Replay& r, uint32_t at, int* services);
// The last line: "messages=<n> services=<n> stored=<n> refused=<n>".
void PrintSummary(Replay& r);

// The modes on the simulated tuner and the encoder; each answers the exit
// code.
int RunEncode(int argc, char** argv);
struct TunerArgs {
    std::string card;
    std::string groups;   // CARD GROUPS
    std::string band;     // --band
    std::string driver;   // --driver
    std::string library;  // --library
    uint32_t seconds = 120;
    int manual = -1;  // --manual FREQ
    bool haveStart = false;
    int64_t start = 0;
};
int RunGroups(const TunerArgs& a, Replay& r, Card& card, const std::string& text);
int RunBand(const TunerArgs& a, Replay& r, Card& card);
int RunLibrary(const TunerArgs& a, Replay& r, Card& card);

// Whether a file's first line that says something is a group line: a
// number or "tune" first.
bool LooksLikeGroupLines(const std::string& text);

}  // namespace rdsreplay
