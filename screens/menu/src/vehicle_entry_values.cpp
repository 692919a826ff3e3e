#include <cmath>
#include <cstdio>
#include <limits>

#include "nav/screens/menu/vehicle_profile_text.h"

namespace nav {

namespace {

// Option lists: option 2 outside region "na" offers four rows, option 3
// twelve; the rows beyond the first store the region and hazard codes.
constexpr int32_t kVeRegionRowsNa = 11;
constexpr int32_t kVeRegionRowsOther = 4;
constexpr int32_t kVeOption1RowsTruck = 4;
constexpr int32_t kVeOption1RowsCaravan = 2;
constexpr int32_t kVeOption3Rows = 12;
constexpr int32_t kVeNaLastRow = 10;
constexpr int32_t kVeNaLastCode = 21;
constexpr int32_t kVeRegionCodes[kVeRegionRowsOther] = {0, 20, 23, 22};
constexpr int32_t kVeOption3FirstCode = 24;
constexpr int32_t kVeOption3LastCode = 34;

// A fraction below this shows as the whole number.
constexpr double kVeWholeBelow = 0.09;

// The whole part of a value as the int the texts and fields hold; values
// beyond its range stop at its ends instead of overflowing.
int32_t VeWhole(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Hundredths of a keyboard value, rounded to the nearest: a typed 4.1 is
// 409.999... in binary and would come back as 4 after a reload if cut.
int32_t VeHundredths(double v) { return VeWhole(std::round(v * 100.0)); }

bool VeShowsFraction(double v) { return v - VeWhole(v) >= kVeWholeBelow; }

std::string VeFormat(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

std::string VeFormat(const char* format, int32_t n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

std::string VeFormat(const char* format, int32_t a, int32_t b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// A stored value in hundredths as the editor shows it: the whole number
// when the fraction is small, else one decimal.
std::string VeStoredNumber(int32_t hundredths) {
    const double v = hundredths * 0.01;
    return VeShowsFraction(v) ? VeFormat("%0.1f", v) : VeFormat("%d", VeWhole(v));
}

}  // namespace

int32_t GetRegionDefaultIndex(bool northAmerica) { return northAmerica ? kVeRegionRowsNa : kVeRegionRowsOther; }

int32_t OptionListCount(int32_t listType, bool caravan, bool northAmerica) {
    switch (listType) {
        case kOptionList1: return caravan ? kVeOption1RowsCaravan : kVeOption1RowsTruck;
        case kOptionList2: return GetRegionDefaultIndex(northAmerica);
        case kOptionList3: return kVeOption3Rows;
        default: return 0;
    }
}

int32_t OptionEntryCode(int32_t listType, int32_t entry, bool northAmerica) {
    switch (listType) {
        case kOptionList2:
            if (northAmerica) return entry == kVeNaLastRow ? kVeNaLastCode : entry;
            return entry >= 0 && entry < kVeRegionRowsOther ? kVeRegionCodes[entry] : entry;
        case kOptionList3:
            return entry >= 1 && entry <= kVeOption3LastCode - kVeOption3FirstCode + 1
                       ? entry + kVeOption3FirstCode - 1
                       : entry;
        default: return entry;
    }
}

int32_t OptionCodeToEntry(int32_t listType, int32_t code, bool northAmerica) {
    switch (listType) {
        case kOptionList2:
            if (northAmerica) return code == kVeNaLastCode ? kVeNaLastRow : code;
            for (int32_t row = 1; row < kVeRegionRowsOther; ++row) {
                if (kVeRegionCodes[row] == code) return row;
            }
            return code;
        case kOptionList3:
            return code >= kVeOption3FirstCode && code <= kVeOption3LastCode ? code - kVeOption3FirstCode + 1 : code;
        default: return code;
    }
}

std::string OptionEntryText(int32_t listType, int32_t entry, bool caravan, bool northAmerica) {
    if (entry < 0 || entry >= OptionListCount(listType, caravan, northAmerica)) return {};
    if (listType == kOptionList1) return Option1Text(entry, caravan);
    // A row shows the text of the code it stores.
    return OptionCodeText(OptionEntryCode(listType, entry, northAmerica));
}

std::string DefaultProfileName(int32_t profileCount, bool caravan) {
    return VeFormat(caravan ? "CARAVAN %d" : "TRUCK %d", profileCount + 1);
}

std::string LengthEntryText(const UnitEntry& e) {
    const bool fraction = e.decimal && VeShowsFraction(e.value);
    switch (e.unitKind) {
        case 0: return fraction ? VeFormat("%0.1fm", e.value) : VeFormat("%dm", VeWhole(e.value));
        case 1:
            if (fraction) return VeFormat("%0.1fft", e.value);
            if (e.inches < 1) return VeFormat("%dft", VeWhole(e.value));
            if (e.value > 0) return VeFormat("%dft %d\"", VeWhole(e.value), e.inches);
            return VeFormat("%d\"", e.inches);
        case 2: return "0";
        default: return {};
    }
}

void StoreLengthEntry(VehicleProfile& p, int32_t k, const UnitEntry& e) {
    int32_t& length = ProfileLength(p, k);
    int32_t& inches = ProfileLengthInches(p, k);
    uint8_t& unit = p.imperial[static_cast<size_t>(k < 0 ? 0 : k > 2 ? 2 : k)];
    if (e.unitKind == 2) {
        length = 0;
        inches = 0;
        unit = 0;
        return;
    }
    length = VeHundredths(e.value);
    // Inches belong to a length in feet; a metric result keeps none, or
    // the stored length would read as metres and inches.
    inches = e.unitKind == 1 ? e.inches : 0;
    unit = static_cast<uint8_t>(e.unitKind == 1 ? 1 : 0);
}

std::string WeightEntryText(const UnitEntry& e) {
    switch (e.unitKind) {
        case 0:
            return e.decimal && VeShowsFraction(e.value) ? VeFormat("%0.1f t", e.value)
                                                         : VeFormat("%d t", VeWhole(e.value));
        case 2: return "0";
        default: return {};
    }
}

int32_t WeightEntryValue(const UnitEntry& e) { return e.unitKind == 2 ? 0 : VeHundredths(e.value); }

std::string EditLengthText(const VehicleProfile& p, int32_t k) {
    const int32_t stored = ProfileLength(p, k);
    const int32_t inches = ProfileLengthInches(p, k);
    if (stored == 0) return inches != 0 ? VeFormat("%d\"", inches) : "0";
    std::string text = VeStoredNumber(stored);
    const uint8_t unit = p.imperial[static_cast<size_t>(k < 0 ? 0 : k > 2 ? 2 : k)];
    // The first length's unit follows the number directly, the others
    // after a blank.
    const char* gap = k == 0 ? "" : " ";
    if (unit == 0) text += std::string(gap) + "m";
    if (unit == 1) text += std::string(gap) + "ft";
    if (inches != 0) text += VeFormat(" %d\"", inches);
    return text;
}

std::string EditWeightText(int32_t weight) {
    if (weight == 0) return "0";
    return VeStoredNumber(weight) + " t";
}

std::string EditOptionText(const VehicleProfile& p, int32_t k, bool caravan) {
    const int32_t value = ProfileOption(p, k);
    if (value < 0) return {};
    if (k == 0) return Option1Text(value, caravan);
    if (caravan) return {};
    return OptionCodeText(value);
}

}  // namespace nav
