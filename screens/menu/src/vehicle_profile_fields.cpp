/*
 * Maps the fields of a vehicle profile to numbered slots and to display texts. The option codes
 * pass through OptionCodeToIndex before the text lookup, while the accessors let callers walk
 * heights, widths, lengths and weights by an index k. Text lookups that give null become empty
 * strings.
 */
#include <cstring>

#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav {

namespace {

constexpr int32_t kVpOptionTextBase = 4;
constexpr int32_t kVpCaravanOption1Text = 153;

std::string VpText(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

bool IsCaravanEditionPages() { return gAppRecord.features.editionQumar != 0; }

bool IsNorthAmericanRegion() { return std::strncmp(gMapRegion.data(), "na", gMapRegion.size()) == 0; }

// Codes 20 to 23 swap in pairs and 24 to 34 move down by 10, so code 22 gives 13 and code 24 gives
// 14. Other codes, negative ones included, come back unchanged.
int32_t OptionCodeToIndex(int32_t code) {
    switch (code) {
        case 20: return 11;
        case 21: return 10;
        case 22: return 13;
        case 23: return 12;
        default: break;
    }
    if (code >= 24 && code <= 34) return code - 10;
    return code;
}

std::string OptionCodeText(int32_t code) {
    const int32_t position = OptionCodeToIndex(code);
    // Code 22 becomes 13 and reads text 17; a code below -4 would give a negative text number and
    // yields an empty string.
    if (position + kVpOptionTextBase < 0) return {};
    return VpText(GetTextE(position + kVpOptionTextBase));
}

std::string Option1Text(int32_t option, bool caravan) {
    if (option < 0) return {};
    return VpText(caravan ? GetDemandText4(kVpCaravanOption1Text + option) : GetTextE(option));
}

int32_t& ProfileLength(VehicleProfile& p, int32_t k) {
    return k == 0 ? p.height : k == 1 ? p.width : p.length;
}
int32_t ProfileLength(const VehicleProfile& p, int32_t k) {
    return k == 0 ? p.height : k == 1 ? p.width : p.length;
}
int32_t& ProfileLengthInches(VehicleProfile& p, int32_t k) {
    return k == 0 ? p.heightInches : k == 1 ? p.widthInches : p.lengthInches;
}
int32_t ProfileLengthInches(const VehicleProfile& p, int32_t k) {
    return k == 0 ? p.heightInches : k == 1 ? p.widthInches : p.lengthInches;
}
int32_t& ProfileWeight(VehicleProfile& p, int32_t k) { return k == 0 ? p.weight : p.weight2; }
int32_t ProfileWeight(const VehicleProfile& p, int32_t k) { return k == 0 ? p.weight : p.weight2; }

int32_t ProfileOption(const VehicleProfile& p, int32_t k) {
    const uint8_t raw = k == 0 ? p.vehicleClass : k == 1 ? p.hazardA : p.hazardB;
    // The byte is read as signed, so a stored 255 comes back as -1, which the callers treat as no
    // option.
    return static_cast<int8_t>(raw);
}

void SetProfileOption(VehicleProfile& p, int32_t k, int32_t value) {
    // Values from -128 to 127 survive the round trip through ProfileOption; -1 is stored as 255.
    const auto raw = static_cast<uint8_t>(static_cast<int8_t>(value));
    (k == 0 ? p.vehicleClass : k == 1 ? p.hazardA : p.hazardB) = raw;
}

std::string ProfileNameUtf8(const VehicleProfile& p) { return Utf16ToUtf8String(p.name.View()); }

}  // namespace nav
