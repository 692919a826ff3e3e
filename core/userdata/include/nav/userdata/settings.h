// The settings store: the 88-byte main option record, the point-of-interest
// category sets, traffic filters, vehicle options and profiles, the media
// player's last file and the PINs, kept as the 8192-byte settings block at
// 0x2000 of user-data records 0 and 1.
//
// Many on/off options are stored inverted (1 minus the argument) so that a
// zeroed record means "on"; readers compare the stored byte.
//
// Threads: the user-interface thread changes settings; the media player's
// monitor thread changes the media block and saves. Every setter and Save
// take the store's own lock, so a save sees whole values. Other threads
// read single main bytes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "nav/core/bit_set.h"
#include "nav/platform/sync.h"

namespace nav {

class UserDataStore;

// The current vehicle profile in the route search's units, in the layout
// of restriction formats 1 and 4 (format 2 fields kept beside them for
// the route request).
struct MetricVehicleProfile {
    uint8_t format = 0;                 // the map's restriction format; filled by the caller
    std::array<uint32_t, 5> limits{};   // kinds 0..4: 0, 3, 4 lengths (cm or 1/100 ft), 1, 2 weights
    uint8_t classCode = 0;              // 0..3, +16 with the edition flag; 255 none
    uint8_t hazardCodeA = 0;
    uint8_t hazardCodeB = 0;
    // Restriction format 2.
    uint8_t classByte = 0;
    uint8_t vehicleCategory = 0;
    std::array<uint8_t, 5> classValues{};
    std::array<uint32_t, 24> signLimits{};
};

struct VehicleProfile {
    // The three dimensions in the order of the map's limits of kinds 0,
    // 3 and 4 and of the editor's buttons: height, width, length.
    int32_t height = 0;        // 0: cm, or 1/100 ft when imperial[0]
    int32_t heightInches = 0;  // 4
    int32_t weight = 0;        // 8, shown in tonnes
    int32_t width = 0;         // 12
    int32_t widthInches = 0;   // 16
    int32_t length = 0;        // 20
    int32_t lengthInches = 0;  // 24
    int32_t weight2 = 0;       // 28
    std::array<uint8_t, 3> imperial{};  // 32..34
    uint8_t vehicleClass = 0;  // 35, 0..3
    uint8_t hazardA = 0;       // 36, 0..23
    uint8_t hazardB = 0;       // 37
    ShortName name;            // 38
};

// Vehicle options whose meanings lie with their users; kept, checked and
// saved only.
struct VehicleOptions {
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;   // 0..100, 50 by default
    uint8_t byte2 = 0;
    uint16_t value4 = 0;
    uint8_t byte6 = 0;
    uint32_t value8 = 0;
    uint8_t byte12 = 0;  // 0..16
    std::array<uint8_t, 16> bytes13{};
    std::array<uint8_t, 40> bytes29{};  // 29..68; 69 is always 0
};

struct MediaBlock {
    static constexpr size_t kMaxPathUnits = 128;
    uint8_t playOrder = 0;   // 1 shuffle
    uint8_t repeatMode = 0;  // 0 all, 1 one, 2 to the end
    uint8_t pathLength = 0;  // UTF-16 units
    std::array<char16_t, kMaxPathUnits> path{};
};

class Settings final {
public:
    static constexpr size_t kMainSize = 88;
    static constexpr size_t kBlockSize = 8192;
    static constexpr int kMaxProfiles = 10;
    static constexpr int kFilterCount = 8;
    static constexpr int32_t kNoPin = -1;

    // Main record bytes read by other subsystems.
    enum MainByte : uint8_t {
        kDisplayMode = 13, kDayBrightness = 14, kNightBrightness = 15, kVolume = 16,
        kLanguage = 17, kVoiceChosen = 18, kVoice = 19, kMapLayout = 20, kStatusBox = 21,
        kUnitChosen = 22, kDistanceUnit = 23, kTimeBox = 24, kStartScale = 25, kAutoZoom = 26,
        kCameraWarning = 27, kCameraSoundSwitch = 28, kTouchBeep = 29, kGuidePrompts = 30,
        kColourScheme = 31, kCameraSound = 34, kCameraOptionA = 35, kCameraOptionB = 36,
        kCameraOptionC = 37, kKeyboard = 38, kClock12h = 39, kHideAmPm = 40, kCameraFilter = 46,
        kStartLock = 47, kProfileLock = 48, kMusicLock = 49, kMapLayerOption = 76,
        kTimerOn = 77, kTimerChoice = 78, kTimerMinutes = 80, kMapViewMode = 82,
        kTruckWeightClass = 83, kRouteOptionB = 84, kVehicleIcon = 85, kGeneralOptionA = 86,
        kGeneralOptionB = 87,
    };

    // counts A..D as the program uses them: 88, 98, 6, 5241.
    Settings(UserDataStore* store, uint8_t countA, uint8_t countB, uint8_t countC,
             uint16_t countD, uint8_t editionFlag, uint8_t extendedDisplayModes,
             int32_t backlightSteps, uint8_t fullBrightness);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool Load();
    bool SetDefaults();
    bool Save();
    // Save calls that wrote the block, since construction.
    uint32_t SavesWritten() const { return savesWritten_.load(); }

    // The 8192-byte block of the current values (framed, CRC set).
    void BuildBlock(std::span<uint8_t, kBlockSize> block) const;
    // Unpacks a block that passed the frame check, with the load checks.
    void UnpackBlock(std::span<const uint8_t, kBlockSize> block, int version);

    uint8_t Main(size_t byte) const { return byte < kMainSize ? main_[byte] : 0; }
    uint16_t TimerMinutes() const;
    // Whether the display mode byte holds a mode (2..4, bit 7 set at night)
    // rather than the older on/off value.
    bool DisplayModeValid() const { return extendedDisplayModes_ != 0; }

    // ---- Main record setters (no saving) ----
    void SetDisplayMode(uint8_t mode, bool isDay);
    void SetDayBrightness(uint8_t level);
    void SetNightBrightness(uint8_t level);
    void SetVolume(uint8_t level);
    void SetLanguage(uint8_t index);
    void SetVoice(uint8_t index);
    void SetMapLayout(uint8_t view);
    void SetStatusBoxMode(uint8_t clock);
    void SetDistanceUnit(uint8_t unit);
    void SetTimeDisplayMode(uint8_t remaining);
    void SetAutoZoom(uint8_t on);
    void SetCameraWarningOn(uint8_t on);
    void SetCameraSoundSwitch(uint8_t on);
    void SetTouchBeepOn(uint8_t on);
    void SetGuidePromptsOn(uint8_t on);
    void SetColourScheme(uint8_t scheme);
    void SetCameraSound(uint8_t soft);
    void SetCameraOptionA(uint8_t on);
    void SetCameraOptionB(uint8_t on);
    void SetCameraOptionC(uint8_t on);
    void SetKeyboardLayout(uint8_t value);
    void SetClock24h(uint8_t on);
    void SetAmPm(uint8_t shown);
    void SetCameraFilter(uint8_t value);
    void SetStartLockOn(uint8_t on);
    void SetProfileLockOn(uint8_t on);
    void SetMusicLockOn(uint8_t value);
    void SetMapLayerOption(uint8_t value);
    void SetTimerOn(uint8_t on);
    void SetTimerChoice(uint8_t choice);
    void SetTimerMinutes(uint16_t minutes);  // above 1440 ignored
    void SetMapViewMode(uint8_t mode);       // above 2 ignored
    void SetTruckWeightClass(uint8_t value);
    void SetRouteOptionB(uint8_t value);
    void SetVehicleIcon(uint8_t icon);
    void SetGeneralOptionA(uint8_t value);
    void SetGeneralOptionB(uint8_t value);

    // ---- Category sets and traffic filters ----
    BitSet& SetA() { return sets_[0]; }
    BitSet& SetB() { return sets_[1]; }
    BitSet& SetC() { return sets_[2]; }
    BitSet& SetD() { return sets_[3]; }
    const BitSet& Set(int i) const { return sets_[i]; }
    // For index below the flag count, stores 1 - value (1 hides).
    void SetCategoryFlag(int index, uint8_t value);
    uint8_t CategoryFlag(int index) const;
    void SetTuner(uint8_t manual, uint16_t frequency);
    uint8_t TunerManual() const { return tunerManual_; }
    uint16_t TunerFrequency() const { return tunerFrequency_; }

    VehicleOptions GetVehicleOptions() const;
    void SetVehicleOptions(const VehicleOptions& options);

    // ---- Media block ----
    // Copies the path's units (destination holds 128) and answers their
    // count; 0 copies nothing.
    int GetMediaPath(char16_t* destination) const;
    // count 0 does nothing; counts above 128 are cut to 128.
    void SetMediaPath(const char16_t* units, int count);
    void SetMediaModes(uint8_t playOrder, uint8_t repeatMode);
    MediaBlock GetMediaBlock() const;

    // ---- Vehicle profiles ----
    uint8_t VehicleKinds() const { return editionFlag_ ? 2 : 4; }
    int ProfileCount() const { return profileCount_; }
    int CurrentProfile() const { return currentProfile_; }
    const VehicleProfile* GetProfile(int index) const;
    bool AddProfile(const VehicleProfile& profile);
    bool DeleteProfile(int index);
    bool SetCurrentProfile(int index);
    bool ReplaceProfile(int index, const VehicleProfile& profile);
    bool GetCurrentProfileMetric(MetricVehicleProfile* out) const;

    // ---- PINs ----
    // Stored as the block keeps them; no call hands the digits back, and
    // nothing logs them.
    bool HasStartPin() const { return startPin_ != kNoPin; }
    bool HasProfilePin() const { return profilePin_ != kNoPin; }
    bool CheckStartPin(int32_t pin) const { return startPin_ != kNoPin && pin == startPin_; }
    bool CheckProfilePin(int32_t pin) const { return profilePin_ != kNoPin && pin == profilePin_; }
    // -1 removes the PIN; other values outside 0..9999 are refused.
    bool SetStartPin(int32_t pin);
    bool SetProfilePin(int32_t pin);

    uint8_t DefaultDayBrightness() const;
    uint8_t DefaultNightBrightness() const;

private:
    void FillDefaults();
    void Store(size_t byte, uint8_t value);
    void StoreInverted(size_t byte, uint8_t value) { Store(byte, static_cast<uint8_t>(1 - value)); }

    UserDataStore* store_;
    mutable platform::CriticalSection lock_;
    std::array<uint8_t, kMainSize> main_{};
    uint8_t editionFlag_;
    uint8_t extendedDisplayModes_;
    int32_t backlightSteps_;
    uint8_t fullBrightness_;
    std::array<uint32_t, 4> counts_{};
    std::array<BitSet, 4> sets_;
    std::array<uint8_t, kFilterCount> filters_{};
    uint8_t tunerManual_ = 0;
    uint16_t tunerFrequency_ = 0;
    VehicleOptions vehicle_{};
    MediaBlock media_{};
    uint8_t profileCount_ = 0;
    uint8_t currentProfile_ = 0;
    std::array<VehicleProfile, kMaxProfiles> profiles_{};
    int32_t startPin_ = kNoPin;
    int32_t profilePin_ = kNoPin;
    std::atomic<uint32_t> savesWritten_{0};
};

// Entries of the vehicle page's class list: 4 when the map region is "na",
// 11 otherwise.
int GetVehicleClassCount();

// What the settings take from the platform profile and the opened map,
// filled by the application: the volume of new settings (50 unless the
// profile says) and the map's region code ("na" keeps vehicle dimensions
// in feet and offers the North American vehicle classes).
void SetDefaultVolume(uint8_t volume);
uint8_t DefaultVolume();
void SetSettingsMapRegion(std::string_view region);

extern Settings* pgSettings;

}  // namespace nav
