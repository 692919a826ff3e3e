// The guides of an OSM card besides the campsite guide: motorhome
// stopovers (feature type 3), the amenity guide of fuel stations (5),
// motor-trade contacts (6) and club sites (7). Each guide says which
// objects it takes, the category each one gets, the attribute words (or
// flag byte) of its detail block and the texts of its detail record; the
// feature model writes them like the campsite guide, one optional feature
// group per guide.
//
// Names: an object is named by its name (with its name:<lang>, alt_name
// and short_name), else brand, else operator; one with none of these stays
// out of every guide.
//
// Attribute bits: bit b is bit b % 32 of word b / 32. A bit is set when
// its tag has one of the bit's values ("*": any value but "no"). The bits
// are the ones the guide's filter pages offer, so a filter chosen on the
// screen asks for a tag of the extract; their numbers are stored in cards
// and never change meaning.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/osm_points.h"

namespace nav::cardbuilder {

inline constexpr int kStopoverGuideType = 3;
inline constexpr int kAmenityGuideType = 5;
inline constexpr int kContactGuideType = 6;
inline constexpr int kClubGuideType = 7;

// One kind of object a guide takes: `key` has one of `values` and, when
// `andKey` is given, `andKey` has one of `andValues`.
struct GuideKind {
    uint16_t code = 0;
    std::string_view key, values;
    std::string_view andKey, andValues;
    std::string_view meaning;
};

// One attribute bit (or, for the contacts, one bit of the flag byte).
struct GuideAttribute {
    uint8_t bit = 0;
    std::string_view key, values;
    std::string_view meaning;
};

// One detail text: its number on the guide's detail page and the tags it
// is made of (joined with a space; "k1|k2": the first one given).
struct GuideText {
    uint8_t number = 0;
    std::string_view tags;
    std::string_view meaning;
};

struct OsmGuide {
    int type = 0;
    std::string_view title;  // the table's title and the help's heading
    std::string_view prefix;  // section names: <prefix>tiles, <prefix>s, ...
    std::span<const GuideKind> kinds;  // codes ascending
    std::span<const GuideAttribute> attributes;
    std::span<const GuideText> texts;
};

// The four guides, in feature-type order.
std::span<const OsmGuide> OsmGuides();
const OsmGuide* OsmGuideOfType(int type);

// The category code of an object in the guide, 0 when it does not take it.
uint16_t GuideCategoryOfTags(const OsmGuide& guide, const TagList& tags);
// The item of a category in the guide's category index, -1 for another.
int GuideCategoryItem(const OsmGuide& guide, uint16_t code);
// The guide's category index: its kinds, one item each, the first also
// holding the unused item 0 (numbered as the points of interest are).
CategoryIndexSpec GuideCategoryIndexSpec(const OsmGuide& guide);

// The attribute bits of the tags as the record's fixed bytes: two
// little-endian words (types 3 and 5; the stopover's second word also
// holds the fee code in bits 14-15 and the capacity in bits 4-13), the
// flag byte (6) or one word (7).
std::vector<uint8_t> GuideFixedBytes(const OsmGuide& guide, const TagList& tags);

// The record's texts (UTF-8) in the order of their lengths in the record,
// each cut to what the detail page reads of it; `name` is the point's
// first name (the club site's summary begins with it).
std::vector<std::string> GuideDetailTexts(const OsmGuide& guide, const TagList& tags, const std::string& name);

// The name of a guide point without a name tag: brand, else operator.
std::string GuideFallbackName(const TagList& tags);

// Whether a tag's value v is one of `values` (comma-separated; "*": any
// value but "no"); an absent tag (empty v) never is.
bool GuideValueTakes(std::string_view values, const std::string& v);

// A detail text cut to `room` UTF-16 units and to `bytes` UTF-8 bytes (what
// its length field counts), never inside a character.
std::string CutGuideText(const std::string& utf8, size_t room, size_t bytes);

// Whether any guide takes the object (for the extract's point filter),
// and the keys that can make it so.
bool AnyGuideTakes(const TagList& tags);
std::vector<std::string_view> GuideKeys();

// The guides' part of mkcard --help, from the tables above.
std::string OsmGuidesHelp();

}  // namespace nav::cardbuilder
