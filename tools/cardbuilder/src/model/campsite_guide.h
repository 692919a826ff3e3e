// The campsite guide of an OSM card (feature type 2): which objects it
// holds, the category each one gets, its three attribute words and the
// texts of its detail record.
//
// Objects: tourism=camp_site (category 105, "Campsite") and
// tourism=caravan_site (106, "Caravan site"), the codes and names of the
// point categories, so that the category texts of the card name them. A
// point is named by its name (with its name:<lang>, alt_name and
// short_name as the points of interest have them), else brand, else
// operator; one with none of these stays out of the guide (every guide
// list shows names), though it stays a point of interest.
//
// Attribute words: bit b is bit (b % 32) of word b / 32; a bit is set when
// the object's tag has one of the bit's values, clear for any other value
// or none. Bit numbers are stored in cards and asked for by filters, so
// they never change meaning: a new attribute takes a free bit, a dropped
// one leaves its bit unused.
//
// Detail record (the 15 texts of a type-2 record, each cut to what the
// reader shows of it): 1 the name (64), 2 phone, else contact:phone (32),
// 3 addr:street and addr:housenumber (32), 4 addr:postcode and addr:city
// (32), 5 website, else contact:website (64), 6 opening_hours (64), 13 the
// picture key (32); the other texts are empty. The record's bytes 4, 11
// and 16 and words 12 and 14 are 0.
//
// Pictures: OpenStreetMap has none, so every guide point gets one of the
// card builder's drawings in app/qumarimg.arc, keyed by its object: "n",
// "w" or "r" and the OSM id (a key past the archive's 12 bytes gets no
// picture). A caravan site, or a campsite for caravans or motorhomes that
// does not say it takes tents, shows the caravan; other campsites show the
// tent, by a lake for an odd id.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/osm_points.h"
#include "nav/cardbuilder/osm_roads.h"
#include "nav/cardbuilder/picture_archive_writer.h"

namespace nav::cardbuilder {

inline constexpr int kCampsiteGuideType = 2;
inline constexpr uint16_t kCampsiteCode = 105;
inline constexpr uint16_t kCaravanSiteCode = 106;
inline constexpr size_t kCampsiteWords = 3;
inline constexpr size_t kCampsiteTexts = 15;
// Text 13 of the detail record, the picture key.
inline constexpr size_t kCampsitePictureText = 12;

// One attribute bit: set when `key` has one of `values` (comma-separated).
struct CampsiteAttribute {
    uint8_t bit = 0;
    std::string_view key;
    std::string_view values;
    std::string_view meaning;
};

// The attributes, bits ascending.
std::span<const CampsiteAttribute> CampsiteAttributes();

// The guide category of an object (kCampsiteCode or kCaravanSiteCode), 0
// for an object the guide does not take.
uint16_t CampsiteCategoryOfTags(const TagList& tags);
// The item of a guide category in the guide's category index, -1 for
// another code.
int CampsiteCategoryItem(uint16_t code);
// The guide's category index: the two categories, one item each, no
// parents; the camp site key also holds the unused item 0.
CategoryIndexSpec CampsiteCategoryIndexSpec();

// The attribute words of an object's tags.
std::array<uint32_t, kCampsiteWords> CampsiteAttributeWords(const TagList& tags);
// The words as the record's 12 fixed bytes (three little-endian u32).
std::vector<uint8_t> CampsiteFixedBytes(const std::array<uint32_t, kCampsiteWords>& words);

// The record's texts (UTF-8), text 1 first, with `name` as text 1 and
// `pictureKey` as text 13.
std::vector<std::string> CampsiteDetailTexts(const TagList& tags, const std::string& name,
                                             const std::string& pictureKey = "");

// A guide point's picture key and drawing; false when it gets none.
bool CampsitePictureOf(const OsmPoint& point, CampsitePictureRef* ref);

// The guide's part of mkcard --help, from the tables above.
std::string CampsiteGuideHelp();

}  // namespace nav::cardbuilder
