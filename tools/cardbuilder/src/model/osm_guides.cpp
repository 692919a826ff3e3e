/*
 * Decides from an object's tags which of four guides take it, and turns the tags into the data
 * that guide stores. The rules lie in constant tables that kGuides ties together; the functions
 * walk the OsmGuide they are given and branch on its type where the record layouts differ.
 * GuideCategoryOfTags makes the choice, and its code leads to an index item through
 * GuideCategoryItem, which must number the kinds as GuideCategoryIndexSpec lays them out.
 * GuideFixedBytes and GuideDetailTexts build the detail data from the same tags. No state is kept
 * between calls.
 */
#include "model/osm_guides.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "model/poi_categories.h"
#include "nav/cardbuilder/osm_places.h"
#include "nav/text/text.h"
#include "osm/osm_values.h"

namespace nav::cardbuilder {

namespace {
namespace osm_guides_tables {

// Motorhome stopovers. W1 bits 31 to 19 (26 aside) are the twelve toggles
// of the stopover filter; W2 bits 24 to 16 the accepted payments listed on
// the detail page.
constexpr GuideKind kStopoverKinds[] = {
    {106, "tourism", "caravan_site", {}, {}, "caravan site"},
    {111, "amenity", "parking", "motorhome", "yes,designated", "parking for motorhomes"},
};
// Bits from 32 up land in the second word: 56, coins, is bit 24 there and 50 is bit 18. Bits 4 to
// 15 of that word hold the places and the fee code, so an attribute numbered 36 to 47 would mix
// with them.
constexpr GuideAttribute kStopoverAttributes[] = {
    {31, "toilets", "yes", "toilets"},
    {30, "shower", "yes,hot", "showers"},
    {29, "drinking_water", "yes", "drinking water"},
    {28, "power_supply", "yes", "electric hook-ups"},
    {27, "sanitary_dump_station", "yes", "waste disposal"},
    {25, "internet_access", "yes,wlan,wifi,wired,terminal", "internet access"},
    {24, "dog", "yes,leashed", "dogs"},
    {23, "swimming_pool", "yes", "swimming pool"},
    {22, "laundry", "yes", "laundry"},
    {21, "shop", "*", "shop"},
    {20, "restaurant", "yes", "restaurant"},
    {19, "tents", "yes", "tents"},
    {56, "payment:coins", "yes", "coins"},
    {55, "payment:notes", "yes", "bank notes"},
    {54, "payment:mastercard", "yes", "Mastercard"},
    {53, "payment:visa", "yes", "Visa"},
    {52, "payment:american_express", "yes", "American Express"},
    {51, "payment:debit_cards", "yes", "debit cards"},
    {50, "payment:credit_cards", "yes", "credit cards"},
};
constexpr GuideText kStopoverTexts[] = {
    {0, "operator", "operator"},
    {2, "addr:postcode addr:city", "postcode and city"},
    {3, "addr:street addr:housenumber", "street and house number"},
    {5, "description", "description"},
    {6, "phone|contact:phone", "phone"},
    {7, "email|contact:email", "email"},
    {8, "website|contact:website", "website"},
    {9, "opening_hours", "opening hours"},
    {10, "charge", "charge"},
    {11, "fax|contact:fax", "fax"},
};

// The amenity guide: fuel stations and what they offer.
constexpr GuideKind kAmenityKinds[] = {
    {109, "amenity", "fuel", {}, {}, "fuel station"},
};
constexpr GuideAttribute kAmenityAttributes[] = {
    {31, "shop", "*", "shop"},
    {30, "car_wash", "yes", "car wash"},
    {29, "compressed_air", "yes", "air for tyres"},
    {28, "toilets", "*", "toilets"},
    {27, "atm", "yes", "cash machine"},
    {26, "restaurant", "yes", "restaurant"},
    {25, "hgv", "yes,designated", "lorries"},
    {7, "fuel:diesel", "yes", "diesel"},
    {6, "fuel:lpg", "yes", "LPG"},
    {5, "fuel:cng", "yes", "CNG"},
    {4, "fuel:adblue", "yes", "AdBlue"},
};
// Numbers 1 to 21 of the page's texts.
constexpr GuideText kAmenityTexts[] = {
    {1, "operator", "operator"},
    {2, "addr:postcode addr:city", "postcode and city"},
    {3, "addr:street addr:housenumber", "street and house number"},
    {4, "addr:country", "country"},
    {5, "phone|contact:phone", "phone"},
    {6, "website|contact:website", "website"},
    {20, "opening_hours", "opening hours"},
};

// Motor-trade contacts: the flag byte's bits 7 to 4.
constexpr GuideKind kContactKinds[] = {
    {114, "shop", "car_repair", {}, {}, "car repair"},
    {160, "shop", "car", {}, {}, "car dealer"},
    {161, "shop", "car_parts", {}, {}, "car parts"},
    {162, "shop", "truck", {}, {}, "truck dealer"},
};
// Just the low byte of the first word is stored for this guide, so these bits must stay within 0
// to 7. A truck dealer gets bit 7 and the byte 0x80, or 0x90 when opening_hours is exactly 24/7.
constexpr GuideAttribute kContactAttributes[] = {
    {7, "shop", "car,truck", "sales"},
    {6, "shop", "car_repair", "service"},
    {5, "shop", "car_parts", "parts"},
    {4, "opening_hours", "24/7", "open around the clock"},
};
constexpr GuideText kContactTexts[] = {
    {0, "operator", "operator"},
    {1, "description", "description"},
    {2, "addr:street addr:housenumber", "street and house number"},
    {3, "addr:postcode addr:city", "postcode and city"},
    {4, "addr:country", "country"},
    {5, "opening_hours", "opening hours"},
    {6, "website|contact:website", "website"},
    {7, "email|contact:email", "email"},
    {9, "phone|contact:phone", "phone"},
    {10, "fax|contact:fax", "fax"},
};

// Club sites: the bits of the three groups of the club-site filter.
constexpr GuideKind kClubKinds[] = {
    {105, "tourism", "camp_site", {}, {}, "camp site"},
    {106, "tourism", "caravan_site", {}, {}, "caravan site"},
};
// This guide stores a single word, so a bit above 31 would be set and then left out of the record.
constexpr GuideAttribute kClubAttributes[] = {
    {31, "fee", "yes", "a fee is charged"},
    {29, "shop", "*", "shop"},
    {28, "swimming_pool", "yes", "swimming pool"},
    {27, "shower", "yes,hot", "showers"},
    {25, "drinking_water", "yes", "drinking water"},
    {24, "restaurant", "yes", "restaurant"},
    {21, "toilets", "yes", "toilets"},
    {18, "dog", "yes,leashed", "dogs"},
    {16, "internet_access", "yes,wlan,wifi,wired,terminal", "internet access"},
    {13, "tents", "yes", "tents"},
    {12, "caravans", "yes", "caravans"},
    {11, "motorhome", "yes,designated", "motorhomes"},
    {10, "power_supply", "yes", "electric hook-ups"},
    {9, "sanitary_dump_station", "yes", "waste disposal"},
    {8, "laundry", "yes", "laundry"},
};
// Record order: 0 to 12, 13 (255 units), 14 to 17, 18 the description,
// 19 the summary.
constexpr GuideText kClubTexts[] = {
    {0, "opening_hours", "opening hours"},
    {1, "addr:street addr:housenumber", "street and house number"},
    {2, "addr:postcode addr:city", "postcode and city"},
    {3, "addr:country", "country"},
    {8, "phone|contact:phone", "phone"},
    {9, "website|contact:website", "website"},
    {10, "capacity", "pitches"},
    {11, "email|contact:email", "email"},
    {13, "operator", "operator"},
    {14, "charge", "charge"},
    {16, "fax|contact:fax", "fax"},
    {18, "description", "description"},
    {19, "@summary", "the name and the kind of site"},
};

// The entries hold spans over the tables above, not copies, so those arrays must live as long as
// this one.
constexpr OsmGuide kGuides[] = {
    {kStopoverGuideType, "stopovers", "stopover", kStopoverKinds, kStopoverAttributes, kStopoverTexts},
    {kAmenityGuideType, "amenities", "amenity", kAmenityKinds, kAmenityAttributes, kAmenityTexts},
    {kContactGuideType, "contacts", "contact", kContactKinds, kContactAttributes, kContactTexts},
    {kClubGuideType, "club sites", "clubsite", kClubKinds, kClubAttributes, kClubTexts},
};

// The stopover's second word: the fee code (0 not known, 1 other terms,
// 2 yes, 3 no) and the number of places.
constexpr int kFeeShift = 14;
// The places get the ten bits 4 to 13, just below the fee code: 1023 << 4 is 0x3FF0, while 1024 <<
// 4 would be 0x4000 and read as fee code 1.
constexpr int kCapacityShift = 4;
constexpr uint32_t kMaxCapacity = 1023;

// What the detail pages read of each text (UTF-16 units) and what a
// length byte counts.
constexpr size_t kTextRoom = 100;
constexpr size_t kAmenityTextRoom = 255;
constexpr size_t kClubText13Room = 255;
// 2500 units make at most 7500 bytes of UTF-8, so this text meets its room long before the 65535
// bytes a length word can count.
constexpr size_t kDescriptionRoom = 2500;
constexpr size_t kSummaryRoom = 400;
constexpr size_t kLengthByte = 255;
constexpr size_t kLengthWord = 0xFFFF;
constexpr int kAmenityLanguages = 5;

std::string TagOf(const TagList& tags, std::string_view key) { return Trim(TagValue(tags, std::string(key))); }

// "a b": a and b joined by a space; "a|b": a, else b.
std::string TextOfTags(const TagList& tags, std::string_view spec) {
    // The outer loop takes the parts between spaces, the inner one the alternatives between bars,
    // stopping at the first key with a value. A part without a value adds no space either: a city
    // without a postcode stands alone.
    std::string out;
    while (!spec.empty()) {
        const size_t space = spec.find(' ');
        std::string_view part = spec.substr(0, space);
        std::string value;
        while (!part.empty() && value.empty()) {
            const size_t bar = part.find('|');
            value = TagOf(tags, part.substr(0, bar));
            part = bar == std::string_view::npos ? std::string_view{} : part.substr(bar + 1);
        }
        if (!value.empty()) out += (out.empty() ? "" : " ") + value;
        // The last part must end the loop here: npos + 1 wraps to 0 and would start the same part
        // again.
        spec = space == std::string_view::npos ? std::string_view{} : spec.substr(space + 1);
    }
    return out;
}

// Reads digits up to the first other character: "12 pitches" gives 12, "about 30" gives 0. Capping
// at every digit keeps n * 10 from overflowing on long input, and a capped number stays capped:
// "12000" goes 1, 12, 120, 1023, 1023.
uint32_t LeadingNumber(const std::string& text) {
    uint32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(c - '0'), kMaxCapacity);
    }
    return n;
}

// Goes through the category code, so the words always describe the kind that GuideCategoryOfTags
// chose; an object the guide does not take gives an empty string.
std::string KindOf(const OsmGuide& guide, const TagList& tags) {
    const uint16_t code = GuideCategoryOfTags(guide, tags);
    for (const GuideKind& k : guide.kinds) {
        if (k.code == code) return std::string(k.meaning);
    }
    return "";
}

std::string ValuesText(std::string_view values) {
    if (values == "*") return "any value but no";
    std::string v(values);
    std::replace(v.begin(), v.end(), ',', '|');
    return v;
}

}  // namespace osm_guides_tables
}  // namespace

using namespace osm_guides_tables;

bool GuideValueTakes(std::string_view values, const std::string& v) {
    // Without this test "*" would accept an absent tag, as an empty value differs from "no".
    if (v.empty()) return false;
    if (values == "*") return v != "no";
    while (!values.empty()) {
        const size_t comma = values.find(',');
        // Compares whole list entries, case and blanks included, so the tables must have no space
        // after a comma.
        if (values.substr(0, comma) == v) return true;
        // Needed to end the loop on the last entry: npos + 1 is 0, which would remove nothing and
        // repeat it forever.
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
    return false;
}

std::string CutGuideText(const std::string& utf8, size_t room, size_t bytes) {
    std::u16string t = Utf8ToUtf16String(utf8);
    auto cutAt = [&t](size_t n) {
        // A high surrogate just before the cut would lose its other half, so the cut moves one
        // unit back. With room 100 and a pair at units 99 and 100, counted from 0, 99 units
        // remain.
        if (n < t.size() && n > 0 && t[n - 1] >= 0xD800 && t[n - 1] <= 0xDBFF) --n;
        t.resize(std::min(n, t.size()));
    };
    cutAt(room);
    std::string out = Utf16ToUtf8String(t);
    // The room does not bound the bytes: 100 euro signs fit 100 units but take 300 bytes, so they
    // are shortened one by one to 85, which is 255 bytes. The text cannot be empty inside the
    // loop, so size() - 1 does not wrap.
    while (out.size() > bytes) {
        cutAt(t.size() - 1);
        out = Utf16ToUtf8String(t);
    }
    return out;
}

std::span<const OsmGuide> OsmGuides() { return kGuides; }

const OsmGuide* OsmGuideOfType(int type) {
    for (const OsmGuide& g : kGuides) {
        if (g.type == type) return &g;
    }
    return nullptr;
}

// The first kind that fits wins, so table order is precedence: a caravan site also tagged as
// parking for motorhomes is 106, not 111. No kind has code 0, which leaves it free to mean not
// taken.
uint16_t GuideCategoryOfTags(const OsmGuide& guide, const TagList& tags) {
    for (const GuideKind& k : guide.kinds) {
        if (!GuideValueTakes(k.values, TagOf(tags, k.key))) continue;
        if (!k.andKey.empty() && !GuideValueTakes(k.andValues, TagOf(tags, k.andKey))) continue;
        return k.code;
    }
    return 0;
}

int GuideCategoryItem(const OsmGuide& guide, uint16_t code) {
    for (size_t k = 0; k < guide.kinds.size(); ++k) {
        if (guide.kinds[k].code == code) return kFirstPoiItem + static_cast<int>(k);
    }
    return -1;
}

CategoryIndexSpec GuideCategoryIndexSpec(const OsmGuide& guide) {
    CategoryIndexSpec spec;
    spec.name = std::string(guide.prefix) + "cats";
    for (size_t k = 0; k < guide.kinds.size(); ++k) {
        // The extra items on the first kind make the running count before kind k equal
        // kFirstPoiItem + k, the number GuideCategoryItem returns. The 0xFFFF above the kinds
        // stands for no parent, as for the groups in PoiCategoryIndexSpec.
        const auto items = static_cast<uint16_t>(k == 0 ? kFirstPoiItem + 1 : 1);
        spec.keys.push_back({guide.kinds[k].code, 0xFFFF, {}, items});
    }
    return spec;
}

std::vector<uint8_t> GuideFixedBytes(const OsmGuide& guide, const TagList& tags) {
    std::array<uint32_t, 2> words{};
    for (const GuideAttribute& a : guide.attributes) {
        // Bit 56 goes to word 1 as 1 << 24.
        if (GuideValueTakes(a.values, TagOf(tags, a.key))) words[a.bit / 32] |= 1u << (a.bit % 32);
    }
    if (guide.type == kContactGuideType) return {static_cast<uint8_t>(words[0])};
    if (guide.type == kStopoverGuideType) {
        const std::string fee = TagOf(tags, "fee");
        const uint32_t code = fee.empty() ? 0 : fee == "yes" ? 2 : fee == "no" ? 3 : 1;
        words[1] |= code << kFeeShift;
        // With fee=yes and capacity=40 the word gains 2 << 14 and 40 << 4, together 0x8280, stored
        // as the bytes 80 82 00 00. A fee given as a price counts as code 1.
        words[1] |= LeadingNumber(TagOf(tags, "capacity")) << kCapacityShift;
    }
    // The amenity guide has no bit above 31, yet its second word is written too, as zero.
    const size_t count = guide.type == kClubGuideType ? 1 : 2;
    std::vector<uint8_t> out;
    for (size_t w = 0; w < count; ++w) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(words[w] >> (8 * k)));
    }
    return out;
}

std::vector<std::string> GuideDetailTexts(const OsmGuide& guide, const TagList& tags, const std::string& name) {
    const size_t count = guide.type == kStopoverGuideType ? 12
                         : guide.type == kContactGuideType ? 11
                         : guide.type == kClubGuideType    ? 20
                                                           : 22;  // amenity: numbers 1 to 21
    std::vector<std::string> texts(count);
    for (const GuideText& t : guide.texts) {
        // The number is used as an index, so a new table row must stay below the count chosen
        // above. Numbers without a row keep an empty text.
        texts[t.number] = t.tags == "@summary" ? name + " (" + KindOf(guide, tags) + ")" : TextOfTags(tags, t.tags);
    }
    if (guide.type == kAmenityGuideType) {
        // Texts 2, 5, 6 and 8 to 20 are stored once per language: the
        // extract's are the same in each.
        std::vector<std::string> stored;
        // Slot 0 is unused and skipped. Sixteen texts are written five times and five once, 85
        // strings in all: text 1 at position 0, text 2 at 1 to 5, text 3 at 6, and the opening
        // hours, number 20, at 79 to 83.
        for (size_t n = 1; n <= 21; ++n) {
            const bool five = n == 2 || n == 5 || n == 6 || (n >= 8 && n <= 20);
            const std::string text = CutGuideText(texts[n], kAmenityTextRoom, kLengthByte);
            for (int v = 0; v < (five ? kAmenityLanguages : 1); ++v) stored.push_back(text);
        }
        texts = std::move(stored);
    } else {
        for (size_t k = 0; k < texts.size(); ++k) {
            size_t room = kTextRoom, bytes = kLengthByte;
            if (guide.type == kClubGuideType && k == 13) room = kClubText13Room;
            if (guide.type == kClubGuideType && k == 18) room = kDescriptionRoom, bytes = kLengthWord;
            if (guide.type == kClubGuideType && k == 19) room = kSummaryRoom, bytes = kLengthWord;
            texts[k] = CutGuideText(texts[k], room, bytes);
        }
    }
    // Trailing empty texts need no lengths of their own.
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    // Empty texts before the last filled one stay, because position is what tells them apart: a
    // stopover with just a phone returns seven strings, the first six empty. A club site keeps its
    // 20, as the summary is never blank.
    return texts;
}

std::string GuideFallbackName(const TagList& tags) {
    for (const char* key : {"brand", "operator"}) {
        std::string v = TagOf(tags, key);
        if (!v.empty()) return v;
    }
    return "";
}

bool AnyGuideTakes(const TagList& tags) {
    return std::any_of(std::begin(kGuides), std::end(kGuides),
                       [&](const OsmGuide& g) { return GuideCategoryOfTags(g, tags) != 0; });
}

// The second keys are left out because they never suffice alone: motorhome counts only together
// with amenity=parking. The result is tourism, amenity and shop, as views of the tables' literals.
std::vector<std::string_view> GuideKeys() {
    std::vector<std::string_view> keys;
    for (const OsmGuide& g : kGuides) {
        for (const GuideKind& k : g.kinds) {
            if (std::find(keys.begin(), keys.end(), k.key) == keys.end()) keys.push_back(k.key);
        }
    }
    return keys;
}

std::string OsmGuidesHelp() {
    std::string out =
        "           The other guides (feature types 3, 5, 6 and 7, one optional\n"
        "           group each, which the map header's feature flags announce)\n"
        "           place, name and index their objects as the campsite guide does\n"
        "           (name, else brand, else operator, else left out). For each:\n"
        "           its objects (category code), its attribute bits (bit b is bit\n"
        "           b%32 of word b/32, set when the tag has one of the values) and\n"
        "           its detail texts by number:\n";
    for (const OsmGuide& g : kGuides) {
        out += "           Type " + std::to_string(g.type) + ", " + std::string(g.title) + ":\n";
        for (const GuideKind& k : g.kinds) {
            out += "             code " + std::to_string(k.code) + " " + std::string(k.meaning) + ": " +
                   std::string(k.key) + "=" + ValuesText(k.values);
            if (!k.andKey.empty()) out += " with " + std::string(k.andKey) + "=" + ValuesText(k.andValues);
            out += "\n";
        }
        if (g.type == kContactGuideType) out += "             flag byte:\n";
        for (const GuideAttribute& a : g.attributes) {
            const std::string bit = std::to_string(a.bit);
            // Pads the number to four columns. A bit is a uint8_t of at most three digits, so the
            // subtraction cannot wrap.
            out += "             bit " + bit + std::string(4 - bit.size(), ' ') + std::string(a.meaning) + ": " +
                   std::string(a.key) + "=" + ValuesText(a.values) + "\n";
        }
        // These lines are fixed text, so a change to the fee or capacity constants has to be made
        // here as well.
        if (g.type == kStopoverGuideType) {
            out +=
                "             word 1 bits 14-15 fee: 0 untagged, 1 another value, 2 yes, 3 no;\n"
                "             bits 4-13 the number at the start of capacity (at most 1023)\n";
        }
        if (g.type == kAmenityGuideType) {
            out += "             (texts 2, 5, 6, 8 to 20 stored in five languages alike)\n";
        }
        for (const GuideText& t : g.texts) {
            std::string tags(t.tags);
            std::replace(tags.begin(), tags.end(), '|', '/');
            if (t.tags == "@summary") tags = "name (kind)";
            out += "             text " + std::to_string(t.number) + " " + std::string(t.meaning) + ": " + tags + "\n";
        }
    }
    return out;
}

}  // namespace nav::cardbuilder
