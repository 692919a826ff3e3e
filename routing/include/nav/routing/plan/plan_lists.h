// The stored route plans (at most 7, of up to 16 stops) and own routes (at
// most 10, of up to 50 points), each list mirrored to its framed block in
// user-data records 2 and 3. Stored positions are millionths of a degree;
// in memory they are map points (the map origin must be set before a load
// or a save).
//
// Thread: the user-interface thread; the user-data store serialises the
// writes with the other blocks of the record pair.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"

namespace nav {

class UserDataStore;

inline constexpr int kMaxRecentPlans = 7;
inline constexpr int kMaxOwnRoutes = 10;
inline constexpr int kPlanStopSlots = 16;
inline constexpr int kOwnRoutePointSlots = 50;
inline constexpr size_t kPlanTextBytes = 20;

// States of a stop or point.
inline constexpr uint8_t kStopOpen = 0;
inline constexpr uint8_t kStopHeld = 1;
inline constexpr uint8_t kStopReached = 2;

// A short UTF-8 text of a stored point: at most 20 bytes.
struct PlanText {
    uint8_t length = 0;
    std::array<char, kPlanTextBytes> bytes{};
    std::string_view View() const { return {bytes.data(), length}; }
};
// Keeps at most 20 bytes of text, never ending inside a UTF-8 character.
void SetPlanText(PlanText* out, std::string_view utf8);

struct PlanStop {
    MapPoint point;
    int32_t value = -1;
    ShortName name;
    PlanText text;
    uint8_t state = kStopOpen;
    uint8_t extra = 0;
    std::array<uint8_t, 3> options{};  // for the leg that ends here
};

struct PlanEntry {
    uint8_t active = 0;
    uint8_t stopCount = 0;
    uint8_t flag = 0;
    std::array<uint8_t, 3> options{};  // for every leg
    uint16_t optionWord = 0;           // top 4 bits kept
    ShortName name;
    MapPoint start;
    int32_t startValue = -1;
    ShortName startName;
    PlanText startText;
    std::array<PlanStop, kPlanStopSlots> stops{};
};

struct OwnRoutePoint {
    MapPoint point;
    int32_t value = -1;
    ShortName name;
    PlanText text;
    uint8_t state = kStopOpen;
    uint8_t extra = 0;
};

struct OwnRouteEntry {
    uint8_t active = 0;
    uint8_t pointCount = 0;
    uint8_t flag = 0;
    std::array<uint8_t, 3> options{};
    std::array<uint8_t, 3> flags{};
    uint16_t optionWord = 0;
    ShortName name;
    MapPoint start;
    int32_t startValue = -1;
    ShortName startName;
    PlanText startText;
    std::array<OwnRoutePoint, kOwnRoutePointSlots> points{};
};

// Stored sizes of one entry by block version.
inline constexpr size_t kStoredPlanSize = 1745;
inline constexpr size_t kStoredOwnRouteSize = 779;

// Block encoding, exposed for the tests' golden blocks: the whole block
// (16384 or 8192 bytes, framed and sealed) of the entries.
std::vector<uint8_t> EncodePlanBlock(const std::vector<PlanEntry>& plans);
std::vector<uint8_t> EncodeOwnRouteBlock(const std::vector<OwnRouteEntry>& routes);
// The entries of a block whose frame has been checked (version 6 to 10,
// or 10 for own routes). Counts and texts are bounded by the layout.
std::vector<PlanEntry> DecodePlanBlock(const uint8_t* block, size_t size);
std::vector<OwnRouteEntry> DecodeOwnRouteBlock(const uint8_t* block, size_t size);

class RecentPlanList {
public:
    explicit RecentPlanList(UserDataStore* store);

    // True when a valid block was found (either copy; a damaged copy is
    // rewritten from the good one). Appends the stored plans.
    bool Load();
    // True when the block reached both records on the save files; false
    // when the store refused or failed the write (the list keeps the
    // change in memory).
    bool Save();

    int count() const { return static_cast<int>(plans_.size()); }
    const PlanEntry* GetPlan(int index) const;
    bool ReplacePlan(int index, const PlanEntry& entry);
    bool Remove(int index);
    // A full list first drops its last plan; then the plan goes to the
    // front, or to the end with atEnd.
    void Add(const PlanEntry& entry, bool atEnd);
    bool SetOptionWord(int index, uint16_t value);
    bool SetPlanFlag(int index, uint8_t value);      // third option byte
    bool SetOptionByte4(int index, uint8_t value);   // second option byte
    // Clears the stop states too; saves when the byte changed and save is 1.
    bool SetActive(int index, uint8_t active, int save);
    bool SetStopState(int index, int stop, uint8_t state, int save);
    bool MarkStopReached(int index, int stop, uint8_t state, int save) {
        return SetStopState(index, stop, state, save);
    }
    // Active 0 and every stop open, then a save.
    bool Deactivate(int index);

private:
    UserDataStore* store_;
    std::vector<PlanEntry> plans_;
};

class OwnRouteList {
public:
    explicit OwnRouteList(UserDataStore* store);

    bool Load();
    bool Save();

    int count() const { return static_cast<int>(routes_.size()); }
    const OwnRouteEntry* GetRoute(int index) const;
    bool ReplaceRoute(int index, const OwnRouteEntry& entry);
    bool Remove(int index);
    // As RecentPlanList::Add; answers the new entry's index.
    int Add(const OwnRouteEntry& entry, bool atEnd);
    bool SetActive(int index, uint8_t active, int save);
    bool SetPointState(int index, int point, uint8_t state, int save);
    bool MarkPointReached(int index, int point, uint8_t state, int save) {
        return SetPointState(index, point, state, save);
    }
    bool Deactivate(int index);
    // Clears every active route; saves when one changed and save is 1.
    void ClearActive(int save);

private:
    UserDataStore* store_;
    std::vector<OwnRouteEntry> routes_;
};

}  // namespace nav
