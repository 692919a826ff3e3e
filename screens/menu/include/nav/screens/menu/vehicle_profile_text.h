// How the vehicle-profile pages show and take a profile's values, without
// a window: the profile lines that the list, the summary and the chooser
// share, the editor's value texts and the fields it stores from a keyboard
// result, and the option lists' rows and stored codes. The `vehicles` tool
// prints what these give, so the pages and the tool cannot drift apart.
//
// Lengths are kept in hundredths of their unit (metres, or feet with whole
// inches beside them), weights in hundredths of a tonne. The three lengths
// and two weights are addressed by k in the editor's order: length k = 0, 1,
// 2 is the profile's height, width and length; weight k = 0, 1 its weight
// and weight2.
//
// Texts come from the loaded text table: lengths' labels and captions from
// the main section, option names from the vehicle-profile section (GetTextE,
// a list position p shows text p + 4) and, in the caravan edition, the
// option-1 names from on-demand section 4 (153 + option), which the caller
// holds acquired.
#pragma once

#include <cstdint>
#include <string>

#include "nav/userdata/settings.h"

namespace nav {

// The caravan edition of the profile pages: feature byte 435.
bool IsCaravanEditionPages();
// The map's region is "na" (gMapRegion).
bool IsNorthAmericanRegion();

// ---- Option lists --------------------------------------------------------------------

// List types of OptionListPage: 0 option 1, 1 option 2, 2 option 3.
constexpr int32_t kOptionList1 = 0;
constexpr int32_t kOptionList2 = 1;
constexpr int32_t kOptionList3 = 2;

// Stored option code -> list position (20 -> 11, 21 -> 10, 22 -> 13,
// 23 -> 12, 24..34 -> 14..24, every other code itself).
int32_t OptionCodeToIndex(int32_t code);
// Entries of option 2's list: 11 in region "na", 4 elsewhere.
int32_t GetRegionDefaultIndex(bool northAmerica);
// Rows of a list, the text of row `entry` and the code a row stores.
int32_t OptionListCount(int32_t listType, bool caravan, bool northAmerica);
std::string OptionEntryText(int32_t listType, int32_t entry, bool caravan, bool northAmerica);
int32_t OptionEntryCode(int32_t listType, int32_t entry, bool northAmerica);
// The row a list opens on for a stored value (option 1: the value itself).
int32_t OptionCodeToEntry(int32_t listType, int32_t code, bool northAmerica);
// The text of an option code's list position (GetTextE(position + 4));
// empty when the position is out of range.
std::string OptionCodeText(int32_t code);
// Option 1's name: on-demand section 4's 153 + option in the caravan
// edition, else GetTextE(option).
std::string Option1Text(int32_t option, bool caravan);

// ---- Profile fields by the editor's index -----------------------------------------------

int32_t& ProfileLength(VehicleProfile& p, int32_t k);
int32_t ProfileLength(const VehicleProfile& p, int32_t k);
int32_t& ProfileLengthInches(VehicleProfile& p, int32_t k);
int32_t ProfileLengthInches(const VehicleProfile& p, int32_t k);
int32_t& ProfileWeight(VehicleProfile& p, int32_t k);
int32_t ProfileWeight(const VehicleProfile& p, int32_t k);
// Options 1 to 3 as the signed bytes they are stored as (-1: none).
int32_t ProfileOption(const VehicleProfile& p, int32_t k);
void SetProfileOption(VehicleProfile& p, int32_t k, int32_t value);
std::string ProfileNameUtf8(const VehicleProfile& p);

// ---- Profile lines (list, summary, chooser) ----------------------------------------------

// The weights after the length line of a list row ("/ 7.5t(0)"), or on a
// line of their own in the summary and the chooser ("7.5t(0)").
enum class WeightLineForm { kSummary, kList };

std::string ProfileLengthLine(const VehicleProfile& p);
std::string ProfileWeightLine(const VehicleProfile& p, WeightLineForm form);
std::string ProfileOptionsLine(const VehicleProfile& p, bool caravan);
// Empty in the caravan edition and for option 3 code 0.
std::string ProfileOption3Line(const VehicleProfile& p, bool caravan);
// Text 1 of a list row: the length line and the weights in list form.
std::string ProfileListRowText(const VehicleProfile& p);

// ---- The editor ------------------------------------------------------------------------

// What the unit keyboard hands back when it closes.
struct UnitEntry {
    double value = 0;
    int32_t unitKind = 2;  // 0 metres or tonnes, 1 feet and inches, 2 zero
    bool decimal = false;
    int32_t inches = 0;
};

// The name of a new profile: "TRUCK %d" or "CARAVAN %d" of count + 1.
std::string DefaultProfileName(int32_t profileCount, bool caravan);

// The value button's text for a length keyboard result, and the fields it
// stores into length k (value in hundredths rounded to the nearest, inches,
// unit; kind 2 stores 0 with unit 0).
std::string LengthEntryText(const UnitEntry& e);
void StoreLengthEntry(VehicleProfile& p, int32_t k, const UnitEntry& e);
// The same for a weight result; kinds other than 0 and 2 show no text.
std::string WeightEntryText(const UnitEntry& e);
int32_t WeightEntryValue(const UnitEntry& e);

// The value texts of edit mode for a stored profile.
std::string EditLengthText(const VehicleProfile& p, int32_t k);
std::string EditWeightText(int32_t weight);
// Option k's text on its button; empty when none is shown (options 2 and 3
// in the caravan edition, negative values).
std::string EditOptionText(const VehicleProfile& p, int32_t k, bool caravan);

}  // namespace nav
