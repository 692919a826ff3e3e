// The driver's favourite places: one home, one office and up to 150
// position memos (named places) in name order, kept in two blocks of the
// user-data store (records 0 and 1: home and office at 0, memos at
// 0x6000; the settings block between them is never touched), and drawn
// over every map frame as icons, the memo names under theirs.
//
// There is one, pgFavouriteMgr, made by the map screen (through the hook
// the program gives it, MakeMapScreenFavourites) and deleted with it.
// Nothing saves by itself: whoever changes the store calls Save.
//
// Threads: Paint runs on the render thread under the manager's lock;
// every other member runs on the user-interface thread, and those that
// change what Paint reads (the memo list, home, office) take the lock.
// GetMemo's pointer is valid only until the next change of the list:
// callers copy the memo.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/mapdb/map_point.h"
#include "nav/platform/sync.h"
#include "nav/render/map_frame.h"

namespace nav {

class Surface;
class UserDataStore;

// Home or office.
struct FavPlace {
    static constexpr size_t kHouseNumberBytes = 20;

    uint8_t valid = 0;  // 1 when set
    MapPoint position;
    ShortName name;
    std::array<uint8_t, 3> routeOptions{};
    uint8_t avoidByte = 0;  // the high byte of the avoid mask of its routes
    uint8_t roadSide = 0;   // 1 right, 2 left, other values either side
    uint8_t houseNumberLen = 0;  // 0..20
    std::array<char, kHouseNumberBytes> houseNumber{};  // UTF-8, zero after the text

    std::string_view HouseNumber() const { return {houseNumber.data(), houseNumberLen}; }
};

struct PosMemo {
    static constexpr size_t kHouseNumberBytes = 20;

    uint8_t kind = 0;  // icon on the map, 0..39 (others are kept, not drawn)
    MapPoint position;
    ShortName name;
    uint8_t houseNumberLen = 0;
    std::array<char, kHouseNumberBytes> houseNumber{};
    uint8_t roadSide = 0;

    std::string_view HouseNumber() const { return {houseNumber.data(), houseNumberLen}; }
};

// An icon of the map painter: the icon's pixel that lies on the point, its
// size, image set and frame.
struct MapIcon {
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageSet = -1;
    int32_t frame = 0;
};

class FavouriteMgr final : public MapOverlayPainter {
public:
    static constexpr int32_t kMaxMemos = 150;
    // Memos of the older single block that fit before its home entry.
    static constexpr int32_t kMaxOldMemos = 87;
    static constexpr int32_t kMemoGrowth = 16;
    static constexpr int32_t kIconCount = 40;
    static constexpr uint32_t kScaleLimit = 50000;
    static constexpr int32_t kNameGap = 2;  // pixels between an icon and its name
    static constexpr size_t kHomeOfficeBlockSize = 8192;
    static constexpr size_t kMemoBlockSize = 16384;
    static constexpr size_t kPlaceEntrySize = 96;
    static constexpr size_t kMemoEntrySize = 92;
    static constexpr size_t kOldMemoEntrySize = 91;  // versions 2 to 4

    // `store` null: pgUserDataStore when Init runs.
    explicit FavouriteMgr(UserDataStore* store = nullptr);
    ~FavouriteMgr() override;
    FavouriteMgr(const FavouriteMgr&) = delete;
    FavouriteMgr& operator=(const FavouriteMgr&) = delete;

    // Loads the store (repairing a damaged copy, converting the older
    // form) and sets up the icons: the memo image set's frame i for memo
    // kind i, frames 1 and 2 for home and office, the names in
    // "VERA_SANS_N" of the surface (none without one). 1, or 0 when the
    // icon tables cannot be made (nothing is loaded then).
    int Init(Surface* surface, int32_t overlayA, int32_t overlayB, uint16_t textColour, uint16_t haloColour);

    int32_t GetMemoCount() const { return memoCount_; }
    // Null outside 0..count-1; valid until the next change of the list.
    const PosMemo* GetMemo(int32_t index) const;
    // sorted: through the sorted insert, which numbers a repeated name
    // (Home, Home001, Home002); else appended as it is. 1 added, 0 full.
    int AddMemo(const PosMemo& memo, bool sorted);
    int RemoveMemo(int32_t index);
    // Same position: taken out and inserted again by name; else replaced
    // in place. 1, or 0 (index outside the list, or the insert failed).
    int ReplaceMemo(int32_t index, const PosMemo& memo);
    int ClearMemos();
    int GetHome(FavPlace* out) const;
    int GetOffice(FavPlace* out) const;
    void SetHome(const FavPlace& place);
    void SetOffice(const FavPlace& place);
    // Writes both blocks into records 0 and 1; 1, or 0 when record 0
    // cannot be read or the write fails (memory unchanged).
    int Save();

    // Overlay pass 1: home, office and the memos inside the view at
    // scales up to 50,000.
    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int pass) override;

    // ---- Block form (tests, savedump) ----
    // Each answers 1 when it loaded a valid block.
    int LoadMemos();
    int LoadHomeOffice();
    int LoadOldMemos();
    void BuildHomeOfficeBlock(std::span<uint8_t, kHomeOfficeBlockSize> block) const;
    void BuildMemoBlock(std::span<uint8_t, kMemoBlockSize> block) const;

    UserDataStore* store() const { return store_; }
    const std::array<MapIcon, 2>& placeIcons() const { return placeIcons_; }
    const std::vector<MapIcon>& memoIcons() const { return memoIcons_; }
    int32_t font() const { return font_; }

private:
    UserDataStore* Store() const;
    // The older single block, taking its memos and its home and office
    // only where asked (what the current blocks did not give).
    int LoadOldForm(bool takeMemos, bool takePlaces);
    // With the lock: room for one more memo. False when the array cannot grow.
    bool ReserveOneLocked();
    int InsertLocked(const PosMemo& memo, bool sorted);

    UserDataStore* store_;
    Surface* surface_ = nullptr;
    int32_t font_ = -1;
    mutable platform::CriticalSection lock_;
    int32_t memoCount_ = 0;
    std::vector<PosMemo> memos_;  // capacity grows by 16
    std::vector<MapIcon> memoIcons_;
    uint16_t textColour_ = 0;
    uint16_t haloColour_ = 0xFFFF;
    int32_t overlayA_ = 0;
    int32_t overlayB_ = 0;
    uint32_t scaleLimit_ = kScaleLimit;
    FavPlace home_;
    FavPlace office_;
    std::array<MapIcon, 2> placeIcons_{};
    // What the painter is handed: it keeps pointers to its styles, so they
    // live as long as the manager.
    std::vector<MapIconStyle> memoIconStyles_;
    std::array<MapIconStyle, 2> placeIconStyles_{};
    MapTextStyle labelStyle_;
};

// The one store; null while no map screen exists.
extern FavouriteMgr* pgFavouriteMgr;

// What the program hands the map screen: makes pgFavouriteMgr, Init with
// (surface, 40, 40, black, white); the map screen adds it as a painter of
// pass 1 and deletes it (pgFavouriteMgr becomes null) when it goes.
std::unique_ptr<MapOverlayPainter> MakeMapScreenFavourites(Surface* surface);

}  // namespace nav
