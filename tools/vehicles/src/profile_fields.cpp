/*
 * Applies a FIELDS text to a vehicle profile and formats a profile as one line of output.
 * ApplyFields splits the text at ';' and '=', has ParseLength, ParseWeight or ParseIndex read the
 * value, and stores the result through the settings helpers, field by field as it goes. The
 * parsers fill a UnitEntry as the unit keyboard would, so the conversion to stored values is left
 * to StoreLengthEntry and WeightEntryValue. ProfileLine goes the other way and relies on Quoted to
 * keep every text inside its own field.
 */
#include "nav/vehicles/profile_fields.h"

#include <algorithm>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/text/text.h"

namespace nav::vehicles {

namespace {

// The digits of a keyboard number: digits with at most one decimal point
// and a digit on each side of it. The value as the keyboard reads it (all
// digits as one number, then a tenth for each digit after the point), so
// that it rounds as the editor's does.
bool ParseNumber(std::string_view text, double* value, bool* decimal) {
    // The limit of 12 characters counts the decimal point too. The outputs are written only on
    // success.
    if (text.empty() || text.size() > 12) return false;
    double v = 0;
    bool dec = false;
    int before = 0, after = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            v = 10 * v + (c - '0');
            ++(dec ? after : before);
        } else if (c == '.' && !dec) {
            dec = true;
        } else {
            return false;
        }
    }
    if (before == 0 || (dec && after == 0)) return false;
    // "12.5" has been read as 125 with one digit after the point, so one step gives 12.5. Dividing
    // by a power of ten instead could round differently from the editor.
    for (int i = 0; i < after; ++i) v *= 0.1;
    *value = v;
    *decimal = dec;
    return true;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Nine digits at most, so the largest value, 999999999, fits an int and the sum cannot overflow. A
// sign or a space is refused, so callers need to check only the upper bound.
bool ParseIndex(std::string_view text, int* out) {
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// *e is reset first, so a "0" returns the cleared entry. After a failure *e may be half filled and
// is not to be stored.
bool ParseLength(std::string_view text, UnitEntry* e) {
    *e = UnitEntry{};
    if (text == "0") return true;  // kind 2: cleared
    if (EndsWith(text, "ft") && text.find("in") == std::string_view::npos) {
        e->unitKind = 1;
        return ParseNumber(text.substr(0, text.size() - 2), &e->value, &e->decimal);
    }
    if (EndsWith(text, "in")) {
        e->unitKind = 1;
        // "12ft6in" leaves "12ft6" here: 6 is read as the inches and 12 as the feet. "6in" has no
        // "ft", so the whole body is the inches and the feet stay at their reset value.
        const std::string_view body = text.substr(0, text.size() - 2);
        const size_t ft = body.find("ft");
        double inches = 0;
        bool inchDecimal = false;
        // Inches have to be whole: "12ft6.5in" is refused, as is "12ftin", whose inch part is
        // empty.
        if (!ParseNumber(ft == std::string_view::npos ? body : body.substr(ft + 2), &inches, &inchDecimal) ||
            inchDecimal) {
            return false;
        }
        e->inches = static_cast<int32_t>(inches);
        // Feet with a decimal point take no inches on the keyboard.
        if (ft != std::string_view::npos) return ParseNumber(body.substr(0, ft), &e->value, &e->decimal) && !e->decimal;
        return true;
    }
    if (EndsWith(text, "m")) {
        e->unitKind = 0;
        return ParseNumber(text.substr(0, text.size() - 1), &e->value, &e->decimal);
    }
    return false;
}

bool ParseWeight(std::string_view text, UnitEntry* e) {
    *e = UnitEntry{};
    if (text == "0") return true;
    if (!EndsWith(text, "t")) return false;
    e->unitKind = 0;
    return ParseNumber(text.substr(0, text.size() - 1), &e->value, &e->decimal);
}

// The default name depends on profileCount, so pass the count from before the new profile is
// added.
VehicleProfile NewProfile(int32_t profileCount, const Edition& ed) {
    VehicleProfile p{};
    const std::u16string name = Utf8ToUtf16String(DefaultProfileName(profileCount, ed.caravan));
    SetShortName(&p.name, name.data(), static_cast<uint32_t>(name.size()), 0);
    return p;
}

// Fields are stored as they are read, so an error in a later one leaves the earlier ones changed:
// pass a working copy and drop it on false. An empty FIELDS text is valid and changes nothing.
bool ApplyFields(std::string_view fieldArg, const Edition& ed, VehicleProfile* p, std::string* why) {
    std::vector<std::string> seen;
    size_t start = 0;
    while (start <= fieldArg.size() && !fieldArg.empty()) {
        // Without another ';' find returns npos and min turns that into the text's end. start then
        // lies one past the size, which ends the loop.
        const size_t end = std::min(fieldArg.find(';', start), fieldArg.size());
        const std::string_view item = fieldArg.substr(start, end - start);
        start = end + 1;
        if (item.empty()) {
            // "w1=0;" ends here with an empty last item and is accepted. ";w1=0" and "w1=0;;" have
            // an empty item before the end and are refused.
            if (end == fieldArg.size()) break;
            *why = "an empty field";
            return false;
        }
        // Only the first '=' parts key and value, so a name may contain '=' itself.
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            *why = "no '=' in " + std::string(item);
            return false;
        }
        const std::string key(item.substr(0, eq));
        const std::string_view value = item.substr(eq + 1);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            *why = key + " given twice";
            return false;
        }
        seen.push_back(key);
        if (key == "name") {
            const std::u16string name = Utf8ToUtf16String(value);
            // Malformed bytes do not survive the way to UTF-16 and back unchanged, so comparing
            // the round trip with the input finds them.
            if (Utf16ToUtf8String(name) != value) {
                *why = "the name is no UTF-8 text";
                return false;
            }
            // The name keyboard's text, cut where the record ends but
            // never inside a character.
            const std::u16string_view kept = CutUtf16(name, ShortName::kMaxUnits);
            SetShortName(&p->name, kept.data(), static_cast<uint32_t>(kept.size()), 0);
        } else if (key == "len1" || key == "len2" || key == "len3") {
            UnitEntry e;
            if (!ParseLength(value, &e)) {
                *why = key + "=" + std::string(value) + " is no length";
                return false;
            }
            // The key's digit gives the index from 0: '1' in "len1" becomes 0, '3' in "len3"
            // becomes 2.
            StoreLengthEntry(*p, key[3] - '1', e);
        } else if (key == "w1" || key == "w2") {
            UnitEntry e;
            if (!ParseWeight(value, &e)) {
                *why = key + "=" + std::string(value) + " is no weight";
                return false;
            }
            ProfileWeight(*p, key[1] - '1') = WeightEntryValue(e);
        } else if (key == "o1" || key == "o2" || key == "o3") {
            const int32_t k = key[1] - '1';
            int row = 0;
            if (!ParseIndex(value, &row)) {
                *why = key + "=" + std::string(value) + " is no list row";
                return false;
            }
            // The caravan edition's editor has no buttons for options 2
            // and 3: nothing to pick them from.
            const int32_t rows = ed.caravan && k > 0 ? 0 : OptionListCount(k, ed.caravan, ed.northAmerica);
            // Must come before OptionEntryCode, so that only rows of the list are looked up. In
            // the caravan edition rows is 0 for o2 and o3, so even row 0 is refused.
            if (row >= rows) {
                *why = key + "=" + std::string(value) + " is beyond the list's " + std::to_string(rows) + " rows";
                return false;
            }
            // The profile holds the option's code, not the row, so the o1..o3 that ProfileLine
            // prints need not equal the number given in FIELDS.
            SetProfileOption(*p, k, OptionEntryCode(k, row, ed.northAmerica));
        } else {
            *why = "unknown field " + key;
            return false;
        }
    }
    return true;
}

// Works byte by byte on UTF-8: the four escaped characters are ASCII and cannot occur inside a
// longer sequence. With TAB and line feed escaped, a reader can split the output at raw TABs and
// line ends.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// The texts are built from the loaded text table, so the language must be set before this is
// called.
std::string ProfileLine(const VehicleProfile& p, int i, bool current, const Edition& ed) {
    std::string line = "profile=" + std::to_string(i);
    auto field = [&](const std::string& key, const std::string& value) { line += "\t" + key + "=" + value; };
    field("current", current ? "1" : "0");
    field("name", Quoted(ProfileNameUtf8(p)));
    for (int32_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k + 1);
        // The stored fields are unsigned on the card.
        field("d" + n, std::to_string(static_cast<uint32_t>(ProfileLength(p, k))));
        field("d" + n + "_in", std::to_string(static_cast<uint32_t>(ProfileLengthInches(p, k))));
        field("u" + n, std::to_string(p.imperial[static_cast<size_t>(k)]));
    }
    field("w1", std::to_string(static_cast<uint32_t>(p.weight)));
    field("w2", std::to_string(static_cast<uint32_t>(p.weight2)));
    // No unsigned cast here, unlike the lengths and weights: -1 means no option and has to print
    // as -1.
    for (int32_t k = 0; k < 3; ++k) field("o" + std::to_string(k + 1), std::to_string(ProfileOption(p, k)));
    field("lengths", Quoted(ProfileLengthLine(p)));
    field("weights", Quoted(ProfileWeightLine(p, WeightLineForm::kSummary)));
    field("options", Quoted(ProfileOptionsLine(p, ed.caravan)));
    field("option3", Quoted(ProfileOption3Line(p, ed.caravan)));
    field("row", Quoted(ProfileListRowText(p)));
    return line;
}

}  // namespace nav::vehicles
