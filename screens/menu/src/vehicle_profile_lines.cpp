#include <cstdio>
#include <string>

#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/text/text_table.h"

namespace nav {

namespace {

// Labels of the three lengths in the lines (main section).
constexpr int32_t kPlLengthLabels[3] = {210, 213, 215};

std::string PlText(const char* text) { return text != nullptr ? text : ""; }

// snprintf into a string; the pieces are short, but labels come from the
// text archive, so the length is whatever they need.
template <typename... Args>
std::string PlFormat(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The stored values are unsigned on the card: a huge value shows as the
// large number it is, not as a negative one.
double PlHundredths(int32_t stored) { return static_cast<uint32_t>(stored) * 0.01; }

// Whether v shows as a whole number: fractions below 0.09 are dropped.
bool PlWhole(double v) { return v - static_cast<double>(static_cast<int64_t>(v)) < 0.09; }

std::string PlLengthPiece(const VehicleProfile& p, int32_t k) {
    const std::string label = PlText(GetText(kPlLengthLabels[k]));
    const char* slash = k == 0 ? "" : "/ ";
    const double v = PlHundredths(ProfileLength(p, k));
    const int32_t inches = ProfileLengthInches(p, k);
    if (v == 0) {
        if (inches != 0) return PlFormat("%s%s:%d\"", slash, label.c_str(), inches);
        return PlFormat("%s%s:0", slash, label.c_str());
    }
    std::string piece = PlWhole(v) ? PlFormat("%s%s:%lld", slash, label.c_str(), static_cast<long long>(v))
                                   : PlFormat("%s%s:%0.1f", slash, label.c_str(), v);
    const uint8_t unit = p.imperial[static_cast<size_t>(k)];
    if (unit == 0) piece += "m";
    if (unit == 1) piece += "ft";
    if (inches != 0) piece += PlFormat("%d\"", inches);
    return piece;
}

// "0", "7t" or "7.5t" of a weight in hundredths of a tonne.
std::string PlWeight(int32_t stored) {
    const double v = PlHundredths(stored);
    if (v == 0) return "0";
    return PlWhole(v) ? PlFormat("%lldt", static_cast<long long>(v)) : PlFormat("%0.1ft", v);
}

}  // namespace

std::string ProfileLengthLine(const VehicleProfile& p) {
    return PlLengthPiece(p, 0) + PlLengthPiece(p, 1) + PlLengthPiece(p, 2);
}

std::string ProfileWeightLine(const VehicleProfile& p, WeightLineForm form) {
    std::string line = form == WeightLineForm::kList ? "/ " : "";
    line += PlWeight(p.weight);
    line += "(" + PlWeight(p.weight2) + ")";
    return line;
}

std::string ProfileOptionsLine(const VehicleProfile& p, bool caravan) {
    std::string line;
    const int32_t option1 = ProfileOption(p, 0);
    if (option1 >= 0) line = Option1Text(option1, caravan) + " ";
    if (caravan) return line;
    const int32_t option2 = ProfileOption(p, 1);
    if (option2 >= 0 && OptionCodeToIndex(option2) + 4 >= 0) {
        line += (option1 >= 0 ? "/ " : "") + OptionCodeText(option2) + " ";
    }
    return line;
}

std::string ProfileOption3Line(const VehicleProfile& p, bool caravan) {
    // Unlike option 2, code 0 means "none" here and shows nothing.
    const int32_t option3 = ProfileOption(p, 2);
    if (caravan || option3 <= 0) return {};
    return OptionCodeText(option3) + " ";
}

std::string ProfileListRowText(const VehicleProfile& p) {
    return ProfileLengthLine(p) + ProfileWeightLine(p, WeightLineForm::kList);
}

}  // namespace nav
