/*
 * Turns the OSM tags of a camp or caravan site into the pieces of its guide record: category,
 * attribute bits, detail texts and picture. CampsiteCategoryOfTags decides whether an object
 * belongs at all, and its code leads through CampsiteCategoryItem to a place in the index that
 * CampsiteCategoryIndexSpec lays out. One constant table drives both the attribute words and the
 * help text. CampsiteDetailTexts takes the picture key as an argument, so CampsitePictureOf has to
 * run first for a record that shows a picture. The functions keep no state between calls.
 */
#include "model/campsite_guide.h"

#include <algorithm>
#include <iterator>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/text/text.h"
#include "model/osm_guides.h"
#include "model/poi_categories.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {

// Bits must stay below 96, since CampsiteAttributeWords indexes its three words with bit / 32
// unchecked. The jumps from 11 to 32 and from 38 to 64 start a new word and leave free bits in the
// one before.
constexpr CampsiteAttribute kCampsiteAttributeTable[] = {
    // Word 0: what the site offers.
    {0, "toilets", "yes", "toilets"},
    {1, "shower", "yes,hot", "showers"},
    {2, "drinking_water", "yes", "drinking water"},
    {3, "power_supply", "yes", "electric hook-ups"},
    {4, "internet_access", "yes,wlan,wifi,wired,terminal", "internet access"},
    {5, "sanitary_dump_station", "yes", "waste water and toilet disposal"},
    {6, "washing_machine", "yes", "washing machines"},
    {7, "bbq", "yes", "barbecue"},
    {8, "openfire", "yes", "open fires allowed"},
    {9, "swimming_pool", "yes", "swimming pool"},
    {10, "playground", "yes", "playground"},
    {11, "shop", "yes", "shop"},
    // Word 1: who and what may stay.
    {32, "tents", "yes", "tents"},
    {33, "caravans", "yes", "caravans"},
    {34, "motorhome", "yes", "motorhomes"},
    {35, "static_caravans", "yes", "static caravans"},
    {36, "cabins", "yes", "cabins"},
    {37, "dog", "yes,leashed", "dogs"},
    {38, "wheelchair", "yes", "wheelchair access"},
    // Word 2: the kind of site.
    {64, "backcountry", "yes", "backcountry site without facilities"},
    {65, "permanent_camping", "yes", "permanent pitches"},
    {66, "group_only", "yes", "groups only"},
    {67, "nudism", "yes,designated,obligatory,customary", "naturist"},
};

// What the reader shows of each text (UTF-16 units).
constexpr size_t kCampsiteTextRoom[kCampsiteTexts] = {64, 32, 32, 32, 64, 64, 32, 32, 32, 32, 32, 32, 32, 32, 32};
// A stored text length is a byte.
constexpr size_t kCampsiteTextBytes = 255;

// A tag holding only blanks counts as absent, so the next key gets its turn: a blank phone falls
// through to contact:phone.
std::string FirstValue(const TagList& tags, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        std::string v = Trim(TagValue(tags, key));
        if (!v.empty()) return v;
    }
    return "";
}

// Two parts joined by a space, either may be empty.
std::string Joined(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + ' ' + b;
}

}  // namespace

std::span<const CampsiteAttribute> CampsiteAttributes() { return kCampsiteAttributeTable; }

// Values are compared whole and untrimmed, so a list such as "camp_site;caravan_site" yields 0.
uint16_t CampsiteCategoryOfTags(const TagList& tags) {
    const std::string& tourism = TagValue(tags, "tourism");
    if (tourism == "camp_site") return kCampsiteCode;
    if (tourism == "caravan_site") return kCaravanSiteCode;
    return 0;
}

// These items must agree with the key order and item counts in CampsiteCategoryIndexSpec.
int CampsiteCategoryItem(uint16_t code) {
    if (code == kCampsiteCode) return kFirstPoiItem;
    if (code == kCaravanSiteCode) return kFirstPoiItem + 1;
    return -1;
}

CategoryIndexSpec CampsiteCategoryIndexSpec() {
    // Numbered as the points of interest are: the first key also holds
    // the unused item 0.
    CategoryIndexSpec spec;
    spec.name = "campsitecats";
    // The last number of each key is its item count: the first key spans items 0 to kFirstPoiItem,
    // which puts the caravan sites at kFirstPoiItem + 1.
    spec.keys = {{kCampsiteCode, 0xFFFF, {}, static_cast<uint16_t>(kFirstPoiItem + 1)},
                 {kCaravanSiteCode, 0xFFFF, {}, 1}};
    return spec;
}

std::array<uint32_t, kCampsiteWords> CampsiteAttributeWords(const TagList& tags) {
    std::array<uint32_t, kCampsiteWords> words{};
    for (const CampsiteAttribute& a : kCampsiteAttributeTable) {
        if (GuideValueTakes(a.values, Trim(TagValue(tags, std::string(a.key))))) {
            // For dog=leashed, bit 37 sets bit 5 of word 1, giving 0x20.
            words[a.bit / 32] |= 1u << (a.bit % 32);
        }
    }
    return words;
}

std::vector<uint8_t> CampsiteFixedBytes(const std::array<uint32_t, kCampsiteWords>& words) {
    std::vector<uint8_t> out;
    for (const uint32_t w : words) {
        // Shifting puts the low byte first whatever the host's byte order. A word 1 of 0x20
        // becomes bytes 20 00 00 00 at offsets 4 to 7.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
    return out;
}

std::vector<std::string> CampsiteDetailTexts(const TagList& tags, const std::string& name,
                                             const std::string& pictureKey) {
    // Starts with all slots so each text can be set by index, one less than its number in the
    // record. Empty texts between filled ones stay, as position alone tells the texts apart; only
    // the tail is dropped. A site with just a name returns one text, one with a picture key
    // thirteen.
    std::vector<std::string> texts(kCampsiteTexts);
    texts[0] = name;
    texts[1] = FirstValue(tags, {"phone", "contact:phone"});
    texts[2] = Joined(FirstValue(tags, {"addr:street"}), FirstValue(tags, {"addr:housenumber"}));
    texts[3] = Joined(FirstValue(tags, {"addr:postcode"}), FirstValue(tags, {"addr:city"}));
    texts[4] = FirstValue(tags, {"website", "contact:website"});
    texts[5] = FirstValue(tags, {"opening_hours"});
    texts[kCampsitePictureText] = pictureKey;
    for (size_t k = 0; k < kCampsiteTexts; ++k) {
        texts[k] = CutGuideText(texts[k], kCampsiteTextRoom[k], kCampsiteTextBytes);
    }
    // Trailing empty texts need no lengths of their own.
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    return texts;
}

// On false, *ref is left untouched.
bool CampsitePictureOf(const OsmPoint& point, CampsitePictureRef* ref) {
    if (CampsiteCategoryOfTags(point.tags) == 0 || point.id < 0) return false;
    // Indexed by the numeric value of point.kind, so the letters must follow the order of that
    // enum.
    static constexpr char kKindLetter[] = {'n', 'w', 'r'};
    // The letter keeps a node and a way with the same id apart: n123 and w123.
    std::string key = kKindLetter[static_cast<size_t>(point.kind)] + std::to_string(point.id);
    // Keys compare over 12 bytes: a longer one could name another site's
    // picture.
    if (key.size() > kCampsitePictureKeyBytes) return false;
    const bool tents = Trim(TagValue(point.tags, "tents")) == "yes";
    const bool vans =
        Trim(TagValue(point.tags, "caravans")) == "yes" || Trim(TagValue(point.tags, "motorhome")) == "yes";
    ref->key = std::move(key);
    // A campsite with caravans=yes and tents=yes fails this test and goes on to the tent drawings.
    if (CampsiteCategoryOfTags(point.tags) == kCaravanSiteCode || (vans && !tents)) {
        ref->picture = DemoPicture::kCaravan;
    } else {
        // Choosing by id gives a site the same drawing in every build: 7 gets the lake, 8 the
        // tent.
        ref->picture = point.id % 2 != 0 ? DemoPicture::kLake : DemoPicture::kTent;
    }
    return true;
}

// The attribute lines come from the table, but the prose before them is fixed text and must be
// edited by hand when the category, text or picture rules change.
std::string CampsiteGuideHelp() {
    std::string out =
        "           Campsite guide (feature type 2, shown by the guide pages of\n"
        "           mode 2): every tourism=camp_site (category 105) and\n"
        "           tourism=caravan_site (106) object, on the nearest link of its\n"
        "           tile like the points of interest, named by its name (with its\n"
        "           name:<lang>, alt_name and short_name), else brand, else operator\n"
        "           (an object with none of them stays out of the guide), indexed by\n"
        "           region, city and category. Its detail texts: 1 name, 2 phone\n"
        "           (else contact:phone), 3 addr:street and addr:housenumber,\n"
        "           4 addr:postcode and addr:city, 5 website (else contact:website),\n"
        "           6 opening_hours, 13 the picture key: every guide point gets a\n"
        "           drawn picture in app/qumarimg.arc under the key n, w or r and\n"
        "           its OSM id (none past 12 bytes): a caravan for caravan sites and\n"
        "           for sites with caravans=yes or motorhome=yes but not tents=yes,\n"
        "           else a tent, by a lake for an odd id. Its three attribute words\n"
        "           (word 0 what the site offers, 1 who may stay, 2 the kind of\n"
        "           site; bit b is bit b%32 of word b/32, set when the tag has one\n"
        "           of the values; a guide filter passes a site with every bit it\n"
        "           asks for):\n";
    for (const CampsiteAttribute& a : kCampsiteAttributeTable) {
        std::string values(a.values);
        std::replace(values.begin(), values.end(), ',', '|');
        const std::string bit = std::to_string(a.bit);
        // Pads the bit number to four columns. A uint8_t has at most three digits, so the unsigned
        // subtraction cannot wrap.
        out += "             bit " + bit + std::string(4 - bit.size(), ' ') + std::string(a.meaning) + ": " +
               std::string(a.key) + "=" + values + "\n";
    }
    return out;
}

}  // namespace nav::cardbuilder
