// Settings: construction, setters, vehicle profiles and the metric profile.
#include "nav/userdata/settings.h"

#include <algorithm>

#include <atomic>
#include <mutex>
#include <string>

namespace nav {

// Holds the user's settings in memory: single-byte options in main_ at fixed offsets, and filters,
// tuner, vehicle options, media state, PINs and vehicle profiles in members of their own. Setters
// change them under lock_, and values spanning several bytes or fields are changed within one lock
// so that locked readers see them whole. The profile functions save at once, after releasing the
// lock, while the plain setters only change memory. The default volume and the map region are
// shared by the whole process and kept in atomics outside the lock.
Settings* pgSettings = nullptr;

Settings::Settings(UserDataStore* store, uint8_t countA, uint8_t countB, uint8_t countC,
                   uint16_t countD, uint8_t editionFlag, uint8_t extendedDisplayModes,
                   int32_t backlightSteps, uint8_t fullBrightness)
    : store_(store),
      editionFlag_(editionFlag),
      extendedDisplayModes_(extendedDisplayModes),
      backlightSteps_(backlightSteps),
      fullBrightness_(fullBrightness),
      counts_{countA, countB, countC, countD} {
    for (size_t i = 0; i < sets_.size(); ++i) {
        // A count of 12 allows 0 to 11. With a count of 0 the upper bound would be -1, so that set
        // keeps its initial range.
        if (counts_[i] > 0) sets_[i].SetRange(0, counts_[i] - 1);
    }
}

// The offset is not checked, so it must be one of the main record's own constants.
void Settings::Store(size_t byte, uint8_t value) {
    platform::CsLock guard(lock_);
    main_[byte] = value;
}

uint16_t Settings::TimerMinutes() const {
    platform::CsLock guard(lock_);
    // Low byte first, matching SetTimerMinutes; one lock covers both bytes, so a change in
    // progress is never seen half done.
    return static_cast<uint16_t>(main_[kTimerMinutes] | (main_[kTimerMinutes + 1] << 8));
}

// Full brightness wins over the step count; otherwise 10 steps give 80 and other counts give 75.
uint8_t Settings::DefaultDayBrightness() const {
    if (fullBrightness_) return 100;
    return backlightSteps_ == 10 ? 80 : 75;
}

// Unlike the day default, this one does not depend on the full-brightness option.
uint8_t Settings::DefaultNightBrightness() const {
    return backlightSteps_ == 10 ? 20 : 25;
}

// ---- Main record setters ----------------------------------------------------

void Settings::SetDisplayMode(uint8_t mode, bool isDay) {
    // The top bit stands for night: mode 1 is stored as 0x01 by day and 0x81 by night. Modes must
    // stay below 0x80 or they would run into that bit.
    Store(kDisplayMode, static_cast<uint8_t>(mode + (isDay ? 0 : 0x80)));
}
void Settings::SetDayBrightness(uint8_t level) { Store(kDayBrightness, level); }
void Settings::SetNightBrightness(uint8_t level) { Store(kNightBrightness, level); }
void Settings::SetVolume(uint8_t level) { Store(kVolume, level); }
void Settings::SetLanguage(uint8_t index) { Store(kLanguage, index); }
void Settings::SetVoice(uint8_t index) {
    // Both bytes are written under one lock rather than by two Store calls, so the mark and the
    // index it vouches for change together. SetDistanceUnit does the same.
    platform::CsLock guard(lock_);
    main_[kVoiceChosen] = 1;
    main_[kVoice] = index;
}
void Settings::SetMapLayout(uint8_t view) { Store(kMapLayout, view); }
void Settings::SetStatusBoxMode(uint8_t clock) { StoreInverted(kStatusBox, clock); }
void Settings::SetDistanceUnit(uint8_t unit) {
    platform::CsLock guard(lock_);
    main_[kUnitChosen] = 1;
    main_[kDistanceUnit] = unit;
}
void Settings::SetTimeDisplayMode(uint8_t remaining) { StoreInverted(kTimeBox, remaining); }
void Settings::SetAutoZoom(uint8_t on) { StoreInverted(kAutoZoom, on); }
void Settings::SetCameraWarningOn(uint8_t on) { StoreInverted(kCameraWarning, on); }
void Settings::SetCameraSoundSwitch(uint8_t on) { StoreInverted(kCameraSoundSwitch, on); }
void Settings::SetTouchBeepOn(uint8_t on) { StoreInverted(kTouchBeep, on); }
void Settings::SetGuidePromptsOn(uint8_t on) { StoreInverted(kGuidePrompts, on); }
void Settings::SetColourScheme(uint8_t scheme) { Store(kColourScheme, scheme); }
void Settings::SetCameraSound(uint8_t soft) { Store(kCameraSound, soft); }
void Settings::SetCameraOptionA(uint8_t on) { StoreInverted(kCameraOptionA, on); }
void Settings::SetCameraOptionB(uint8_t on) { StoreInverted(kCameraOptionB, on); }
void Settings::SetCameraOptionC(uint8_t on) { StoreInverted(kCameraOptionC, on); }
void Settings::SetKeyboardLayout(uint8_t value) { StoreInverted(kKeyboard, value); }
void Settings::SetClock24h(uint8_t on) { StoreInverted(kClock12h, on); }
void Settings::SetAmPm(uint8_t shown) { StoreInverted(kHideAmPm, shown); }
void Settings::SetCameraFilter(uint8_t value) { StoreInverted(kCameraFilter, value); }
void Settings::SetStartLockOn(uint8_t on) { Store(kStartLock, on); }
void Settings::SetProfileLockOn(uint8_t on) { Store(kProfileLock, on); }
void Settings::SetMusicLockOn(uint8_t value) { StoreInverted(kMusicLock, value); }
void Settings::SetMapLayerOption(uint8_t value) { StoreInverted(kMapLayerOption, value); }
void Settings::SetTimerOn(uint8_t on) { Store(kTimerOn, on); }
void Settings::SetTimerChoice(uint8_t choice) { Store(kTimerChoice, choice); }
void Settings::SetTimerMinutes(uint16_t minutes) {
    // A full day, 1440, is still accepted; larger values are ignored and the old time stays. 1440
    // is 0x05A0, stored as A0 then 05.
    if (minutes > 1440) return;
    platform::CsLock guard(lock_);
    main_[kTimerMinutes] = static_cast<uint8_t>(minutes & 0xFF);
    main_[kTimerMinutes + 1] = static_cast<uint8_t>(minutes >> 8);
}
void Settings::SetMapViewMode(uint8_t mode) {
    // Modes 0 to 2 are accepted; anything else leaves the stored mode as it was.
    if (mode > 2) return;
    Store(kMapViewMode, mode);
}
void Settings::SetTruckWeightClass(uint8_t value) { Store(kTruckWeightClass, value); }
void Settings::SetRouteOptionB(uint8_t value) { Store(kRouteOptionB, value); }
void Settings::SetVehicleIcon(uint8_t icon) { Store(kVehicleIcon, icon); }
void Settings::SetGeneralOptionA(uint8_t value) { StoreInverted(kGeneralOptionA, value); }
void Settings::SetGeneralOptionB(uint8_t value) { StoreInverted(kGeneralOptionB, value); }

// ---- Filters, tuner, vehicle options, media ---------------------------------

void Settings::SetCategoryFlag(int index, uint8_t value) {
    if (index < 0 || index >= kFilterCount) return;
    platform::CsLock guard(lock_);
    // Stored inverted, so an all-zero table means every category was set to 1. CategoryFlag
    // returns this stored form: after setting 1 it gives 0.
    filters_[index] = static_cast<uint8_t>(1 - value);
}

uint8_t Settings::CategoryFlag(int index) const {
    // The 0 for a bad index looks the same as a stored 0, so callers must keep the index in range
    // themselves.
    if (index < 0 || index >= kFilterCount) return 0;
    platform::CsLock guard(lock_);
    return filters_[index];
}

void Settings::SetTuner(uint8_t manual, uint16_t frequency) {
    platform::CsLock guard(lock_);
    tunerManual_ = manual;
    tunerFrequency_ = frequency;
}

// Returns a copy, so the caller can work on it without the lock; changes take effect only through
// SetVehicleOptions.
VehicleOptions Settings::GetVehicleOptions() const {
    platform::CsLock guard(lock_);
    return vehicle_;
}

void Settings::SetVehicleOptions(const VehicleOptions& options) {
    platform::CsLock guard(lock_);
    vehicle_ = options;
}

// The destination needs room for kMaxPathUnits units, and no terminator is added, so the returned
// length is needed to use the text. A null destination just asks for the length.
int Settings::GetMediaPath(char16_t* destination) const {
    platform::CsLock guard(lock_);
    const int n = std::min<int>(media_.pathLength, MediaBlock::kMaxPathUnits);
    if (n > 0 && destination != nullptr) std::copy_n(media_.path.begin(), n, destination);
    return n;
}

void Settings::SetMediaPath(const char16_t* units, int count) {
    // An empty or null path leaves the old one in place; this call cannot clear it.
    if (count <= 0 || units == nullptr) return;
    // The block holds 128 units; a longer path would run into the next
    // section of the block.
    const int n = std::min<int>(count, MediaBlock::kMaxPathUnits);
    platform::CsLock guard(lock_);
    // Clearing first keeps the tail of a longer earlier path from remaining behind a shorter one.
    media_.path.fill(0);
    std::copy_n(units, n, media_.path.begin());
    media_.pathLength = static_cast<uint8_t>(n);
}

void Settings::SetMediaModes(uint8_t playOrder, uint8_t repeatMode) {
    platform::CsLock guard(lock_);
    media_.playOrder = playOrder;
    media_.repeatMode = repeatMode;
}

MediaBlock Settings::GetMediaBlock() const {
    platform::CsLock guard(lock_);
    return media_;
}

// ---- Vehicle profiles -------------------------------------------------------

const VehicleProfile* Settings::GetProfile(int index) const {
    if (index < 0 || index >= profileCount_) return nullptr;
    return &profiles_[index];
}

// The inner scope ends the lock before Save runs. False means either that the list is full or that
// saving failed; in the second case the profile is still in memory. The new profile does not
// become the current one.
bool Settings::AddProfile(const VehicleProfile& profile) {
    {
        platform::CsLock guard(lock_);
        if (profileCount_ >= kMaxProfiles) return false;
        profiles_[profileCount_] = profile;
        ++profileCount_;
    }
    return Save();
}

bool Settings::DeleteProfile(int index) {
    {
        platform::CsLock guard(lock_);
        if (index < 0 || index >= profileCount_) return false;
        // The ranges overlap, which std::move allows here because the destination starts before
        // the source.
        std::move(profiles_.begin() + index + 1, profiles_.begin() + profileCount_,
                  profiles_.begin() + index);
        --profileCount_;
        // The last slot still holds what was moved down from it, so it is reset to an empty
        // profile.
        profiles_[profileCount_] = VehicleProfile{};
        // The current profile keeps naming the same vehicle: a deletion in
        // front of it moves its index down with it. Only when the current
        // one itself goes does another take its place.
        if (index < currentProfile_) {
            // With four profiles and number 2 current, deleting 0 makes the current index 1, still
            // the same vehicle. Deleting 2 itself leaves the index at 2, which now names the
            // former number 3.
            --currentProfile_;
        } else if (profileCount_ > 0 && currentProfile_ >= profileCount_) {
            // Reached when the current profile was the last in the list; the one before it takes
            // over. With no profiles left the index stays, and GetCurrentProfileMetric finds it
            // out of range.
            currentProfile_ = static_cast<uint8_t>(profileCount_ - 1);
        }
    }
    return Save();
}

bool Settings::SetCurrentProfile(int index) {
    {
        platform::CsLock guard(lock_);
        if (index < 0 || index >= profileCount_) return false;
        // Choosing the profile that is already current succeeds without a write.
        if (index == currentProfile_) return true;
        currentProfile_ = static_cast<uint8_t>(index);
    }
    return Save();
}

bool Settings::ReplaceProfile(int index, const VehicleProfile& profile) {
    {
        platform::CsLock guard(lock_);
        if (index < 0 || index >= profileCount_) return false;
        VehicleProfile& p = profiles_[index];
        p = profile;
        // Must follow the whole-profile copy, which would otherwise overwrite the name set here.
        SetShortName(&p.name, profile.name.units.data(), static_cast<uint32_t>(profile.name.Length()),
                     0);
    }
    return Save();
}

namespace {

// Truncated toward zero as the route search expects, after a nudge that
// keeps exact results (12 ft 6 in = 381 cm) from falling one unit short
// through binary fractions. Inches count 100/12 hundredths of a foot
// exactly, so 12 ft 6 in is 1250 hundredths, not 1249.
uint32_t Truncate(double v) {
    // Negative values are caught first because converting them to an unsigned type is undefined.
    return v <= 0 ? 0u : static_cast<uint32_t>(v + 1e-6);
}

// Imperial lengths arrive as hundredths of a foot plus inches, metric ones as centimetres. The
// result is centimetres, or hundredths of a foot on a North American map. 12 ft 6 in is 1200 and
// 6: elsewhere 365.76 + 15.24 = 381, in North America 1200 + 50 = 1250. A metric 400 there becomes
// 1312.336 and is cut to 1312.
uint32_t MetricDimension(int32_t value, int32_t inches, uint8_t imperial, bool northAmerica) {
    if (!northAmerica) {
        if (imperial != 0) return Truncate(value * 0.3048 + inches * 2.54);
        return static_cast<uint32_t>(value);
    }
    if (imperial == 1) return Truncate(inches * (100.0 / 12.0) + value);
    return Truncate(value * 3.28084);
}

// These are not members and so not covered by any object's lock_; being atomic, they can be set
// and read from different threads.
std::atomic<uint8_t> gSettingsDefaultVolume{50};
std::atomic<bool> gNorthAmericanMap{false};

bool IsNorthAmerica() { return gNorthAmericanMap.load(); }

}  // namespace

bool Settings::GetCurrentProfileMetric(MetricVehicleProfile* out) const {
    platform::CsLock guard(lock_);
    // Also covers an empty list, where index 0 is not below a count of 0. On failure *out is left
    // untouched.
    if (currentProfile_ >= profileCount_) return false;
    const VehicleProfile& p = profiles_[currentProfile_];
    // Read once, so height, width and length share one unit even if the map region changes during
    // the call.
    const bool na = IsNorthAmerica();
    *out = MetricVehicleProfile{};
    out->limits[0] = MetricDimension(p.height, p.heightInches, p.imperial[0], na);
    // The weights are passed on without conversion, whatever the region or the imperial marks.
    out->limits[1] = static_cast<uint32_t>(p.weight);
    out->limits[2] = static_cast<uint32_t>(p.weight2);
    out->limits[3] = MetricDimension(p.width, p.widthInches, p.imperial[1], na);
    out->limits[4] = MetricDimension(p.length, p.lengthInches, p.imperial[2], na);
    // The edition flag shifts the class codes up by 16, so class 3 becomes 19.
    out->classCode = static_cast<uint8_t>(p.vehicleClass + (editionFlag_ ? 16 : 0));
    out->hazardCodeA = p.hazardA;
    out->hazardCodeB = p.hazardB;
    return true;
}

// ---- PINs ---------------------------------------------------------------------

bool Settings::SetStartPin(int32_t pin) {
    // Accepts 0 to 9999, or kNoPin to remove the PIN; a rejected value leaves the old one. The
    // change is not saved here. SetProfilePin follows the same rules.
    if (pin != kNoPin && (pin < 0 || pin > 9999)) return false;
    platform::CsLock guard(lock_);
    startPin_ = pin;
    return true;
}

bool Settings::SetProfilePin(int32_t pin) {
    if (pin != kNoPin && (pin < 0 || pin > 9999)) return false;
    platform::CsLock guard(lock_);
    profilePin_ = pin;
    return true;
}

// Follows the current map region, so a count kept from before a map change may no longer apply.
int GetVehicleClassCount() {
    return IsNorthAmerica() ? 4 : 11;
}

void SetDefaultVolume(uint8_t volume) { gSettingsDefaultVolume.store(volume); }
uint8_t DefaultVolume() { return gSettingsDefaultVolume.load(); }
// Only the exact lower-case text "na" selects North America; this switches both the dimension
// units and the number of vehicle classes.
void SetSettingsMapRegion(std::string_view region) { gNorthAmericanMap.store(region == "na"); }

}  // namespace nav
