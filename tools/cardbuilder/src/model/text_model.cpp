/*
 * Turns map data into the numbers and tables a card build needs: language and country numbers,
 * byte codes for names, the tree of places, postcode areas and links between road pieces.
 * CharacterTable collects texts through Add, and Assign must run before the encoding, token and
 * spec methods, because it fixes the shared and per-slot character lists they read. PlaceModel and
 * PostcodeAreas are each filled by Build and then answer point lookups, using the same polygon
 * tests and trying areas smallest first. RoadGraph does its linking in the constructor and
 * afterwards only answers queries about arms, continuations and turns.
 */
#include "model/text_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "nav/search/fold.h"
#include "nav/text/text.h"

namespace nav::cardbuilder {

// ---- Languages ----

int LanguageNumber(std::string_view s) {
    // Several codes may share a number: "no" and "nb" both give 12, and the six Cyrillic-script
    // languages all give 24. The number therefore can't be turned back into a single code.
    static const std::pair<const char*, int> kLanguages[] = {
        {"en", 0},  {"eu", 1},  {"ca", 2},  {"cs", 3},  {"da", 4},  {"nl", 5},  {"fi", 6},  {"fr", 7},
        {"gl", 8},  {"de", 9},  {"hu", 10}, {"it", 11}, {"no", 12}, {"nb", 12}, {"pt", 13}, {"sk", 14},
        {"es", 15}, {"sv", 16}, {"cy", 17}, {"pl", 18}, {"lt", 19}, {"lv", 20}, {"et", 21}, {"ro", 22},
        {"sl", 23}, {"ru", 24}, {"uk", 24}, {"bg", 24}, {"sr", 24}, {"mk", 24}, {"be", 24},
    };
    for (const auto& [code, n] : kLanguages) {
        if (s == code) return n;
    }
    // Matching is exact and case-sensitive, so "DE" also ends here; callers pass lower case.
    return -1;
}

// Uses the first two characters in either case, so "CH" becomes "ch", then "de", then 9. Every
// language named in the table below is known to LanguageNumber, so -1 can't come back from here.
int CountryLanguage(std::string_view alpha2) {
    static const std::pair<const char*, const char*> kCountries[] = {
        {"ad", "ca"}, {"at", "de"}, {"be", "nl"}, {"bg", "bg"}, {"by", "be"}, {"ch", "de"}, {"cz", "cs"},
        {"de", "de"}, {"dk", "da"}, {"ee", "et"}, {"es", "es"}, {"fi", "fi"}, {"fr", "fr"}, {"hu", "hu"},
        {"it", "it"}, {"li", "de"}, {"lt", "lt"}, {"lu", "fr"}, {"lv", "lv"}, {"mc", "fr"}, {"mk", "mk"},
        {"nl", "nl"}, {"no", "no"}, {"pl", "pl"}, {"pt", "pt"}, {"ro", "ro"}, {"rs", "sr"}, {"ru", "ru"},
        {"se", "sv"}, {"si", "sl"}, {"sk", "sk"}, {"sm", "it"}, {"ua", "uk"}, {"va", "it"},
    };
    std::string lower(alpha2.substr(0, 2));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [country, language] : kCountries) {
        if (lower == country) return LanguageNumber(language);
    }
    // An unlisted country gets 0, the same number as "en".
    return 0;
}

// ---- Character table ----

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A text's characters with surrogate pairs replaced by '?' (one each):
// names are stored one unit per character.
std::u16string Storable(std::u16string_view t, size_t* replaced) {
    std::u16string s;
    for (size_t k = 0; k < t.size(); ++k) {
        if (IsSurrogate(t[k])) {
            s.push_back(u'?');
            ++*replaced;
            // A high surrogate followed by a low one is a single character, so the second unit is
            // skipped and the pair costs one '?' and one count. An unpaired surrogate gets a '?'
            // of its own.
            if (k + 1 < t.size() && t[k] < 0xDC00 && t[k + 1] >= 0xDC00 && t[k + 1] <= 0xDFFF) ++k;
        } else {
            s.push_back(t[k]);
        }
    }
    return s;
}

// The vector must be in ascending order, as binary_search requires; Assign guarantees this by
// filling it from a set.
bool Has(const std::vector<char16_t>& sorted, char16_t c) { return std::binary_search(sorted.begin(), sorted.end(), c); }

// Codes run from 1 to 255 so that each fits a byte; Encode adds 1 to every position, which leaves
// 0 unused. Shared characters and one slot's own characters divide these 255 between them.
constexpr size_t kMaxCodes = 255;
constexpr size_t kMaxSlots = 64;

}  // namespace

CharacterTable::CharacterTable() = default;

// Returns the text's index, which is also its index in slotOf_ once Assign has run. Characters are
// neither checked nor replaced until then.
int CharacterTable::Add(int language, std::u16string_view text) {
    texts_.emplace_back(language, std::u16string(text));
    return static_cast<int>(texts_.size()) - 1;
}

// Places the texts in the order they were added, so the order of Add calls affects which slot a
// text gets. Each text goes to the first slot of its language that can hold all its characters,
// then to a new slot, and as a last resort to a slot that holds only part of them.
void CharacterTable::Assign() {
    slotOf_.assign(texts_.size(), 0);
    uncodable_ = 0;
    // '?' is always shared, even if no text uses it, because Encode needs a code for it as the
    // replacement in every slot.
    std::set<char16_t> shared{u'?'};
    for (auto& [lang, text] : texts_) {
        text = Storable(text, &uncodable_);
        for (char16_t c : text) {
            // Only printable ASCII is shared. That is at most 95 characters, so at least 160 codes
            // remain for each slot's own characters.
            if (c >= 0x20 && c < 0x7F) shared.insert(c);
        }
    }
    shared_.assign(shared.begin(), shared.end());
    const size_t room = kMaxCodes - shared_.size();
    slots_.clear();
    // Its language is 0, so texts of language 0 are tried here before they get slots of their own.
    slots_.push_back({0, {}});  // the neutral slot
    // Runs parallel to slots_: each slot added below must add a set here too, since both are
    // indexed by the same number.
    std::vector<std::set<char16_t>> own(1);
    for (size_t t = 0; t < texts_.size(); ++t) {
        const auto& [lang, text] = texts_[t];
        std::set<char16_t> need;
        for (char16_t c : text) {
            if (!Has(shared_, c)) need.insert(c);
        }
        int chosen = -1;
        for (size_t s = 0; s < slots_.size(); ++s) {
            if (slots_[s].language != lang) continue;
            std::set<char16_t> merged = own[s];
            merged.insert(need.begin(), need.end());
            // A slot takes all the characters a text needs or none. With room for 160, a slot
            // holding 150 accepts a text that brings 10 new characters but passes on one that
            // brings 11, and the search goes to the next slot.
            if (merged.size() <= room) {
                own[s] = std::move(merged);
                chosen = static_cast<int>(s);
                break;
            }
        }
        if (chosen < 0 && slots_.size() < kMaxSlots) {
            slots_.push_back({lang, {}});
            own.emplace_back();
            chosen = static_cast<int>(slots_.size()) - 1;
            // If a single text needs more characters than a slot has room for, those with the
            // lowest values are kept, as the set is in ascending order.
            for (char16_t c : need) {
                if (own.back().size() < room) own.back().insert(c);
            }
        }
        if (chosen < 0) {
            // No slot left: the last one of the language (or the neutral
            // one) takes what it can.
            chosen = 0;
            // There is no break, so the last slot of the language wins; slot 0 stays chosen when
            // the language has none.
            for (size_t s = 0; s < slots_.size(); ++s) {
                if (slots_[s].language == lang) chosen = static_cast<int>(s);
            }
            for (char16_t c : need) {
                if (own[static_cast<size_t>(chosen)].size() < room) own[static_cast<size_t>(chosen)].insert(c);
            }
        }
        slotOf_[t] = chosen;
        // Counts every occurrence, not each distinct character, and adds to the surrogates already
        // counted by Storable.
        for (char16_t c : text) {
            if (!Has(shared_, c) && !own[static_cast<size_t>(chosen)].count(c)) ++uncodable_;
        }
    }
    // Copying from a set leaves each list sorted. Encode depends on that twice: for its binary
    // search and because a character's position is its code.
    for (size_t s = 0; s < slots_.size(); ++s) slots_[s].own.assign(own[s].begin(), own[s].end());
}

// A shared character's code is its position plus 1, and a slot's own characters continue after the
// shared ones. With '?', 'A' and 'B' shared and É first in the slot, 'A' is 2 and É is 4. The same
// byte can thus mean different characters in different slots, so the bytes must be kept together
// with the slot number.
std::vector<uint8_t> CharacterTable::Encode(int slot, std::u16string_view text) const {
    size_t ignored = 0;
    const std::u16string t = Storable(text, &ignored);
    const std::vector<char16_t>& own = slots_[static_cast<size_t>(slot)].own;
    std::vector<uint8_t> out;
    out.reserve(t.size());
    const uint8_t question =
        static_cast<uint8_t>(std::lower_bound(shared_.begin(), shared_.end(), u'?') - shared_.begin() + 1);
    for (char16_t c : t) {
        auto it = std::lower_bound(shared_.begin(), shared_.end(), c);
        if (it != shared_.end() && *it == c) {
            out.push_back(static_cast<uint8_t>(it - shared_.begin() + 1));
            continue;
        }
        it = std::lower_bound(own.begin(), own.end(), c);
        if (it != own.end() && *it == c) {
            out.push_back(static_cast<uint8_t>(shared_.size() + static_cast<size_t>(it - own.begin()) + 1));
        } else {
            // A character that neither list holds still produces one byte, so the output is as
            // long as the text after surrogate replacement.
            out.push_back(question);
        }
    }
    return out;
}

// Encodes a text only if no character would be lost, which suits a text that was not passed to
// Add. Empty texts and texts with surrogates are refused. On false, slot and out are left
// untouched.
bool CharacterTable::EncodeWhole(int language, std::u16string_view text, int* slot,
                                 std::vector<uint8_t>* out) const {
    size_t replaced = 0;
    const std::u16string t = Storable(text, &replaced);
    if (replaced != 0 || t.empty()) return false;
    for (size_t k = 0; k < slots_.size(); ++k) {
        if (slots_[k].language != language) continue;
        const std::vector<char16_t>& own = slots_[k].own;
        const bool whole = std::all_of(t.begin(), t.end(), [&](char16_t c) {
            return std::binary_search(shared_.begin(), shared_.end(), c) ||
                   std::binary_search(own.begin(), own.end(), c);
        });
        // The first slot of the language that covers the text is taken; later ones aren't
        // compared.
        if (!whole) continue;
        *slot = static_cast<int>(k);
        *out = Encode(static_cast<int>(k), t);
        return true;
    }
    return false;
}

std::vector<uint8_t> CharacterTable::SlotLanguages() const {
    std::vector<uint8_t> out;
    for (const Slot& s : slots_) out.push_back(static_cast<uint8_t>(s.language));
    return out;
}

// Codes are 1 to 10 for digits, 11 to 36 for A to Z, 37 to 61 for the Greek range and 62 to 93 for
// the Cyrillic range; for example 'C' is 11 + 2 = 13. Only capitals have codes, so characters must
// be folded first. 0 means the character has none.
uint16_t SearchCodeOf(char16_t c) {
    if (c >= u'0' && c <= u'9') return static_cast<uint16_t>(1 + (c - u'0'));
    if (c >= u'A' && c <= u'Z') return static_cast<uint16_t>(11 + (c - u'A'));
    if (c >= 0x391 && c <= 0x3A9) return static_cast<uint16_t>(37 + (c - 0x391));
    if (c >= 0x410 && c <= 0x42F) return static_cast<uint16_t>(62 + (c - 0x410));
    return 0;
}

// Folds each character and appends the codes of the letters it yields. A character that folds to
// nothing ends the word and adds no code. wordStarts may be null; otherwise it receives indexes
// into the returned codes, not into the text. If the space folds to nothing, "AB C" gives 11, 12,
// 13 with starts 0 and 2.
std::vector<uint16_t> SearchCodes(std::u16string_view text, std::vector<size_t>* wordStarts) {
    std::vector<uint16_t> out;
    bool inWord = false;
    for (char16_t c : text) {
        char16_t letters[2] = {0, 0};
        int count = 0;
        search::FoldChar(c, letters, &count);
        if (count == 0) {
            inWord = false;
            continue;
        }
        if (!inWord && wordStarts) wordStarts->push_back(out.size());
        inWord = true;
        for (int k = 0; k < count; ++k) {
            const uint16_t code = SearchCodeOf(letters[k]);
            if (code != 0) out.push_back(code);
        }
    }
    return out;
}

// Collects through a set, so the result is ascending and free of duplicates however many slots
// share a letter.
std::vector<uint16_t> CharacterTable::TokenCodes() const {
    std::set<uint16_t> codes;
    auto add = [&](char16_t c) {
        for (uint16_t code : SearchCodes(std::u16string_view(&c, 1), nullptr)) codes.insert(code);
    };
    for (char16_t c : shared_) add(c);
    for (const Slot& s : slots_) {
        for (char16_t c : s.own) add(c);
    }
    return {codes.begin(), codes.end()};
}

// Table 0 is the shared list and table s + 1 belongs to slot s, matching the order in which Encode
// numbers the characters.
CodePageSpec CharacterTable::Spec(int regions) const {
    CodePageSpec spec;
    spec.tables.clear();
    spec.tables.push_back(shared_);
    for (const Slot& s : slots_) spec.tables.push_back(s.own);
    // One group for every row: every character used, and the fold's base
    // letters, so that whatever the driver types encodes; the letters that
    // fold to two (ß, Æ, Œ, Ĳ) carry both codes.
    std::set<char16_t> keys(shared_.begin(), shared_.end());
    for (const Slot& s : slots_) keys.insert(s.own.begin(), s.own.end());
    for (char16_t c = u'A'; c <= u'Z'; ++c) keys.insert(c);
    for (char16_t c = u'0'; c <= u'9'; ++c) keys.insert(c);
    for (char16_t c = 0x391; c <= 0x3A9; ++c) keys.insert(c);
    for (char16_t c = 0x410; c <= 0x42F; ++c) keys.insert(c);
    for (char16_t c : {u'ß', u'Æ', u'æ', u'Œ', u'œ', u'Ĳ', u'ĳ'}) keys.insert(c);
    std::vector<CodePageKey> group;
    for (char16_t c : keys) {
        char16_t letters[2] = {0, 0};
        int count = 0;
        search::FoldChar(c, letters, &count);
        CodePageKey k;
        k.ch = c;
        if (count == 0) {
            // Characters without a search letter still get a key, with code 0.
            k.descriptor = CodeDescriptor(0);
        } else if (count == 1) {
            k.descriptor = CodeDescriptor(SearchCodeOf(letters[0]));
        } else {
            const uint16_t second = SearchCodeOf(letters[1]);
            // Each second letter is stored once and the descriptor refers to it by index. If Æ and
            // æ both fold to A and E, both carry code 11 and the same index, where 15 is stored.
            auto it = std::find(spec.expansion.begin(), spec.expansion.end(), second);
            if (it == spec.expansion.end()) {
                spec.expansion.push_back(second);
                // push_back may move the vector's storage, so the iterator is taken afresh before
                // the index is computed from it.
                it = spec.expansion.end() - 1;
            }
            k.descriptor = CodeDescriptor(SearchCodeOf(letters[0]), static_cast<unsigned>(it - spec.expansion.begin()), 1);
        }
        group.push_back(k);
    }
    spec.groups = {group};
    // Rows 0 to regions - 1 and the row of all regions share the group and
    // one token list: a token of one code for every code the names use.
    const size_t rows = static_cast<size_t>(std::max(regions, 1)) + 1;
    spec.rowGroups.assign(rows, 0);
    std::vector<std::vector<uint8_t>> tokens;
    // The cast loses nothing, as SearchCodeOf never returns more than 93.
    for (uint16_t code : TokenCodes()) tokens.push_back({static_cast<uint8_t>(code)});
    spec.tokens.assign(rows, tokens);
    return spec;
}

// ---- Countries ----
// Address flags: bit 12 the house number comes before the street, bit 3
// the postcode follows the town on the last line.

const std::vector<CountryInfo>& CountryTable() {
    // 0x1008 sets both bits described above, while 0x1000 sets only the house number bit. The
    // table is a function-local static, so pointers into it stay valid and two lookups of one
    // country give the same address, which PlaceModel::Build compares.
    static const std::vector<CountryInfo> kCountries = {
        {"ad", "Andorra", 20, 376, 0},          {"at", "Austria", 40, 43, 0},
        {"be", "Belgium", 56, 32, 0},           {"bg", "Bulgaria", 100, 359, 0},
        {"ca", "Canada", 124, 1, 0x1008},       {"ch", "Switzerland", 756, 41, 0},
        {"cz", "Czechia", 203, 420, 0},         {"de", "Germany", 276, 49, 0},
        {"dk", "Denmark", 208, 45, 0},          {"ee", "Estonia", 233, 372, 0},
        {"es", "Spain", 724, 34, 0},            {"fi", "Finland", 246, 358, 0},
        {"fr", "France", 250, 33, 0x1000},      {"gb", "United Kingdom", 826, 44, 0x0800 | 0x1008},
        {"gr", "Greece", 300, 30, 0},           {"hr", "Croatia", 191, 385, 0},
        {"hu", "Hungary", 348, 36, 0},          {"ie", "Ireland", 372, 353, 0x1008},
        {"it", "Italy", 380, 39, 0},            {"li", "Liechtenstein", 438, 423, 0},
        {"lt", "Lithuania", 440, 370, 0},       {"lu", "Luxembourg", 442, 352, 0x1000},
        {"lv", "Latvia", 428, 371, 0},          {"mc", "Monaco", 492, 377, 0x1000},
        {"nl", "Netherlands", 528, 31, 0},      {"no", "Norway", 578, 47, 0},
        {"pl", "Poland", 616, 48, 0},           {"pt", "Portugal", 620, 351, 0},
        {"ro", "Romania", 642, 40, 0},          {"se", "Sweden", 752, 46, 0},
        {"si", "Slovenia", 705, 386, 0},        {"sk", "Slovakia", 703, 421, 0},
        {"us", "United States", 840, 1, 0x0800 | 0x1008},
    };
    return kCountries;
}

// Ignores case and accepts "uk" for "gb". Unlike CountryLanguage it compares the whole string, so
// a longer code isn't cut to two letters; unknown or empty codes give null.
const CountryInfo* FindCountry(std::string_view alpha2) {
    std::string lower(alpha2);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "uk") lower = "gb";
    for (const CountryInfo& c : CountryTable()) {
        if (lower == c.alpha2) return &c;
    }
    return nullptr;
}

// ---- Places ----

namespace {

// Declared ahead because PolygonsContain, which has external linkage, stands before the
// definition.
bool InRing(const OsmRing& r, double x, double y);

}  // namespace

// A hole only cuts its own polygon. A point in the hole of one polygon is still contained if
// another polygon of the list covers it.
bool PolygonsContain(const std::vector<OsmPolygon>& polygons, int32_t lon, int32_t lat) {
    for (const OsmPolygon& poly : polygons) {
        if (!InRing(poly.outer, lon, lat)) continue;
        bool hole = false;
        for (const OsmRing& in : poly.inners) hole = hole || InRing(in, lon, lat);
        if (!hole) return true;
    }
    return false;
}

namespace {

// Even-odd test: a ray runs from the point towards larger x, and each edge it crosses flips the
// result. For a square from 0 to 10 and the point (5, 5), only the side at x = 10 is crossed, so
// the point is inside.
bool InRing(const OsmRing& r, double x, double y) {
    bool in = false;
    const auto& p = r.points;
    // Starting j at the last point adds the closing edge, so the ring needn't repeat its first
    // point. For an empty ring the subtraction wraps round, but the body never runs.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const double xi = p[i].first, yi = p[i].second, xj = p[j].first, yj = p[j].second;
        // The first condition skips horizontal edges, so yj - yi can't be zero in the division. It
        // also counts a corner lying on the ray as part of only one of two edges that pass through
        // it.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

// Sums trapezoids edge by edge. The absolute value makes the ring's direction irrelevant, and
// working in doubles avoids overflow of the 32-bit coordinates. The result is in squared
// coordinate units without correction for latitude, so it serves to rank areas rather than measure
// them.
double RingArea(const OsmRing& r) {
    double a = 0;
    const auto& p = r.points;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        a += (double(p[j].first) + p[i].first) * (double(p[j].second) - p[i].second);
    }
    return std::fabs(a) / 2;
}

// The bounding box spares most polygon tests. A place without polygons, such as a node or the
// added fallback country, never contains a point.
bool InPlace(const PlaceModel::Place& pl, int32_t lon, int32_t lat) {
    if (pl.polygons.empty() || lon < pl.minLon || lon > pl.maxLon || lat < pl.minLat || lat > pl.maxLat) return false;
    return PolygonsContain(pl.polygons, lon, lat);
}

// Groups administrative levels in pairs below the country: 3 and 4 give 1, 5 and 6 give 2, 7 and 8
// give 3, and higher ones give 4. Smaller numbers stand higher in the tree.
int AreaLevel(int adminLevel) {
    if (adminLevel <= 2) return 0;
    if (adminLevel <= 4) return 1;
    if (adminLevel <= 6) return 2;
    if (adminLevel <= 8) return 3;
    return 4;
}

// Settlements share level 3 with areas of administrative levels 7 and 8, and parts of towns share
// level 4 with the areas below those. -1 makes PlaceModel::Build drop the node.
int NodeLevel(const std::string& place) {
    for (const char* p : {"city", "town", "village", "hamlet", "isolated_dwelling"}) {
        if (place == p) return 3;
    }
    for (const char* p : {"suburb", "quarter", "neighbourhood", "borough"}) {
        if (place == p) return 4;
    }
    return -1;
}

std::string CountryCodeOf(const TagList& tags) {
    std::string c = TagValue(tags, "ISO3166-1:alpha2");
    if (c.empty()) c = TagValue(tags, "ISO3166-1");
    return c;
}

}  // namespace

// Countries must go into places_ first, because an index below countries_.size() is what marks a
// place as a country and finds its entry in countries_. Parents are set last, once every area is
// present and sorted by size.
void PlaceModel::Build(const OsmPlaceSet& set, const std::string& fallbackCountry) {
    places_.clear();
    countries_.clear();
    fallback_ = -1;
    auto addArea = [&](const OsmArea& a, int level) {
        Place p;
        p.level = level;
        p.tags = a.tags;
        p.polygons = a.polygons;
        OsmBox box;
        OuterBox(p.polygons, &box);
        p.minLon = box.minLon;
        p.maxLon = box.maxLon;
        p.minLat = box.minLat;
        p.maxLat = box.maxLat;
        for (const OsmPolygon& poly : p.polygons) {
            p.size += RingArea(poly.outer);
            // Holes are subtracted, so a ring-shaped area is ranked by the land it really covers.
            for (const OsmRing& in : poly.inners) p.size -= RingArea(in);
        }
        places_.push_back(std::move(p));
    };
    for (const OsmArea& a : set.areas) {
        if (a.adminLevel == 2) addArea(a, 0);
    }
    for (size_t k = 0; k < places_.size(); ++k) {
        const CountryInfo* info = FindCountry(CountryCodeOf(places_[k].tags));
        // An unrecognised country still gets a default entry; without it, all later countries
        // would be matched with the wrong data.
        countries_.push_back(info ? PlaceCountry{info->numeric, info->dialling, info->flags} : PlaceCountry{});
        if (!fallbackCountry.empty() && info && FindCountry(fallbackCountry) == info) fallback_ = static_cast<int>(k);
    }
    // If no area is the fallback country, one is added with just a name. Having no polygons, it is
    // reached only through fallback_. An unknown fallback code leaves fallback_ at -1.
    if (fallback_ < 0 && !fallbackCountry.empty()) {
        if (const CountryInfo* info = FindCountry(fallbackCountry)) {
            Place p;
            p.level = 0;
            p.tags = {{"name", info->name}};
            places_.push_back(std::move(p));
            countries_.push_back({info->numeric, info->dialling, info->flags});
            fallback_ = static_cast<int>(places_.size()) - 1;
        }
    }
    std::vector<const OsmArea*> others;
    for (const OsmArea& a : set.areas) {
        if (a.adminLevel != 2) others.push_back(&a);
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const OsmArea* a, const OsmArea* b) { return a->adminLevel < b->adminLevel; });
    for (const OsmArea* a : others) addArea(*a, AreaLevel(a->adminLevel));
    for (const OsmPlaceNode& n : set.placeNodes) {
        const int level = NodeLevel(n.place);
        if (level < 0) continue;
        Place p;
        p.level = level;
        p.tags = n.tags;
        p.node = true;
        p.lon = n.lon;
        p.lat = n.lat;
        places_.push_back(std::move(p));
    }
    // Holds indexes in ascending order of size, so the first area found to contain a point is also
    // the smallest.
    areasBySize_.clear();
    for (size_t k = 0; k < places_.size(); ++k) {
        if (!places_[k].polygons.empty()) areasBySize_.push_back(static_cast<int>(k));
    }
    std::stable_sort(areasBySize_.begin(), areasBySize_.end(), [&](int a, int b) {
        return places_[static_cast<size_t>(a)].size < places_[static_cast<size_t>(b)].size;
    });
    const size_t countries = countries_.size();
    // Countries are skipped and so end every chain of parents.
    for (size_t k = countries; k < places_.size(); ++k) {
        Place& p = places_[k];
        int32_t x = p.lon, y = p.lat;
        if (!p.node) {
            // A point of the area: the middle of its bounding box when
            // inside, else its first corner.
            x = static_cast<int32_t>((int64_t{p.minLon} + p.maxLon) / 2);
            y = static_cast<int32_t>((int64_t{p.minLat} + p.maxLat) / 2);
            if (!InPlace(p, x, y) && !p.polygons.empty() && !p.polygons[0].outer.points.empty()) {
                x = p.polygons[0].outer.points[0].first;
                y = p.polygons[0].outer.points[0].second;
            }
        }
        // A parent must have a strictly lower level, so no place becomes its own parent and chains
        // can't loop. A village node (3) inside an area of administrative level 8 (also 3) skips
        // it and takes, say, one of level 6 (2).
        int parent = SmallestAreaAt(x, y, p.level);
        if (parent < 0) parent = fallback_;
        p.parent = parent;
    }
}

int PlaceModel::SmallestAreaAt(int32_t lon, int32_t lat, int belowLevel) const {
    for (int k : areasBySize_) {
        const Place& p = places_[static_cast<size_t>(k)];
        if (p.level < belowLevel && InPlace(p, lon, lat)) return k;
    }
    return -1;
}

// Any area that contains the point beats any node, however near the node is. Without an area, the
// nearest node within 5000 metres is taken, then the fallback country, which may be -1.
int PlaceModel::PlaceAt(int32_t lon, int32_t lat) const {
    // 99 is above every level assigned here, so no area is ruled out.
    const int area = SmallestAreaAt(lon, lat, 99);
    if (area >= 0) return area;
    const double cosLat = std::cos(lat * 1e-5 * M_PI / 180);
    double best = 5000;
    int nearest = -1;
    for (size_t k = 0; k < places_.size(); ++k) {
        const Place& p = places_[k];
        if (!p.node) continue;
        // Coordinates are in units of 0.00001 degree, about 1.11 metres. East-west distances
        // shrink with the cosine of the latitude: at 60 degrees, 1000 units of longitude are about
        // 557 metres.
        const double dx = (p.lon - lon) * 1.11319 * cosLat;
        const double dy = (p.lat - lat) * 1.11132;
        const double d = std::sqrt(dx * dx + dy * dy);
        // A node at exactly 5000 metres still counts, and of two equally near nodes the later one
        // wins.
        if (d <= best) {
            best = d;
            nearest = static_cast<int>(k);
        }
    }
    return nearest >= 0 ? nearest : fallback_;
}

// Climbs to the topmost parent and returns it only if it is a country; a negative place or a chain
// that ends elsewhere gives -1. The guard bounds the climb by the number of places.
int PlaceModel::CountryOf(int place) const {
    int top = place;
    for (size_t guard = 0; top >= 0 && guard <= places_.size(); ++guard) {
        const int up = places_[static_cast<size_t>(top)].parent;
        if (up < 0) break;
        top = up;
    }
    return top >= 0 && static_cast<size_t>(top) < countries_.size() ? top : -1;
}

// ---- Postcodes ----

std::string StorablePostcode(const std::string& code) {
    size_t a = 0, b = code.size();
    while (a < b && code[a] == ' ') ++a;
    while (b > a && code[b - 1] == ' ') --b;
    // Covers empty and all-blank codes as well as ones over 32 characters after trimming.
    if (b - a == 0 || b - a > 32) return {};
    for (size_t k = a; k < b; ++k) {
        // Bytes of 0x80 and above are refused whether char is signed or not: they are then either
        // negative or greater than 0x7E. One such byte rejects the whole code.
        if (code[k] < 0x20 || code[k] > 0x7E) return {};
    }
    return code.substr(a, b - a);
}

// "addr:postcode" is read only when "postal_code" is empty. A "postal_code" that is present but
// can't be stored gives an empty result, not the other tag's value.
std::string RoadPostcode(const TagList& tags) {
    const std::string& own = TagValue(tags, "postal_code");
    return StorablePostcode(own.empty() ? TagValue(tags, "addr:postcode") : own);
}

// Keeps areas_ and codes_ in step, both by ascending size, so CodeAt can stop at the first hit.
// Areas without a storable code are left out and can't hide a larger area that has one.
void PostcodeAreas::Build(const OsmPlaceSet& set) {
    areas_.clear();
    codes_.clear();
    std::vector<std::pair<double, size_t>> order;
    // The Place type is borrowed for its polygons, box and size, so that InPlace works here too.
    std::vector<PlaceModel::Place> all;
    std::vector<std::string> codes;
    for (const OsmArea& a : set.postcodeAreas) {
        const std::string& own = TagValue(a.tags, "postal_code");
        const std::string code = StorablePostcode(own.empty() ? TagValue(a.tags, "addr:postcode") : own);
        if (code.empty()) continue;
        PlaceModel::Place p;
        p.polygons = a.polygons;
        bool first = true;
        for (const OsmPolygon& poly : p.polygons) {
            for (const auto& [x, y] : poly.outer.points) {
                // The first point sets the box; starting from the default values could stretch it
                // to a place the area doesn't reach.
                if (first) {
                    p.minLon = p.maxLon = x;
                    p.minLat = p.maxLat = y;
                    first = false;
                }
                p.minLon = std::min(p.minLon, x);
                p.maxLon = std::max(p.maxLon, x);
                p.minLat = std::min(p.minLat, y);
                p.maxLat = std::max(p.maxLat, y);
            }
            p.size += RingArea(poly.outer);
            for (const OsmRing& in : poly.inners) p.size -= RingArea(in);
        }
        // all.size() is the index this place is about to get, so this line must come before the
        // push_back.
        order.emplace_back(p.size, all.size());
        all.push_back(std::move(p));
        codes.push_back(code);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [size, k] : order) {
        // Each index occurs once in order, so no place is moved from twice.
        areas_.push_back(std::move(all[k]));
        codes_.push_back(codes[k]);
    }
}

std::string PostcodeAreas::CodeAt(int32_t lon, int32_t lat) const {
    for (size_t k = 0; k < areas_.size(); ++k) {
        if (InPlace(areas_[k], lon, lat)) return codes_[k];
    }
    return {};
}

// ---- Road graph ----

RoadGraph::RoadGraph(const OsmRoadSet& roads, const std::vector<Piece>& pieces, int32_t originLat)
    : roads_(roads), pieces_(pieces), originLat_(originLat), next_(pieces.size(), -1) {
    // Keyed by road as well as by end, so a piece is only ever continued by another piece of its
    // own way. If several pieces of a road start at the same end, emplace keeps the first.
    std::map<std::pair<int, EndKey>, int> starts;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece& pc = pieces[p];
        starts.emplace(std::make_pair(pc.road, pc.start), static_cast<int>(p));
        for (int side = 0; side < 2; ++side) {
            const EndKey& k = side == 0 ? pc.start : pc.end;
            // Only real ends become arms where roads meet. Ends of other kinds can still link one
            // piece of a way to the next below.
            if (k.kind != EndKind::kReal) continue;
            arms_[k].push_back({static_cast<int>(p), side == 0, ArmBearing(pc, side == 0, originLat)});
        }
    }
    for (size_t p = 0; p < pieces.size(); ++p) {
        // A piece that starts and ends at the same point isn't made its own successor.
        const auto it = starts.find({pieces[p].road, pieces[p].end});
        if (it != starts.end() && it->second != static_cast<int>(p)) next_[p] = it->second;
    }
    // A way's last node is its end, even when another piece of it starts
    // there again (closed ways continue round).
    for (size_t p = 0; p < pieces.size(); ++p) {
        const Piece& pc = pieces[p];
        // The road must have at least one node, as its first and last are read below.
        const OsmRoad& r = roads.roads[static_cast<size_t>(pc.road)];
        const bool closed = r.nodes.front() == r.nodes.back();
        if (!closed && pc.end.kind == EndKind::kReal && pc.end.id == r.nodes.back()) next_[p] = -1;
    }
    // Filled only after the links above are final, so it never points back along a link that was
    // cut.
    previous_.assign(pieces.size(), -1);
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (next_[p] >= 0) previous_[static_cast<size_t>(next_[p])] = static_cast<int>(p);
    }
}

// The list includes the asking piece's own arm, so callers looking for ways onward must skip it.
// An end that isn't real gives the empty list.
const std::vector<Arm>& RoadGraph::ArmsAt(int piece, bool atEnd) const {
    const Piece& pc = pieces_[static_cast<size_t>(piece)];
    const auto it = arms_.find(atEnd ? pc.end : pc.start);
    return it == arms_.end() ? none_ : it->second;
}

int RoadGraph::NextAlongWay(int piece) const { return next_[static_cast<size_t>(piece)]; }

// Leaving from a piece's start means travelling in the way's direction, so forward must be
// allowed; leaving from its end needs backward.
bool RoadGraph::Leaves(const Arm& a) const {
    const OsmRoad& r = RoadOf(a.piece);
    return a.atStart ? r.forward : r.backward;
}

// A piece travelled forward arrives at its end, so its end arm is the one measured, hence the
// negated flag. Negative results are turns to the left, as Sector reads them.
double RoadGraph::TurnAngleTo(int arrivingPiece, bool arrivingForward, const Arm& out) const {
    const Piece& in = pieces_[static_cast<size_t>(arrivingPiece)];
    return TurnAngle(ArmBearing(in, !arrivingForward, originLat_), out.bearing);
}

// Maps the turn to 1 to 7 from left to right, with 4 straight on. Limits belong to the gentler
// sector: 20 gives 4, 60 gives 5, -90 gives 2 and 170 gives 7.
int RoadGraph::Sector(int arrivingPiece, bool arrivingForward, const Arm& out) const {
    const double angle = TurnAngleTo(arrivingPiece, arrivingForward, out);
    const double a = std::fabs(angle);
    if (a <= 20) return 4;
    const bool left = angle < 0;
    if (a <= 60) return left ? 3 : 5;
    if (a <= 135) return left ? 2 : 6;
    return left ? 1 : 7;
}

}  // namespace nav::cardbuilder
