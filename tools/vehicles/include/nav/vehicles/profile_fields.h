// The window-free half of the `vehicles` command: a FIELDS argument applied to the
// editor's working copy as the profile editor stores its keyboards' and
// lists' results, and a profile's line as --list prints it. The line's
// texts come from the loaded text table (vehicle_profile_text.h), so in the
// caravan edition the caller holds on-demand section 4 acquired.
//
// FIELDS: name=TEXT;len1=V;len2=V;len3=V;w1=W;w2=W;o1=I;o2=I;o3=I, any of
// them once in any order (TEXT without ';'); a trailing ';' is allowed.
//   V: 4.1m, 4m (metres), 12ft6in, 12ft, 12.5ft, 6in (feet and inches) or 0;
//   W: 7.5t, 12t (tonnes) or 0;
//   I: a row of the option's list, counted from 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/userdata/settings.h"

namespace nav::vehicles {

// What decides the profile pages' lists and names.
struct Edition {
    bool caravan = false;       // feature byte 435: two option-1 rows, no options 2 and 3
    bool northAmerica = false;  // region "na": option 2's longer list
};

// A whole non-negative number of at most nine digits, nothing around it.
bool ParseIndex(std::string_view text, int* out);

// A length or a weight as the unit keyboard hands it back.
bool ParseLength(std::string_view text, UnitEntry* e);
bool ParseWeight(std::string_view text, UnitEntry* e);

// A new profile as the editor starts it in new mode: zeroes and the
// default name after `profileCount` stored profiles.
VehicleProfile NewProfile(int32_t profileCount, const Edition& ed);

// Applies FIELDS to *p. False with the reason; *p may then hold part of it.
bool ApplyFields(std::string_view fieldArg, const Edition& ed, VehicleProfile* p, std::string* why);

// TEXT in double quotes, with '"', '\\', TAB and line feed escaped.
std::string Quoted(std::string_view text);

// Profile i's line without its line feed: TAB-parted key=value fields.
std::string ProfileLine(const VehicleProfile& p, int i, bool current, const Edition& ed);

}  // namespace nav::vehicles
