// The card's point categories: which OpenStreetMap objects become points
// of interest, the category each one gets, the category tree the card
// stores and the category names the user interface shows.
//
// Codes: groups 1 to 87, categories 88 to 1000; every category belongs to
// one group. Codes are stored in cards and in the text archive, so they
// never change meaning: a new category takes a free code, a dropped one
// leaves its code unused.
//
// Text for the program's --help (kept here so that it matches the table):
//
//   Points of interest: an object (node, way or multipolygon) becomes a
//   point when one of its tags is in this table. Groups and categories:
//     1 Eating and drinking   amenity=restaurant, cafe, fast_food, bar,
//                             pub, biergarten, ice_cream
//     2 Shops                 shop=supermarket, convenience, bakery,
//                             butcher, clothes; every other shop=* value
//                             under "Other shops" (but no and vacant)
//     3 Lodging               tourism=hotel, motel, guest_house, hostel,
//                             camp_site, caravan_site, chalet, alpine_hut
//     4 Car and travel        amenity=fuel, charging_station, parking,
//                             car_wash, car_rental, bus_station,
//                             ferry_terminal; shop=car_repair;
//                             aeroway=aerodrome
//     5 Money                 amenity=bank, atm, bureau_de_change
//     6 Health                amenity=pharmacy, hospital, clinic,
//                             doctors, dentist (or healthcare=pharmacy,
//                             hospital, clinic, doctor, dentist)
//     7 Public services       amenity=police, post_office, townhall,
//                             library, school, kindergarten, university,
//                             fire_station, courthouse, embassy,
//                             place_of_worship
//     8 Sights and culture    tourism=museum, attraction, viewpoint,
//                             artwork, zoo, theme_park, gallery,
//                             information; amenity=theatre, cinema,
//                             arts_centre; every historic=* value (but no)
//     9 Leisure               leisure=sports_centre, stadium,
//                             swimming_pool, water_park, golf_course,
//                             marina
//   An object with several of these tags takes the first that applies:
//     1. aeroway=aerodrome, and tourism lodging, museum, zoo, theme_park,
//        gallery (a hotel with a restaurant is a hotel);
//     2. amenity, then healthcare (a fuel station with a shop is a fuel
//        station);
//     3. leisure;
//     4. shop (a named value before "Other shops");
//     5. historic (a castle tagged as an attraction is a historic site);
//     6. tourism=viewpoint, artwork, attraction, information, which mark
//        more than they name.
//   Category names come in English, French and German.
//
// Category index of the card: the group and category codes ascending, a
// category's parent its group, a group's sub-keys its categories, one
// item per category (item numbers in code order, from 1) and none per
// group but the first, which holds the unused item 0: a nearby search
// without a category passes over item 0, so no listed point may be in it.
//
// Category names in the text sources: section demand1 holds the groups at
// string number = code (1 to 87), section demand2 the categories at string
// number = code - 88; other numbers stay empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/category_writers.h"
#include "nav/cardbuilder/osm_roads.h"

namespace nav::cardbuilder {

inline constexpr uint16_t kFirstPoiGroup = 1;
inline constexpr uint16_t kLastPoiGroup = 87;
inline constexpr uint16_t kFirstPoiCategory = 88;
inline constexpr uint16_t kLastPoiCategory = 1000;

// The languages of the category names, in the order of PoiNames::text.
enum PoiLanguage : size_t { kPoiEnglish, kPoiFrench, kPoiGerman, kPoiLanguages };

struct PoiNames {
    std::string_view text[kPoiLanguages];
};

struct PoiGroup {
    uint16_t code = 0;
    PoiNames names;
};

struct PoiCategory {
    uint16_t code = 0;
    uint16_t group = 0;
    PoiNames names;
};

// One tag that makes an object a point of a category. value "*" takes
// every value of the key but "no" and "vacant".
struct PoiTagRule {
    std::string_view key;
    std::string_view value;
    uint16_t category = 0;
};

// Groups and categories, codes ascending.
std::span<const PoiGroup> PoiGroups();
std::span<const PoiCategory> PoiCategories();
// The rules in precedence order: an object takes the category of the
// first rule one of its tags matches.
std::span<const PoiTagRule> PoiTagRules();

const PoiCategory* FindPoiCategory(uint16_t code);
const PoiGroup* FindPoiGroup(uint16_t code);

// The category of an object with these tags, 0 for none.
uint16_t PoiCategoryOfTags(const TagList& tags);

// The first item a category takes; the items below it belong to no point.
inline constexpr int kFirstPoiItem = 1;

// The item number of a category in the category index (kFirstPoiItem plus
// its position among the categories), -1 for a code that is no category.
int PoiCategoryItem(uint16_t code);

// The category index of the table, for BuildCategoryIndexSection.
CategoryIndexSpec PoiCategoryIndexSpec();

// The category names of a language ("en", "fr", "de"; any other takes the
// English names) as the text archive's on-demand sections 1 (groups,
// indexed by code) and 2 (categories, indexed by code - 88).
struct PoiTextSections {
    std::vector<std::string> demand1;
    std::vector<std::string> demand2;
};
PoiTextSections PoiCategoryTexts(std::string_view language);
// The same as lines of a text source: "[demand1]", "<number> <name>" ...
std::string PoiCategoryTextSource(std::string_view language);
struct StringArcLanguage;
// Fills the on-demand sections 1 and 2 of a text archive's language with
// the names of its language where its source leaves them empty.
void AddPoiCategoryTexts(StringArcLanguage* language);

}  // namespace nav::cardbuilder
