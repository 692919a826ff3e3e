// The settings block: packing, unpacking with the load checks, load with
// mirror repair, save and defaults.
//
//    0  20  "NORVELCFG CONFIGURE"    2048  counts A, B, C (1 each), D (2)
//   20   4  0x4B x 4                 2053  sets A..D, count / 8 + 1 bytes each
//   24   1  1                        3072  vehicle options
//   25   1  version 10               4096  media block
//   43  71  main record bytes        5120  traffic filters, 5154 tuner
//                                     6144  profiles (98 bytes each)
//                                     7126  start-up PIN, 7130 profile PIN
//                                     7134  second hazard code per profile
//                                     8190  CRC-16
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "nav/core/byte_reader.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace nav {

namespace {

// Offsets from the start of the block, shared by BuildBlock and UnpackBlock. There is little
// slack: the sets have 3072 - 2053 = 1019 bytes, and ten profiles of 98 bytes from 6146 end at
// 7126, just where the start-up PIN begins. Moving a section makes blocks already stored load from
// the wrong bytes.
constexpr size_t kSetsCounts = 2048;
constexpr size_t kSetsStart = 2053;
constexpr size_t kSetsEnd = 3072;
constexpr size_t kVehicleAt = 3072;
constexpr size_t kMediaAt = 4096;
constexpr size_t kFiltersAt = 5120;
constexpr size_t kFlagsAt = 5122;
constexpr size_t kTunerAt = 5154;
constexpr size_t kProfilesAt = 6144;
constexpr size_t kProfileSize = 98;
constexpr size_t kStartPinAt = 7126;
constexpr size_t kProfilePinAt = 7130;
constexpr size_t kHazardBAt = 7134;
// The keypad enters four digits.
constexpr uint32_t kLargestPin = 9999;

// A PIN word beyond what the keypad enters is damage; kept, it would lock
// the user out for good, so it loads as no PIN.
int32_t LoadedPin(uint32_t word) {
    // The comparison is unsigned: 9999 is kept, 10000 becomes kNoPin, and a word stored from a
    // negative number counts as a huge one and becomes kNoPin too.
    return word <= kLargestPin ? static_cast<int32_t>(word) : Settings::kNoPin;
}

// Main record byte -> block offset. Bytes 18 and 22 (the "chosen" marks),
// 51 and 79 are not stored; 45..48 are stored out of order.
struct BytePlace {
    uint8_t main;
    uint16_t block;
};
// The runs below fill block bytes 43 to 113 without a gap: 5 + 3 + 22 + 6 + 27 + 8 = 71 entries,
// the size of the array. Packing and unpacking both walk this table, so a changed entry stays
// consistent for new blocks but sends bytes of earlier ones to the wrong place.
constexpr std::array<BytePlace, 71> kBytePlaces = [] {
    std::array<BytePlace, 71> t{};
    size_t n = 0;
    for (uint8_t b = 13; b <= 17; ++b) t[n++] = {b, static_cast<uint16_t>(b + 30)};
    for (uint8_t b = 19; b <= 21; ++b) t[n++] = {b, static_cast<uint16_t>(b + 29)};
    for (uint8_t b = 23; b <= 44; ++b) t[n++] = {b, static_cast<uint16_t>(b + 28)};
    t[n++] = {45, 74};
    t[n++] = {46, 73};
    t[n++] = {47, 76};
    t[n++] = {48, 75};
    t[n++] = {49, 77};
    t[n++] = {50, 78};
    for (uint8_t b = 52; b <= 78; ++b) t[n++] = {b, static_cast<uint16_t>(b + 27)};
    for (uint8_t b = 80; b <= 87; ++b) t[n++] = {b, static_cast<uint16_t>(b + 26)};
    return t;
}();

// Versions that Load accepts besides kBlockVersion; 2 is not among them. UnpackBlock skips the
// vehicle options below version 6 and the category sets below version 8.
constexpr uint8_t kOlderVersions[] = {1, 3, 4, 5, 6, 7, 8, 9};

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Not the usual rounding up: 7 entries take 1 byte, but 8 take 2 and 16 take 3, while an empty set
// takes none. The size is part of the stored layout, as each set starts where the one before it
// ends.
size_t SetBytes(uint32_t count) {
    return count == 0 ? 0 : count / 8 + 1;
}

// The four old codes are replaced before the range check, which would otherwise clear 64, 65 and
// 66 as being over 23. Running it again on its own result changes nothing (64 gives 20, and 20
// stays 20), so it can be applied at every load whatever the version. With the edition flag every
// code ends as 0.
uint8_t TranslateHazard(uint8_t code, bool edition) {
    switch (code) {
        case 10: code = 21; break;
        case 64: code = 20; break;
        case 65: code = 23; break;
        case 66: code = 22; break;
        default: break;
    }
    if (edition && code > 0) code = 0;
    if (code > 23) code = 0;
    return code;
}

}  // namespace

// Takes no lock itself; SetDefaults holds lock_ around it. The media block, profiles, PINs and set
// counts are not touched, so they outlive a reset. The timer minutes are one 16-bit value, low
// byte first.
void Settings::FillDefaults() {
    main_.fill(0);
    main_[kDisplayMode] = extendedDisplayModes_ ? 2 : 0;
    main_[kDayBrightness] = DefaultDayBrightness();
    main_[kNightBrightness] = DefaultNightBrightness();
    main_[kVolume] = DefaultVolume();
    main_[kMapLayout] = 1;
    main_[kDistanceUnit] = 1;
    main_[kStartScale] = 8;
    main_[kColourScheme] = 0;
    main_[kTimerOn] = 0;
    main_[kTimerChoice] = 2;
    main_[kTimerMinutes] = 240;
    main_[kTimerMinutes + 1] = 0;
    main_[kMapViewMode] = 0;
    main_[kVehicleIcon] = 0;
    for (BitSet& s : sets_) s.SetAll();
    filters_.fill(0);
    tunerManual_ = 0;
    tunerFrequency_ = 0;
    vehicle_ = VehicleOptions{};
    vehicle_.byte1 = 50;
}

// The lock is released before Save, which takes it again only while packing, so lock_ is not held
// during the store's file work. On false the defaults are in force in memory but were not saved.
bool Settings::SetDefaults() {
    {
        platform::CsLock guard(lock_);
        FillDefaults();
    }
    return Save();
}

// Packs a consistent snapshot under lock_. The block is zeroed first because the set bits are only
// ever OR-ed in and the unused bytes between sections are never written.
void Settings::BuildBlock(std::span<uint8_t, kBlockSize> block) const {
    platform::CsLock guard(lock_);
    std::fill(block.begin(), block.end(), 0);
    uint8_t* b = block.data();
    for (const BytePlace& p : kBytePlaces) b[p.block] = main_[p.main];

    b[kSetsCounts] = static_cast<uint8_t>(counts_[0]);
    b[kSetsCounts + 1] = static_cast<uint8_t>(counts_[1]);
    b[kSetsCounts + 2] = static_cast<uint8_t>(counts_[2]);
    PutU16(b + kSetsCounts + 3, static_cast<uint16_t>(counts_[3]));
    size_t at = kSetsStart;
    for (size_t s = 0; s < sets_.size(); ++s) {
        const size_t n = SetBytes(counts_[s]);
        // With A, B and C at 255 entries (32 bytes each), 923 bytes remain for D, enough for 7383
        // entries. At 7384 it needs 924 and is left out; UnpackBlock then finds too few bytes for
        // the stored count and shows that set whole.
        if (at + n > kSetsEnd) break;  // counts too large for the section
        for (uint32_t i = 0; i < 8 * n; ++i) {
            if (sets_[s].Test(i)) b[at + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
        at += n;
    }

    b[kVehicleAt + 0] = vehicle_.byte0;
    b[kVehicleAt + 1] = vehicle_.byte1;
    b[kVehicleAt + 2] = vehicle_.byte2;
    // The options are packed without alignment gaps, so the 32-bit value lands on the odd-sized
    // offset 6 and has to be written byte by byte. The section is 11 + 16 + 40 = 67 bytes long,
    // the size UnpackBlock slices.
    PutU16(b + kVehicleAt + 3, vehicle_.value4);
    b[kVehicleAt + 5] = vehicle_.byte6;
    PutU32(b + kVehicleAt + 6, vehicle_.value8);
    b[kVehicleAt + 10] = vehicle_.byte12;
    std::copy(vehicle_.bytes13.begin(), vehicle_.bytes13.end(), b + kVehicleAt + 11);
    std::copy(vehicle_.bytes29.begin(), vehicle_.bytes29.end(), b + kVehicleAt + 27);
    // byte 69 of the record (block 3139) stays 0.

    b[kMediaAt] = media_.playOrder;
    b[kMediaAt + 1] = media_.repeatMode;
    const size_t units = std::min<size_t>(media_.pathLength, MediaBlock::kMaxPathUnits);
    b[kMediaAt + 2] = static_cast<uint8_t>(units);
    for (size_t i = 0; i < units; ++i) PutU16(b + kMediaAt + 3 + 2 * i, media_.path[i]);

    b[kFiltersAt] = kFilterCount;
    std::copy(filters_.begin(), filters_.end(), b + kFlagsAt);
    b[kTunerAt] = tunerManual_;
    PutU16(b + kTunerAt + 1, tunerFrequency_);

    b[kProfilesAt] = profileCount_;
    b[kProfilesAt + 1] = currentProfile_;
    for (int i = 0; i < profileCount_; ++i) {
        const VehicleProfile& p = profiles_[i];
        // Two count bytes come before the first record, so profile 1 starts at 6144 + 2 + 98 =
        // 6244. Its second hazard code lies outside the record, at 7135.
        uint8_t* o = b + kProfilesAt + 2 + i * kProfileSize;
        // UnpackBlock lists the same eight fields in the same order; the two lists must be changed
        // together.
        const int32_t words[8] = {p.height, p.heightInches, p.weight,       p.width,
                                  p.widthInches, p.length,  p.lengthInches, p.weight2};
        for (int w = 0; w < 8; ++w) PutU32(o + 4 * w, static_cast<uint32_t>(words[w]));
        o[32] = p.imperial[0];
        o[33] = p.imperial[1];
        o[34] = p.imperial[2];
        o[35] = p.vehicleClass;
        o[36] = p.hazardA;
        o[37] = static_cast<uint8_t>(p.name.Length());
        for (size_t u = 0; u < ShortName::kMaxUnits; ++u) PutU16(o + 38 + 2 * u, p.name.units[u]);
        b[kHazardBAt + i] = p.hazardB;
    }
    PutU32(b + kStartPinAt, static_cast<uint32_t>(startPin_));
    PutU32(b + kProfilePinAt, static_cast<uint32_t>(profilePin_));
    // Framing comes last, since the checksum has to match the finished contents.
    FrameBlock(block, kSettingsBlock.tag, kBlockVersion);
}

// Expects a block that LoadBlock has accepted, and counts_ already set, since the stored set
// counts are compared with it. Damaged or outdated values do not fail the load: each is replaced
// on its own by a default, so one bad byte does not cost the user the other settings.
void Settings::UnpackBlock(std::span<const uint8_t, kBlockSize> block, int version) {
    platform::CsLock guard(lock_);
    const ByteReader r(block.data(), block.size());

    main_.fill(0);
    for (const BytePlace& p : kBytePlaces) main_[p.main] = r.u8At(p.block);
    // Only the low seven bits are checked. 0x83 is mode 3 and is kept with its top bit, while 0x81
    // is mode 1 and the whole byte becomes 2.
    const uint8_t mode = main_[kDisplayMode] & 0x7F;
    if (mode < 2 || mode > 4) main_[kDisplayMode] = 2;
    if (main_[kDayBrightness] > 100) main_[kDayBrightness] = DefaultDayBrightness();
    if (main_[kNightBrightness] > 100) main_[kNightBrightness] = DefaultNightBrightness();
    if (main_[kVolume] > 100) main_[kVolume] = DefaultVolume();
    if (main_[kMapLayout] > 2) main_[kMapLayout] = 1;
    // Set whatever the block holds: the start scale is not carried over from the last run, and the
    // two marks have no stored byte to come from.
    main_[kStartScale] = 8;
    main_[kVoiceChosen] = 1;
    main_[kUnitChosen] = 1;
    if (main_[kColourScheme] > 8) main_[kColourScheme] = 0;
    if (main_[kTimerChoice] > 4) main_[kTimerChoice] = 2;
    // The two bytes are judged as one number, so both must be replaced together: 10 becomes 240,
    // 11 is kept.
    if (ByteReader(main_.data() + kTimerMinutes, 2).u16le() < 11) {
        main_[kTimerMinutes] = 240;
        main_[kTimerMinutes + 1] = 0;
    }
    if (main_[kMapViewMode] > 2) main_[kMapViewMode] = 0;

    // Category sets. A set whose stored count differs from ours is shown
    // whole, but its stored bytes are still stepped over, so the sets after
    // it are read from their own bytes.
    const uint32_t stored[4] = {r.u8At(kSetsCounts), r.u8At(kSetsCounts + 1), r.u8At(kSetsCounts + 2),
                                r.u16leAt(kSetsCounts + 3)};
    ByteReader sets = r.slice(kSetsStart, kSetsEnd - kSetsStart);
    bool lost = version < 8;
    for (size_t s = 0; s < sets_.size(); ++s) {
        const size_t n = SetBytes(stored[s]);
        if (lost || !sets.has(n)) {
            lost = true;  // the layout cannot be followed past this set
            sets_[s].SetAll();
            continue;
        }
        const PackedArray bits = sets.packed(8 * n, 1);
        // Say A was stored with 20 entries and we have 24: A is shown whole, its 3 bytes are
        // passed, and B is read from 2056. A stored count of 0 also shows the set whole.
        if (stored[s] == counts_[s] && stored[s] != 0) {
            sets_[s].ClearAll();
            for (uint32_t i = 0; i < 8 * n; ++i) {
                if (bits[i]) sets_[s].Set(i);
            }
        } else {
            sets_[s].SetAll();
        }
    }

    vehicle_ = VehicleOptions{};
    if (version >= 6) {
        ByteReader v = r.slice(kVehicleAt, 67);
        vehicle_.byte0 = v.u8();
        const uint8_t byte1 = v.u8();
        vehicle_.byte1 = byte1 > 100 ? 50 : byte1;
        vehicle_.byte2 = v.u8();
        vehicle_.value4 = v.u16le();
        vehicle_.byte6 = v.u8();
        vehicle_.value8 = v.u32le();
        const uint8_t byte12 = v.u8();
        vehicle_.byte12 = byte12 > 16 ? 0 : byte12;
        v.bytes(vehicle_.bytes13.data(), vehicle_.bytes13.size());
        v.bytes(vehicle_.bytes29.data(), vehicle_.bytes29.size());
    } else {
        vehicle_.byte1 = 50;
    }

    media_ = MediaBlock{};
    media_.playOrder = r.u8At(kMediaAt);
    media_.repeatMode = r.u8At(kMediaAt + 1);
    const size_t units = std::min<size_t>(r.u8At(kMediaAt + 2), MediaBlock::kMaxPathUnits);
    media_.pathLength = static_cast<uint8_t>(units);
    const LeArray<uint16_t> path(r.slice(kMediaAt + 3, 2 * units).take(2 * units));
    for (size_t i = 0; i < units; ++i) media_.path[i] = static_cast<char16_t>(path[i]);

    filters_.fill(0);
    // Flags stored for another number of filters cannot be matched to ours, so they all stay 0.
    if (r.u8At(kFiltersAt) == kFilterCount) r.slice(kFlagsAt, kFilterCount).bytes(filters_.data(), kFilterCount);
    tunerManual_ = r.u8At(kTunerAt);
    tunerFrequency_ = r.u16leAt(kTunerAt + 1);

    // A count above the limit is taken as damage and drops all profiles; cutting it to the limit
    // would load records that may be garbage.
    profileCount_ = r.u8At(kProfilesAt) > kMaxProfiles ? 0 : r.u8At(kProfilesAt);
    currentProfile_ = r.u8At(kProfilesAt + 1) > kMaxProfiles ? 0 : r.u8At(kProfilesAt + 1);
    profiles_.fill(VehicleProfile{});
    ByteReader table = r.slice(kProfilesAt + 2, kMaxProfiles * kProfileSize);
    const RecordArray records = table.records(profileCount_, kProfileSize);
    for (int i = 0; i < profileCount_; ++i) {
        ByteReader o = records[static_cast<size_t>(i)];
        VehicleProfile& p = profiles_[i];
        int32_t* words[8] = {&p.height, &p.heightInches, &p.weight,       &p.width,
                             &p.widthInches, &p.length,  &p.lengthInches, &p.weight2};
        for (int32_t* w : words) *w = o.i32le();
        // Braced initialisers are evaluated left to right, so these reads take record bytes 32, 33
        // and 34 in that order.
        p.imperial = {o.u8(), o.u8(), o.u8()};
        const uint8_t vehicleClass = o.u8();
        p.vehicleClass = (editionFlag_ && vehicleClass > 1) ? 0 : vehicleClass;
        p.hazardA = TranslateHazard(o.u8(), editionFlag_ != 0);
        const uint8_t nameLength = o.u8();
        std::array<char16_t, ShortName::kMaxUnits> name{};
        for (char16_t& unit : name) unit = static_cast<char16_t>(o.u16le());
        // Bit 7 of the length byte is not part of the length: 0x85 means 5 units.
        SetShortName(&p.name, name.data(), nameLength & 0x7F, 0);
        const uint8_t hazardB = r.u8At(kHazardBAt + static_cast<size_t>(i));
        p.hazardB = (editionFlag_ && hazardB > 0) ? 0 : hazardB;
    }
    startPin_ = LoadedPin(r.u32leAt(kStartPinAt));
    profilePin_ = LoadedPin(r.u32leAt(kProfilePinAt));
}

// On false no setting has been changed, as unpacking starts only once a valid block was found.
bool Settings::Load() {
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    const BlockVersions versions{kBlockVersion, kOlderVersions};
    const int version = LoadBlock(*store_, kSettingsBlock, versions, block);
    if (version < 0) return false;
    UnpackBlock(std::span<const uint8_t, kBlockSize>(block.data(), kBlockSize), version);
    return true;
}

// Packs into a buffer of its own, so settings may change again while the store works. Only saves
// the store accepted are counted.
bool Settings::Save() {
    if (store_ == nullptr) return false;
    std::vector<uint8_t> block(kBlockSize);
    BuildBlock(std::span<uint8_t, kBlockSize>(block.data(), kBlockSize));
    if (!store_->SaveBlock(kSettingsBlock.evenRecord, kSettingsBlock.offset, block)) return false;
    savesWritten_.fetch_add(1);
    return true;
}

}  // namespace nav
