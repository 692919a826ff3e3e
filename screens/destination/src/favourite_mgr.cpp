// The favourites store: the two blocks of record 0 (home and office at 0,
// memos at 0x6000) loaded with repair of a damaged copy, the older single
// block converted where the current ones are missing, both blocks saved in
// one write of the record pair, the sorted insert that numbers repeated
// names, and the painter of the icons and memo names over the map.
#include "nav/screens/destination/favourite_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "nav/core/byte_reader.h"
#include "nav/mapdb/geodesy.h"
#include "nav/render/view_transform.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/map/map_screen.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/ui/surface.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

FavouriteMgr* pgFavouriteMgr = nullptr;

namespace {
namespace favourite_store {

constexpr size_t kFmCountAt = 26;
constexpr size_t kFmEntriesAt = 30;
constexpr size_t kFmHomeAt = 30;
constexpr size_t kFmOfficeAt = 126;
// The older block: memos from 30 in 92-byte steps, home and office at its end.
constexpr size_t kFmOldMemoStride = 92;
constexpr size_t kFmOldHomeAt = 8040;
constexpr size_t kFmOldOfficeAt = 8115;

// Fields of an entry; memo and place entries share the first 70 bytes.
constexpr size_t kFmLonAt = 1;
constexpr size_t kFmLatAt = 5;
constexpr size_t kFmNameLengthAt = 9;
constexpr size_t kFmNameAt = 10;
constexpr size_t kFmOptionsAt = 70;
constexpr size_t kFmAvoidAt = 73;
constexpr size_t kFmPlaceSideAt = 74;
constexpr size_t kFmPlaceHouseLengthAt = 75;
constexpr size_t kFmPlaceHouseAt = 76;
constexpr size_t kFmMemoHouseLengthAt = 70;
constexpr size_t kFmMemoHouseAt = 71;
constexpr size_t kFmMemoSideAt = 91;

constexpr uint8_t kFmOlderMemoVersions[] = {2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t kFmOlderPlaceVersions[] = {3, 4, 5, 6, 7, 8, 9};
constexpr BlockVersions kFmMemoVersions{kBlockVersion, kFmOlderMemoVersions};
constexpr BlockVersions kFmPlaceVersions{kBlockVersion, kFmOlderPlaceVersions};
// The older block knows byte 24 = 1 with version 1 only.
constexpr BlockVersions kFmOldFormVersions{1, {}};
constexpr int kFmLastShortMemoVersion = 4;  // versions 2 to 4: no road side

constexpr size_t kFmMaxUnits = ShortName::kMaxUnits;
// Numbers read from names stop growing here, so that "%03d" of the next
// one always fits its buffer.
constexpr long kFmNumberCap = 99999999;

// The length byte (its flag bit is not stored) and the units; the block is
// zero beyond them.
void FmPutName(uint8_t* lengthAt, const ShortName& name) {
    const size_t n = std::min(name.Length(), kFmMaxUnits);
    lengthAt[0] = static_cast<uint8_t>(n);
    for (size_t k = 0; k < n; ++k) PutU16le(lengthAt + 1 + 2 * k, static_cast<uint16_t>(name.units[k]));
}

// The stored length (low 7 bits) capped at 30; answers that length as stored.
uint32_t FmGetName(const uint8_t* lengthAt, ShortName* out) {
    const uint32_t n = lengthAt[0] & 0x7Fu;
    char16_t units[kFmMaxUnits];
    for (size_t k = 0; k < kFmMaxUnits; ++k) units[k] = static_cast<char16_t>(GetU16le(lengthAt + 1 + 2 * k));
    SetShortName(out, units, n, 0);
    return n;
}

template <size_t N>
void FmPutHouse(uint8_t* lengthAt, uint8_t length, const std::array<char, N>& house) {
    const size_t n = std::min<size_t>(length, N);
    lengthAt[0] = static_cast<uint8_t>(n);
    std::memcpy(lengthAt + 1, house.data(), n);
}

template <size_t N>
void FmGetHouse(const uint8_t* lengthAt, uint8_t* length, std::array<char, N>* house) {
    const size_t n = std::min<size_t>(lengthAt[0], N);
    *length = static_cast<uint8_t>(n);
    house->fill(0);
    std::memcpy(house->data(), lengthAt + 1, n);
}

void FmPutPlace(uint8_t* e, const FavPlace& f) {
    e[0] = f.valid;
    PutStoredPosition(e + kFmLonAt, f.position);
    FmPutName(e + kFmNameLengthAt, f.name);
    std::memcpy(e + kFmOptionsAt, f.routeOptions.data(), f.routeOptions.size());
    e[kFmAvoidAt] = f.avoidByte;
    e[kFmPlaceSideAt] = f.roadSide;
    FmPutHouse(e + kFmPlaceHouseLengthAt, f.houseNumberLen, f.houseNumber);
}

// A name longer than `maxName` leaves the entry empty. The older block
// has no house number.
FavPlace FmGetPlace(const uint8_t* e, size_t maxName, bool withHouse) {
    FavPlace f;
    f.valid = e[0];
    f.position = GetStoredPosition(e + kFmLonAt);
    if (FmGetName(e + kFmNameLengthAt, &f.name) > maxName) {
        f.valid = 0;
        f.name = ShortName{};
    }
    std::memcpy(f.routeOptions.data(), e + kFmOptionsAt, f.routeOptions.size());
    f.avoidByte = e[kFmAvoidAt];
    f.roadSide = e[kFmPlaceSideAt];
    if (withHouse) FmGetHouse(e + kFmPlaceHouseLengthAt, &f.houseNumberLen, &f.houseNumber);
    return f;
}

void FmPutMemo(uint8_t* e, const PosMemo& m) {
    e[0] = m.kind;
    PutStoredPosition(e + kFmLonAt, m.position);
    FmPutName(e + kFmNameLengthAt, m.name);
    FmPutHouse(e + kFmMemoHouseLengthAt, m.houseNumberLen, m.houseNumber);
    e[kFmMemoSideAt] = m.roadSide;
}

PosMemo FmGetMemoEntry(const uint8_t* e, size_t entrySize) {
    PosMemo m;
    m.kind = e[0];
    m.position = GetStoredPosition(e + kFmLonAt);
    FmGetName(e + kFmNameLengthAt, &m.name);
    FmGetHouse(e + kFmMemoHouseLengthAt, &m.houseNumberLen, &m.houseNumber);
    m.roadSide = entrySize > kFmMemoSideAt ? e[kFmMemoSideAt] : 0;
    return m;
}

// What the list keeps: a name within its 30 units (a longer length would
// read past them), a house number within its 20 bytes.
PosMemo FmKept(const PosMemo& in) {
    PosMemo m = in;
    if (m.name.Length() > kFmMaxUnits) SetShortName(&m.name, in.name.units.data(), kFmMaxUnits, in.name.Flag() ? 1 : 0);
    m.houseNumberLen = std::min<uint8_t>(m.houseNumberLen, static_cast<uint8_t>(PosMemo::kHouseNumberBytes));
    return m;
}

int FmCompareName(const PosMemo& listed, std::u16string_view name) {
    return CompareU16ArraysN(listed.name.View(), name, name.size());
}

// The number a name carries behind its first `from` units, read as the C
// library's atoi reads one (blanks and a sign first, digits up to the
// first other unit, 0 without digits), kept within kFmNumberCap.
long FmNumberAfter(std::u16string_view name, size_t from) {
    size_t k = from;
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (k < name.size() && blank(name[k])) ++k;
    bool negative = false;
    if (k < name.size() && (name[k] == u'+' || name[k] == u'-')) negative = name[k++] == u'-';
    long value = 0;
    for (; k < name.size() && name[k] >= u'0' && name[k] <= u'9'; ++k) {
        value = std::min(value * 10 + (name[k] - u'0'), kFmNumberCap);
    }
    return negative ? -value : value;
}

bool FmBeginsWith(std::u16string_view name, std::u16string_view base) {
    return name.size() >= base.size() && name.substr(0, base.size()) == base;
}

// The name of a memo added to a run of memos whose names begin with its
// own (memos[first..last]): its name and the next number past the highest
// that the run carries behind it, as "%03d". A name too long for the
// number keeps its number and loses its last characters (never half of
// one); the memos already numbered on that shorter base count as well, so
// that a second such memo does not repeat the first one's number.
ShortName FmNumberedName(std::span<const PosMemo> memos, int32_t first, int32_t last, std::u16string_view name) {
    long highest = 0;
    for (int32_t i = first; i <= last; ++i) {
        highest = std::max(highest, FmNumberAfter(memos[static_cast<size_t>(i)].name.View(), name.size()));
    }
    char digits[24];
    std::u16string_view base = name;
    for (;;) {
        std::snprintf(digits, sizeof digits, "%03ld", std::min(highest, kFmNumberCap - 1) + 1);
        const size_t room = kFmMaxUnits - std::strlen(digits);
        base = name.size() <= room ? name : CutUtf16(name, room);
        if (base.size() == name.size()) break;
        const long before = highest;
        for (const PosMemo& m : memos) {
            if (!FmBeginsWith(m.name.View(), base)) continue;
            highest = std::max(highest, FmNumberAfter(m.name.View(), base.size()));
        }
        if (highest == before) break;
    }
    char16_t units[kFmMaxUnits];
    size_t n = base.size();
    std::copy(base.begin(), base.end(), units);
    for (const char* d = digits; *d != '\0' && n < kFmMaxUnits; ++d) units[n++] = static_cast<char16_t>(*d);
    ShortName out;
    SetShortName(&out, units, static_cast<uint32_t>(n), 0);
    return out;
}

MapIconStyle FmIconStyle(int32_t frame) {
    // 20 x 20 pixels on the point's pixel (10, 10) of the memo image set.
    return MapIconStyle{10, 10, 20, 20, gPosMemoIconSet, frame};
}

MapIcon FmIconRecord(const MapIconStyle& s) {
    return MapIcon{s.anchorX, s.anchorY, s.width, s.height, s.imageSet, s.frame};
}

}  // namespace favourite_store
}  // namespace

using namespace favourite_store;

FavouriteMgr::FavouriteMgr(UserDataStore* store) : store_(store) {}

FavouriteMgr::~FavouriteMgr() {
    if (font_ >= 0 && surface_ != nullptr) surface_->ReleaseFont(font_);
    if (pgFavouriteMgr == this) pgFavouriteMgr = nullptr;
}

UserDataStore* FavouriteMgr::Store() const { return store_ != nullptr ? store_ : pgUserDataStore; }

int FavouriteMgr::Init(Surface* surface, int32_t overlayA, int32_t overlayB, uint16_t textColour,
                       uint16_t haloColour) {
    if (font_ >= 0 && surface_ != nullptr) surface_->ReleaseFont(font_);
    surface_ = surface;
    font_ = surface != nullptr ? surface->GetFont("VERA_SANS_N") : -1;
    try {
        std::vector<MapIconStyle> styles;
        std::vector<MapIcon> icons;
        styles.reserve(kIconCount);
        icons.reserve(kIconCount);
        for (int32_t i = 0; i < kIconCount; ++i) {
            styles.push_back(FmIconStyle(i));
            icons.push_back(FmIconRecord(styles.back()));
        }
        memoIconStyles_ = std::move(styles);
        memoIcons_ = std::move(icons);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    placeIconStyles_ = {FmIconStyle(1), FmIconStyle(2)};
    placeIcons_ = {FmIconRecord(placeIconStyles_[0]), FmIconRecord(placeIconStyles_[1])};
    textColour_ = textColour;
    haloColour_ = haloColour;
    labelStyle_ = MapTextStyle{textColour, font_, 1, haloColour};
    overlayA_ = overlayA;
    overlayB_ = overlayB;
    scaleLimit_ = kScaleLimit;

    // Each block on its own: a block that is unreadable in both copies
    // must not take the other one's data with it.
    const bool memosLoaded = LoadMemos() != 0;
    const bool placesLoaded = LoadHomeOffice() != 0;
    if (!memosLoaded || !placesLoaded) {
        // From the older block only what the current ones did not give;
        // the save then writes both current blocks, the loaded one as it
        // was loaded, so that they exist from now on.
        LoadOldForm(!memosLoaded, !placesLoaded);
        Save();
    }
    return 1;
}

// ---- The memo list ---------------------------------------------------------
// Changes take the lock (the painter reads the list on the render thread);
// reads on the user-interface thread, the only one that changes the list,
// do not. A pointer from GetMemo is dead after the next change.

const PosMemo* FavouriteMgr::GetMemo(int32_t index) const {
    if (index < 0 || index >= memoCount_) return nullptr;
    return &memos_[static_cast<size_t>(index)];
}

bool FavouriteMgr::ReserveOneLocked() {
    if (static_cast<size_t>(memoCount_) < memos_.size()) return true;
    try {
        memos_.reserve(static_cast<size_t>(memoCount_ + kMemoGrowth));
        memos_.resize(static_cast<size_t>(memoCount_ + kMemoGrowth));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int FavouriteMgr::InsertLocked(const PosMemo& memo, bool sorted) {
    if (memoCount_ >= kMaxMemos || !ReserveOneLocked()) return 0;
    PosMemo m = FmKept(memo);
    int32_t at = memoCount_;
    if (sorted) {
        const std::u16string_view name = m.name.View();
        for (int32_t i = 0; i < memoCount_; ++i) {
            const int c = FmCompareName(memos_[static_cast<size_t>(i)], name);
            if (c < 0) continue;
            if (c > 0) {
                at = i;
                break;
            }
            // A run of names that begin with the new one: the new memo is
            // numbered and goes behind the whole run.
            int32_t last = i;
            while (last + 1 < memoCount_ && FmCompareName(memos_[static_cast<size_t>(last + 1)], name) == 0) ++last;
            m.name = FmNumberedName(std::span<const PosMemo>(memos_.data(), static_cast<size_t>(memoCount_)), i, last,
                                  name);
            at = last + 1;
            break;
        }
    }
    std::move_backward(memos_.begin() + at, memos_.begin() + memoCount_, memos_.begin() + memoCount_ + 1);
    memos_[static_cast<size_t>(at)] = m;
    ++memoCount_;
    return 1;
}

int FavouriteMgr::AddMemo(const PosMemo& memo, bool sorted) {
    if (memoCount_ >= kMaxMemos) return 0;
    platform::CsLock guard(lock_);
    return InsertLocked(memo, sorted);
}

int FavouriteMgr::RemoveMemo(int32_t index) {
    if (index < 0 || index >= memoCount_) return 0;
    platform::CsLock guard(lock_);
    std::move(memos_.begin() + index + 1, memos_.begin() + memoCount_, memos_.begin() + index);
    --memoCount_;
    memos_[static_cast<size_t>(memoCount_)] = PosMemo{};
    return 1;
}

int FavouriteMgr::ReplaceMemo(int32_t index, const PosMemo& memo) {
    if (index < 0 || index >= memoCount_) return 0;
    // One hold of the lock: no frame sees the list without the memo.
    platform::CsLock guard(lock_);
    if (memos_[static_cast<size_t>(index)].position != memo.position) {
        memos_[static_cast<size_t>(index)] = FmKept(memo);
        return 1;
    }
    const PosMemo old = memos_[static_cast<size_t>(index)];
    RemoveMemo(index);
    if (InsertLocked(memo, true)) return 1;
    // Not reached while the removal leaves room; the old memo is not lost.
    std::move_backward(memos_.begin() + index, memos_.begin() + memoCount_, memos_.begin() + memoCount_ + 1);
    memos_[static_cast<size_t>(index)] = old;
    ++memoCount_;
    return 0;
}

int FavouriteMgr::ClearMemos() {
    platform::CsLock guard(lock_);
    std::fill(memos_.begin(), memos_.begin() + memoCount_, PosMemo{});
    memoCount_ = 0;
    return 1;
}

int FavouriteMgr::GetHome(FavPlace* out) const {
    *out = home_;
    return 1;
}

int FavouriteMgr::GetOffice(FavPlace* out) const {
    *out = office_;
    return 1;
}

// The painter reads both on the render thread.
void FavouriteMgr::SetHome(const FavPlace& place) {
    platform::CsLock guard(lock_);
    home_ = place;
}

void FavouriteMgr::SetOffice(const FavPlace& place) {
    platform::CsLock guard(lock_);
    office_ = place;
}

// ---- Blocks ------------------------------------------------------------------

void FavouriteMgr::BuildHomeOfficeBlock(std::span<uint8_t, kHomeOfficeBlockSize> block) const {
    std::fill(block.begin(), block.end(), 0);
    FmPutPlace(block.data() + kFmHomeAt, home_);
    FmPutPlace(block.data() + kFmOfficeAt, office_);
    FrameBlock(block, kHomeOfficeBlock.tag);
}

void FavouriteMgr::BuildMemoBlock(std::span<uint8_t, kMemoBlockSize> block) const {
    std::fill(block.begin(), block.end(), 0);
    const int32_t n = std::min(memoCount_, kMaxMemos);
    block[kFmCountAt] = static_cast<uint8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* entry = block.data() + kFmEntriesAt + kMemoEntrySize * static_cast<size_t>(i);
        FmPutMemo(entry, memos_[static_cast<size_t>(i)]);
    }
    FrameBlock(block, kPositionMemoBlock.tag);
}

int FavouriteMgr::LoadMemos() {
    UserDataStore* store = Store();
    if (store == nullptr) return 0;
    std::vector<uint8_t> block(kMemoBlockSize);
    const int version = LoadBlock(*store, kPositionMemoBlock, kFmMemoVersions, block);
    if (version < 0) return 0;
    const size_t size = version <= kFmLastShortMemoVersion ? kOldMemoEntrySize : kMemoEntrySize;
    // A count above 150 is read as 150: the block holds no more, and the
    // rest of the copy is sound by its CRC.
    const int32_t count = std::min<int32_t>(block[kFmCountAt], kMaxMemos);
    platform::CsLock guard(lock_);
    ClearMemos();
    for (int32_t i = 0; i < count; ++i) {
        InsertLocked(FmGetMemoEntry(block.data() + kFmEntriesAt + size * static_cast<size_t>(i), size), false);
    }
    return 1;
}

int FavouriteMgr::LoadHomeOffice() {
    UserDataStore* store = Store();
    if (store == nullptr) return 0;
    std::vector<uint8_t> block(kHomeOfficeBlockSize);
    if (LoadBlock(*store, kHomeOfficeBlock, kFmPlaceVersions, block) < 0) return 0;
    SetHome(FmGetPlace(block.data() + kFmHomeAt, kFmMaxUnits, true));
    SetOffice(FmGetPlace(block.data() + kFmOfficeAt, kFmMaxUnits, true));
    return 1;
}

int FavouriteMgr::LoadOldMemos() { return LoadOldForm(true, true); }

int FavouriteMgr::LoadOldForm(bool takeMemos, bool takePlaces) {
    UserDataStore* store = Store();
    if (store == nullptr) return 0;
    // Only read: the current home/office block replaces it at the next
    // save, so neither copy is repaired.
    std::vector<uint8_t> record(UserDataStore::kRecordSize);
    const uint8_t* block = nullptr;
    for (int r = kHomeOfficeBlock.evenRecord; r <= kHomeOfficeBlock.evenRecord + 1 && block == nullptr; ++r) {
        if (store->Read(r, 1, record.data()) != 1) continue;
        const std::span<const uint8_t> copy(record.data() + kHomeOfficeBlock.offset, kHomeOfficeBlockSize);
        if (CheckBlockFrame(copy, kPositionMemoBlock.tag, kFmOldFormVersions) < 0) continue;
        // More memos than fit before the home entry: not a block of ours.
        if (copy[kFmCountAt] <= kMaxOldMemos) block = copy.data();
    }
    if (block == nullptr) return 0;
    if (takeMemos) {
        platform::CsLock guard(lock_);
        ClearMemos();
        for (size_t i = 0; i < block[kFmCountAt]; ++i) {
            const uint8_t* e = block + kFmEntriesAt + kFmOldMemoStride * i;
            PosMemo m;
            m.kind = e[0];
            m.position = GetStoredPosition(e + kFmLonAt);
            // Names of 30 or more units were not names in this form.
            if (FmGetName(e + kFmNameLengthAt, &m.name) >= kFmMaxUnits) continue;
            InsertLocked(m, false);
        }
    }
    if (takePlaces) {
        // Here too a name of 30 units leaves the entry empty.
        SetHome(FmGetPlace(block + kFmOldHomeAt, kFmMaxUnits - 1, false));
        SetOffice(FmGetPlace(block + kFmOldOfficeAt, kFmMaxUnits - 1, false));
    }
    return 1;
}

int FavouriteMgr::Save() {
    UserDataStore* store = Store();
    if (store == nullptr) return 0;
    // Both blocks in one write of records 0 and 1; the rest of record 0
    // (the settings block) goes back as it was read.
    const bool stored = store->UpdatePair(kHomeOfficeBlock.evenRecord, [this](std::span<uint8_t> record) {
        BuildHomeOfficeBlock(record.subspan(kHomeOfficeBlock.offset).first<kHomeOfficeBlockSize>());
        BuildMemoBlock(record.subspan(kPositionMemoBlock.offset).first<kMemoBlockSize>());
        return true;
    });
    return stored ? 1 : 0;
}

// ---- Painting ------------------------------------------------------------------

void FavouriteMgr::Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int) {
    MapPainter* painter = frame.painter();
    if (painter == nullptr || frame.scale() > scaleLimit_) return;
    MapPoint low, high;
    QuadBounds(corners, low, high);
    // The box test comes before the projection: most memos lie elsewhere.
    auto onScreen = [&](MapPoint p, PixelPoint& s) {
        return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && transform.MapToScreen(p, s) != 0;
    };
    auto iconRect = [](PixelPoint s, const MapIconStyle& icon) {
        return LabelRect{s.x - icon.anchorX, s.y - icon.anchorY, icon.width, icon.height};
    };

    platform::CsLock guard(lock_);
    const FavPlace* places[2] = {&home_, &office_};
    for (size_t k = 0; k < 2; ++k) {
        PixelPoint s;
        if (places[k]->valid == 0 || !onScreen(places[k]->position, s)) continue;
        const LabelRect r = iconRect(s, placeIconStyles_[k]);
        painter->SetIconStyle(&placeIconStyles_[k]);
        painter->DrawIcon({r.x, r.y});
        frame.AddLabelRect(r);
    }
    const size_t iconCount = memoIconStyles_.size();
    for (int32_t i = 0; i < memoCount_; ++i) {
        const PosMemo& m = memos_[static_cast<size_t>(i)];
        PixelPoint s;
        if (m.kind >= iconCount || !onScreen(m.position, s)) continue;
        const MapIconStyle& icon = memoIconStyles_[m.kind];
        const LabelRect r = iconRect(s, icon);
        painter->SetIconStyle(&icon);
        painter->SetTextStyle(&labelStyle_);
        // The name centred under the icon, its box's top kNameGap below it.
        const PixelPoint anchor{r.x + r.w / 2, r.y + r.h + kNameGap};
        const int32_t length = static_cast<int32_t>(m.name.Length());
        PixelPoint origin;
        int32_t box[8];
        painter->MeasureLabelText(anchor, m.name.units.data(), length, 0, origin, box);
        LabelRect name = QuadToRect(box);
        origin.y += anchor.y - name.y;
        name.y = anchor.y;
        painter->DrawIcon({r.x, r.y});
        painter->DrawLabelText(origin, m.name.units.data(), length, 0);
        frame.AddLabelRect(r);
        frame.AddLabelRect(name);
    }
    // The painter is shared with the frame's other steps: it keeps no
    // pointer of ours.
    painter->SetIconStyle(nullptr);
    painter->SetTextStyle(nullptr);
}

std::unique_ptr<MapOverlayPainter> MakeMapScreenFavourites(Surface* surface) {
    auto mgr = std::make_unique<FavouriteMgr>();
    pgFavouriteMgr = mgr.get();
    mgr->Init(surface, 40, 40, 0x0000, 0xFFFF);
    return mgr;
}

}  // namespace nav
