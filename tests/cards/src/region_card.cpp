/*
 * Builds a map card of places, cities and postcodes for up to three named regions plus plain extra
 * ones, and answers lookups into what was built. The constructor flattens the place table into one
 * list whose position is the place number, derives the sorted texts, the place table and the area
 * entries with their tries from it, and puts the results on the card as sections. Along the way it
 * keeps texts_, placeInfo_ and entryInfo_, indexed by text, place and entry number. Place,
 * Entries, Entry and Text search these copies, not the card, so they work before it is opened.
 */
#include "nav/test/region_card.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/core/check.h"
#include "nav/test/data_path.h"

namespace nav::test {

namespace {

using cardbuilder::AreaEntrySpec;
using cardbuilder::AreaTableSpec;
using cardbuilder::NameTableSpec;
using cardbuilder::NameTableText;
using cardbuilder::NameTableVariant;
using cardbuilder::NameTrieEntry;
using cardbuilder::PlaceCountry;
using cardbuilder::PlaceTableSpec;
using cardbuilder::PostcodeRegionSpec;
using cardbuilder::PostcodeSetSpec;
using cardbuilder::PostcodeTableSpec;

// One place of the fixture. parent and region name places of this table.
struct PlaceDef {
    const char16_t* name;
    const char16_t* abbreviation;  // class 1, null none
    const char16_t* alternative;   // class 3, null none
    int parent;                    // -1: a top place (a region)
    int region;
    uint8_t level;
    uint16_t flags;
    bool city;
    uint32_t key;
};

// A parent must stand above its children, since the constructor looks up the parent's place number
// while adding the child. Names repeat: two cities Paris, three Neustadt, and Berlin both as a
// level 1 place (row 9) and as the city under it (row 10). Rows 8, 12 and 17 are also addressed by
// number in the constructor, so inserting a row above them means changing those numbers.
constexpr PlaceDef kPlaces[] = {
    {u"Texas", u"TX", nullptr, -1, 0, 0, 0x40, false, 0},
    {u"Ontario", u"ON", nullptr, -1, 1, 0, 0x40, false, 0},
    {u"Deutschland", nullptr, nullptr, -1, 2, 0, 0x40, false, 0},
    {u"Harris County", nullptr, nullptr, 0, 0, 2, 0, false, 0},
    {u"Houston", nullptr, nullptr, 3, 0, 3, 0x40, true, 2300},
    {u"Paris", nullptr, nullptr, 0, 0, 3, 0x40, true, 25},
    {u"Paris", nullptr, nullptr, 1, 1, 3, 0x40, true, 12},
    {u"London", nullptr, nullptr, 1, 1, 3, 0x40, true, 420},
    {u"Toronto", nullptr, nullptr, 1, 1, 3, 0x40, true, 2800},
    {u"Berlin", nullptr, nullptr, 2, 2, 1, 0x40, false, 0},
    {u"Berlin", nullptr, nullptr, 9, 2, 3, 0x40, true, 3600},
    {u"Bayern", nullptr, nullptr, 2, 2, 1, 0x40, false, 0},
    {u"Hessen", nullptr, nullptr, 2, 2, 1, 0x40, false, 0},
    {u"Sachsen", nullptr, nullptr, 2, 2, 1, 0x40, false, 0},
    {u"Neustadt", nullptr, nullptr, 11, 2, 3, 0x40, true, 10},
    {u"Neustadt", nullptr, nullptr, 12, 2, 3, 0x40, true, 30},
    {u"Neustadt", nullptr, nullptr, 13, 2, 3, 0x40, true, 20},
    {u"Frankfurt am Main", nullptr, u"Frankfurt", 12, 2, 3, 0x60, true, 750},
};

struct RegionDef {
    uint16_t code;
    uint16_t dialling;
    uint16_t countryFlags;
    uint8_t postcodeFlags;
    std::vector<std::string> postcodes;
};

// Row r describes region r of kPlaces, so the order Texas, Ontario, Deutschland has to match
// there.
const RegionDef kRegions[] = {
    {840, 1, 0x0800 | 0x1008, 0x01, {"75460", "77002"}},
    {124, 1, 0x1008, 0x80, {}},
    {276, 49, 0, 0x85, {"10115", "60311"}},
};

// Compares the uppercased texts first and the raw texts on a tie. Two different strings thus never
// rank as equal, which brings identical ones side by side for the removal of duplicates.
bool NameBefore(const std::u16string& a, const std::u16string& b) {
    const std::u16string ua = SearchCardUpper(a), ub = SearchCardUpper(b);
    return ua != ub ? ua < ub : a < b;
}

// digits1 is fixed at 5, so the codes passed in have to be five digits long.
PostcodeSetSpec NumericSet(const std::vector<std::string>& codes) {
    PostcodeSetSpec s;
    s.numeric = true;
    s.digits1 = 5;
    s.codes = codes;
    return s;
}

}  // namespace

// Packs the English, French and German texts, in that order, into one arc. An error in creating
// the directory is not reported by itself; the result and the error text are those of
// WriteStringArc.
bool WriteCardTexts(const std::filesystem::path& arc, std::string* error) {
    std::vector<std::filesystem::path> sources;
    for (const char* language : {"en", "fr", "de"}) {
        sources.emplace_back(DataPath(std::string("../../tools/cardbuilder/texts/") + language + ".txt"));
    }
    std::error_code ec;
    std::filesystem::create_directories(arc.parent_path(), ec);
    return cardbuilder::WriteStringArc(arc, sources, error, cardbuilder::AddCardTexts);
}

RegionCard::RegionCard(const RegionCardOptions& options) {
    // The French names are set on places of region 2, which are written only with all three
    // regions; the derived place is held to the same condition.
    NAV_CHECK(options.regions >= 1 && options.regions <= 3 && options.extraRegions >= 0 &&
              options.extraRegions <= 100 && options.areaMode < 4 &&
              options.extraNames.size() <= static_cast<size_t>(options.extraRegions) &&
              ((options.derivedSort == 0 && !options.frenchNames) || options.regions == 3));
    const int named = options.regions;
    regionCount_ = named + options.extraRegions;
    const size_t regions = static_cast<size_t>(regionCount_);

    // Places: the regions' top places first (place r is region r), then
    // the places under the regions written.
    std::vector<int> placeOfDef(std::size(kPlaces), -1);
    // One place as it will be written. Its position in built becomes its place, name and group
    // number, and parent is such a position too, not a row of kPlaces.
    struct Built {
        std::u16string name, abbreviation, alternative;
        int32_t parent = -1;
        uint8_t level = 0;
        uint16_t flags = 0;
        uint32_t key = 0;
        bool city = false;
        int region = 0;
        uint8_t kind = 0;  // of its place word
        std::u16string french = {};  // in slot 1, "" none
    };
    std::vector<Built> built;
    for (size_t d = 0; d < std::size(kPlaces); ++d) {
        const PlaceDef& p = kPlaces[d];
        if (p.parent < 0 && p.region < named) {
            placeOfDef[d] = static_cast<int>(built.size());
            built.push_back({p.name, p.abbreviation ? p.abbreviation : u"", u"", -1, 0, p.flags, 0, false, p.region});
        }
    }
    for (int r = named; r < regionCount_; ++r) {
        const size_t extra = static_cast<size_t>(r - named);
        if (extra < options.extraNames.size()) {
            const RegionCardRegion& x = options.extraNames[extra];
            built.push_back({x.name, x.abbreviation, u"", -1, 0, 0x40, 0, false, r});
            continue;
        }
        // The number is the region's index, not a count of the extras: with three named regions
        // the first is "Region 03". The characters are ASCII, so they widen one by one into the
        // UTF-16 name.
        char name[24];
        std::snprintf(name, sizeof name, "Region %02d", r);
        built.push_back({std::u16string(name, name + std::char_traits<char>::length(name)), u"", u"", -1, 0, 0x40,
                         0, false, r});
    }
    for (size_t d = 0; d < std::size(kPlaces); ++d) {
        const PlaceDef& p = kPlaces[d];
        // Rows of regions not written keep -1 in placeOfDef. For the others the parent already has
        // its number, from the first loop or from an earlier pass of this one.
        if (p.parent < 0 || p.region >= named) continue;
        placeOfDef[d] = static_cast<int>(built.size());
        built.push_back({p.name, p.abbreviation ? p.abbreviation : u"", p.alternative ? p.alternative : u"",
                         placeOfDef[static_cast<size_t>(p.parent)], p.level, p.flags, p.key, p.city, p.region});
    }
    if (options.frenchNames) {
        NAV_CHECK(kPlaces[12].name == std::u16string_view(u"Hessen") &&
                  kPlaces[17].name == std::u16string_view(u"Frankfurt am Main"));
        // Goes through placeOfDef because extra regions shift the place numbers: Hessen is place
        // 12 without extras and place 14 with two.
        built[static_cast<size_t>(placeOfDef[12])].french = u"Hesse";
        built[static_cast<size_t>(placeOfDef[17])].french = u"Francfort-sur-le-Main";
        card.header.codeProperties = {0, kRegionCardFrench};
    }
    if (options.derivedSort != 0) {
        const int toronto = placeOfDef[8];
        NAV_CHECK(kPlaces[8].name == std::u16string_view(u"Toronto"));
        // The new place records its distance back to Toronto in bits 8 to 11 of its flags, hence
        // the limit of 15. Without extra regions Toronto is place 8 and the new one 18, so back is
        // 10 and adds 0xA00. Extras move both alike, but a place appended between them changes the
        // distance.
        const auto back = static_cast<uint16_t>(static_cast<int>(built.size()) - toronto);
        NAV_CHECK(back <= 15);
        built.push_back({u"Yorkville", u"", u"", -1, 3, static_cast<uint16_t>(options.derivedSort | (back << 8)), 0,
                         true, kRegionOntario, 2});
    }

    // Name texts in alphabetical order.
    std::vector<std::u16string> all;
    for (const Built& b : built) {
        for (const std::u16string* t : {&b.name, &b.abbreviation, &b.alternative, &b.french}) {
            if (!t->empty()) all.push_back(*t);
        }
    }
    // After the sort equal texts are neighbours, so the next line leaves one of each: both places
    // called Paris share a single text.
    std::sort(all.begin(), all.end(), NameBefore);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    texts_ = all;
    // Position of a text in the sorted list, which is its number in the name table. The text must
    // be in the list, as a missing one would give the list's size.
    auto textOf = [this](const std::u16string& t) {
        return static_cast<uint32_t>(std::find(texts_.begin(), texts_.end(), t) - texts_.begin());
    };
    NameTableSpec names;
    for (const std::u16string& t : texts_) {
        NameTableText x;
        x.chars = FixtureCodes(t);
        x.length = static_cast<int>(t.size());
        names.texts.push_back(std::move(x));
    }

    PlaceTableSpec table;
    for (int r = 0; r < regionCount_; ++r) {
        if (r < named) {
            const RegionDef& d = kRegions[r];
            table.countries.push_back({d.code, d.dialling, d.countryFlags});
        } else {
            // Extra regions alternate by index: after three named ones, region 3 takes the first
            // pair and region 4 the second.
            table.countries.push_back(r % 2 == 1 ? PlaceCountry{752, 46, 0} : PlaceCountry{528, 31, 0});
        }
    }
    table.withRelated = true;
    table.withValues = true;
    for (size_t k = 0; k < built.size(); ++k) {
        const Built& b = built[k];
        // A variant is class, slot and text. The French name repeats class 0 in slot 1, while the
        // abbreviation and the alternative stay in slot 0 under their own classes.
        std::vector<NameTableVariant> variants = {{0, 0, textOf(b.name)}};
        if (!b.abbreviation.empty()) variants.push_back({1, 0, textOf(b.abbreviation)});
        if (!b.alternative.empty()) variants.push_back({3, 0, textOf(b.alternative)});
        if (!b.french.empty()) variants.push_back({0, 1, textOf(b.french)});
        names.names.push_back(std::move(variants));
        table.nameFlags.push_back(b.flags);
        // Place, name and group share the number k, so these index tables map each number to
        // itself. 0xFFFFFFFF marks a place without a parent.
        table.groupIndex.push_back(static_cast<uint32_t>(k));
        table.groups.push_back(static_cast<uint32_t>(k));
        table.related.push_back(b.parent >= 0 ? static_cast<uint32_t>(b.parent) : 0xFFFFFFFFu);
        table.values.push_back(b.key);
        table.placeNames.push_back(static_cast<uint32_t>(k));
        table.parents.push_back(b.parent >= 0 ? static_cast<uint32_t>(b.parent) : 0xFFFFFFFFu);
        table.placeBytes.push_back(b.level);
        placeInfo_.push_back({b.name, b.parent});
    }

    // Cities: a place word each; entries region after region, Deutschland
    // first, each region's by name.
    AreaTableSpec areas;
    areas.mode = options.areaMode;
    // A city name waiting for its entry number, which is known only once the regions are laid out
    // in order. city is an index into placeWords, place an index into built.
    struct Candidate {
        std::u16string name;
        uint8_t nameClass;
        uint32_t city;
        int32_t place;
        uint8_t slot = 0;
    };
    std::vector<std::vector<Candidate>> byRegion(regions);
    for (size_t k = 0; k < built.size(); ++k) {
        const Built& b = built[k];
        if (!b.city) continue;
        const auto city = static_cast<uint32_t>(areas.placeWords.size());
        // The kind goes into the top four bits and the place number into the low 24: the derived
        // place, of kind 2 and number 18, gives 0x20000012.
        areas.placeWords.push_back((uint32_t{b.kind} << 28) | (static_cast<uint32_t>(k) & 0xFFFFFF));
        auto& list = byRegion[static_cast<size_t>(b.region)];
        list.push_back({b.name, 0, city, static_cast<int32_t>(k)});
        if (!b.alternative.empty()) list.push_back({b.alternative, 3, city, static_cast<int32_t>(k)});
        if (!b.french.empty()) list.push_back({b.french, 0, city, static_cast<int32_t>(k), 1});
        // Adds a second word for the same place, so the alternative name yields two entries that
        // differ in city number but lead to one place. In this fixture that affects Frankfurt am
        // Main alone.
        if (!b.alternative.empty() && options.class3Twice) {
            const auto again = static_cast<uint32_t>(areas.placeWords.size());
            areas.placeWords.push_back(static_cast<uint32_t>(k) & 0xFFFFFF);
            list.push_back({b.alternative, 3, again, static_cast<int32_t>(k)});
        }
    }
    areas.regionKeys.resize(regions);
    areas.regionLists.resize(regions);
    // One trie for each region and a last one, at index regions, that takes the names of them all.
    areas.tries.resize(regions + 1);
    // The named regions last to first (Deutschland, Ontario, Texas), then
    // the extra ones (no cities).
    std::vector<size_t> order;
    for (int r = named - 1; r >= 0; --r) order.push_back(static_cast<size_t>(r));
    for (int r = named; r < regionCount_; ++r) order.push_back(static_cast<size_t>(r));
    for (size_t r = 0; r < regions; ++r) areas.regionKeys[r] = {static_cast<uint32_t>(r)};
    for (size_t r : order) {
        std::vector<Candidate>& list = byRegion[r];
        // The stable sort keeps cities of one name in table order, so Neustadt runs Bayern,
        // Hessen, Sachsen. With three regions and no other option set, the entries are Berlin 0,
        // Frankfurt 1, Frankfurt am Main 2, Neustadt 3 to 5, London 6, Paris 7, Toronto 8, Houston
        // 9 and Paris 10.
        std::stable_sort(list.begin(), list.end(),
                         [](const Candidate& a, const Candidate& b) { return NameBefore(a.name, b.name); });
        for (const Candidate& c : list) {
            const auto entry = static_cast<uint32_t>(areas.entries.size());
            AreaEntrySpec e;
            e.text = textOf(c.name);
            e.nameClass = c.nameClass;
            e.slot = c.slot;
            e.reference = c.city;
            areas.entries.push_back(e);
            areas.regionLists[r].push_back(entry);
            for (NameTrieEntry& t : SearchCardTriePaths(c.name, entry)) {
                // The copy has to come first, because the next line moves from t.
                areas.tries[r].push_back(t);
                areas.tries[regions].push_back(std::move(t));
            }
            // Pushed in step with areas.entries, so an index here is the entry number.
            entryInfo_.push_back({c.name, c.city, c.place});
        }
    }

    PostcodeTableSpec postcodes;
    for (int r = 0; r < regionCount_; ++r) {
        PostcodeRegionSpec region;
        region.flags = 0;
        if (r < named) {
            const RegionDef& d = kRegions[r];
            region.flags = d.postcodeFlags;
            if (!d.postcodes.empty()) {
                // Both sets get the same codes. A region without codes, such as Ontario, keeps its
                // default sets and differs only in its flags.
                region.sets[0] = NumericSet(d.postcodes);
                region.sets[1] = NumericSet(d.postcodes);
            }
        }
        postcodes.regions.push_back(std::move(region));
    }

    card.AddTile(0, 0, 1);
    // One more than the regions, the same count as the tries.
    cardbuilder::CodePageSpec codePage = SearchCardCodePage(regions + 1);
    // The character table has a table per language slot.
    if (options.frenchNames) codePage.tables.push_back(codePage.tables.back());
    card.SetSection(kSecCodePage, cardbuilder::BuildCodePageSection(codePage));
    card.SetSection(kSecPlaceTable, cardbuilder::BuildPlaceTableSection(table));
    card.SetSection(kSecNameTable, cardbuilder::BuildNameTableSection(names));
    card.SetSection(kSecAreaTable, cardbuilder::BuildAreaTableSection(areas));
    card.SetSection(kSecPostcodeTable, cardbuilder::BuildPostcodeTableSection(postcodes));
}

// Scans in place order and returns the first match, or -1. An empty parent accepts any place: with
// three regions "Paris" gives the one in Texas and "Berlin" the level 1 place, while "Berlin"
// under "Berlin" gives the city. Only the direct parent is compared, so "Houston" under "Texas" is
// not found; its parent is Harris County.
int32_t RegionCard::Place(std::u16string_view name, std::u16string_view parent) const {
    for (size_t k = 0; k < placeInfo_.size(); ++k) {
        const PlaceInfo& p = placeInfo_[k];
        if (p.name != name) continue;
        if (parent.empty() || (p.parent >= 0 && placeInfo_[static_cast<size_t>(p.parent)].name == parent)) {
            return static_cast<int32_t>(k);
        }
    }
    return -1;
}

// Matches the exact text, case included, and returns ascending entry numbers. Only cities have
// entries, so a name such as "Bayern" gives an empty list, while the alternative "Frankfurt" gives
// its own entry.
std::vector<uint32_t> RegionCard::Entries(std::u16string_view name) const {
    std::vector<uint32_t> out;
    for (size_t e = 0; e < entryInfo_.size(); ++e) {
        if (entryInfo_[e].name == name) out.push_back(static_cast<uint32_t>(e));
    }
    return out;
}

// Scans in entry order, where the named regions run last to first, so with three regions "Paris"
// alone gives the Ontario entry although Place gives Texas. The parent tested is that of the place
// behind the entry, so "Frankfurt" under "Hessen" is found as well. Returns -1 without a match.
int64_t RegionCard::Entry(std::u16string_view name, std::u16string_view parent) const {
    for (size_t e = 0; e < entryInfo_.size(); ++e) {
        const EntryInfo& x = entryInfo_[e];
        if (x.name != name) continue;
        const int32_t up = placeInfo_[static_cast<size_t>(x.place)].parent;
        if (parent.empty() || (up >= 0 && placeInfo_[static_cast<size_t>(up)].name == parent)) {
            return static_cast<int64_t>(e);
        }
    }
    return -1;
}

// The result is the text's number in the name table, which was filled from texts_ in the same
// order, or -1 if the text is absent.
int64_t RegionCard::Text(std::u16string_view name) const {
    const auto it = std::find(texts_.begin(), texts_.end(), name);
    return it == texts_.end() ? -1 : static_cast<int64_t>(it - texts_.begin());
}

}  // namespace nav::test
