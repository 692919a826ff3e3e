// fuzz_seeds_search_user OUT: writes sound inputs for the targets of the
// search tables, the stored route lists and the point-of-interest sets,
// built with the card builder's writers, the plan lists' own encoders and
// a small encoder of the last-route block.
#include <cstdio>
#include <initializer_list>
#include <numeric>
#include <string_view>
#include <utility>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"
#include "nav/cardbuilder/bmp_writer.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/name_index_writer.h"
#include "nav/cardbuilder/feature_table_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/geodesy.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/userdata/user_data_store.h"
#include "search_user_inputs.h"

namespace {

namespace cb = nav::cardbuilder;
namespace fs = std::filesystem;
using nav::fuzz::TextSectionInput;



// Codes of ASCII text under the small character table.
std::vector<uint8_t> Codes(std::string_view text) {
    std::vector<uint8_t> out;
    // Holds for 0x20 to 0x7E, the characters of the shared table: V (0x56) becomes 55.
    for (char c : text) out.push_back(static_cast<uint8_t>(c - 0x20 + 1));
    return out;
}

std::vector<uint8_t> Units(std::u16string_view text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

void CodePages() {
    TextSectionInput in;
    in.nameForm = 1;
    in.languages = {9, 0, 34};
    // The slot count given to SmallCodePage matches the three languages above, as TextMap takes
    // the number of languages as the slot count.
    in.section = cb::BuildCodePageSection(nav::fuzz::SmallCodePage(3));
    nav::fuzz::WriteSeed("code_page", "three_slots", nav::fuzz::EncodeTextSection(in));
    cb::CodePageSpec plain = nav::fuzz::SmallCodePage(0);
    // Name form 0 stores 16-bit units, so its table is written without decode tables, the same
    // pairing that WriteCodePageSections keeps.
    plain.decodeTables = false;
    in.nameForm = 0;
    in.languages = {0};
    in.section = cb::BuildCodePageSection(plain);
    nav::fuzz::WriteSeed("code_page", "no_tables", nav::fuzz::EncodeTextSection(in));
}

cb::NameTableText Text(std::vector<uint8_t> chars, int length) {
    cb::NameTableText t;
    t.chars = std::move(chars);
    // The length is given apart from the bytes because it counts characters: Vaduz is 5 at either
    // width, in 5 or 10 bytes.
    t.length = length;
    return t;
}

void NameTables() {
    for (int width : {1, 2}) {
        cb::NameTableSpec s;
        s.width = width;
        auto text = [&](std::string_view ascii, std::u16string_view wide) {
            return width == 1 ? Text(Codes(ascii), static_cast<int>(ascii.size()))
                              : Text(Units(wide), static_cast<int>(wide.size()));
        };
        s.texts = {text("Vaduz", u"Vaduz"), text("Schaan", u"Schaan"), text("Main", u"Main"),
                   text("Balzers", u"Balzers"), text("Triesen", u"Triesen")};
        s.texts[2].hasSecond = true;
        s.texts[2].second = width == 1 ? Codes("Two") : Units(u"Two");
        s.texts[2].secondLength = 3;
        // The last number of each triple is a text index. Name 0 has three texts, name 1 has none,
        // and text 0 is used by names 0 and 3, so an empty and a shared case are both covered.
        s.names = {{{0, 0, 0}, {1, 1, 1}, {3, 2, 2}}, {}, {{2, 2, 3}}, {{0, 1, 4}, {3, 0, 0}}};
        TextSectionInput in;
        in.nameForm = width == 1 ? 1 : 0;
        in.languages = {9, 0, 34};
        in.section = cb::BuildNameTableSection(s);
        nav::fuzz::WriteSeed("name_table", "width" + std::to_string(width), nav::fuzz::EncodeTextSection(in));
    }
}

// A text code as the postcode writer takes it: one byte a character, or
// two little-endian bytes for width 2 (numeric codes stay printed digits).
std::string PostcodeText(std::string_view ascii, int width) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        // AB1 at width 2 becomes 0x41 0x00 0x42 0x00 0x31 0x00.
        if (width == 2) out.push_back('\0');
    }
    return out;
}

void PostcodeTables() {
    for (int width : {1, 2}) {
        cb::PostcodeTableSpec s;
        s.width = width;
        auto stored = [width](std::initializer_list<std::string_view> codes) {
            std::vector<std::string> out;
            for (std::string_view c : codes) out.push_back(PostcodeText(c, width));
            return out;
        };
        cb::PostcodeRegionSpec numeric;
        numeric.sets[0].numeric = true;
        // Set 0's codes are four digits with no second part; set 1's below have two digits, a dash
        // and three more, as in 01-234. The digit counts must fit the printed codes.
        numeric.sets[0].digits1 = 4;
        numeric.sets[0].codes = {"9485", "9490", "9494"};
        numeric.sets[0].positions = {{1, 2}, {3, 4}, {5, 6}};
        numeric.sets[1].numeric = true;
        numeric.sets[1].digits1 = 2;
        numeric.sets[1].digits2 = 3;
        numeric.sets[1].codes = {"01-234", "12-345"};
        numeric.flags = 0x81;
        cb::PostcodeRegionSpec texts;
        texts.sets[0].codes = stored({"AB1", "AB12", "ZZ9 9ZZ"});
        texts.sets[1].codes = stored({"AD100", "AD500"});
        s.regions = {numeric, texts, cb::PostcodeRegionSpec{}};
        TextSectionInput in;
        in.nameForm = width == 1 ? 1 : 0;
        in.languages = {0};
        in.section = cb::BuildPostcodeTableSection(s);
        nav::fuzz::WriteSeed("postcode_table", "width" + std::to_string(width), nav::fuzz::EncodeTextSection(in));
        // With the link table: records for both regions' set 0, none for
        // the empty third.
        s.regions[0].sets[0].links = {{7, 2, 3}, {8, -1, 4}, {0x4009, 2, 4}};
        s.regions[1].sets[0].links = {{11, 1, 1}, {12, 1, 2}, {13, 0, 0}};
        // The same spec is built again with only the links added, so this seed differs from the
        // one before by its link table. Each linked set has three codes and three records.
        in.section = cb::BuildPostcodeTableSection(s);
        nav::fuzz::WriteSeed("postcode_table", "links_width" + std::to_string(width),
                             nav::fuzz::EncodeTextSection(in));
    }
}

// A trie entry along the tokens of a name's letters, cut short before the
// token of tail (0: the whole name to check).
cb::NameTrieEntry Listed(std::u16string_view path, uint32_t entry, char16_t tail = 0, uint16_t flags = 0) {
    cb::NameTrieEntry e;
    // The path and the tail may hold only digits and capitals, as AreaToken takes nothing else. ST
    // with tail A gives labels 28, 29 and tail token 10; no tail gives -1, since 0 is itself the
    // token of the digit 0.
    for (char16_t c : path) e.labels.push_back(nav::fuzz::AreaToken(c));
    e.entry = entry;
    e.flags = flags;
    e.tailToken = tail ? nav::fuzz::AreaToken(tail) : -1;
    return e;
}

// Areas of the given texts, area i referring to place word i (kind i mod
// 3, index firstPlace + i); name classes and language slots cycle, and one
// area has the flag.
void AddAreas(cb::AreaTableSpec& spec, const std::vector<uint32_t>& texts, uint32_t slots, uint32_t flagged,
              uint32_t firstPlace) {
    // The spec must come in without entries or place words: references count from 0 and not from
    // what is already there. slots must not be 0, as it divides.
    for (uint32_t i = 0; i < texts.size(); ++i) {
        cb::AreaEntrySpec x;
        x.text = texts[i];
        x.nameClass = static_cast<uint8_t>(i % 4);
        x.slot = static_cast<uint8_t>(i % slots);
        x.flag = i == flagged;
        x.reference = i;
        spec.entries.push_back(x);
        // The kind goes in from bit 28 up and the index below: area 4 with firstPlace 300 has kind
        // 1 and index 304, which gives 0x10000130.
        spec.placeWords.push_back((i % 3) << 28 | (firstPlace + i));
    }
}

// Areas over the target's names (AreaNameTableSection): one region
// without a region list, two regions with their lists and tries, and the
// two with explicit place references.
void AreaTables() {
    constexpr uint16_t kSecond = 0x8000;  // an entry of the second kind
    cb::AreaTableSpec one;
    one.mode = 1;
    one.regionKeys = {{4000, 4001, 4002}};
    std::vector<uint32_t> everyName(nav::fuzz::kAreaNameCount);
    std::iota(everyName.begin(), everyName.end(), 0u);
    AddAreas(one, everyName, 2, 5, 300);
    // Stans and Staad share the path ST and the tail A, so two entries sit at the same spot. ß is
    // spelled S, S to fit the character table's expansion, and the space of Au 2 is dropped
    // because the table has no token for it.
    const std::vector<cb::NameTrieEntry> all = {Listed(u"BERN", 0),     Listed(u"BASEL", 1),
                                                Listed(u"BERG", 2),     Listed(u"ST", 3, u'A'),
                                                Listed(u"ST", 4, u'A'), Listed(u"ST", 5, u'E', kSecond),
                                                Listed(u"GA", 6),       Listed(u"BI", 7),
                                                Listed(u"STRASSE", 8),  Listed(u"AU2", 9)};
    // There is one trie for each region and a last one for all regions; with a single region the
    // two are alike.
    one.tries = {all, all};

    // Region 0: Bern, Berg twice, Steg, Gampel, Straße; region 1: Basel,
    // Berg, Stans, Staad, Biel, Au 2.
    cb::AreaTableSpec two;
    two.mode = 2;
    two.regionKeys = {{7000, 7001}, {7100}};
    // Text 2, Berg, appears three times, as areas 2, 3 and 4, so from area 3 on an area's number
    // is no longer its text's: Steg is text 5 but area 7.
    AddAreas(two, {0, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 7, 500);
    two.regionLists = {{0, 2, 3, 7, 8, 10}, {1, 4, 5, 6, 9, 11}};
    // Entries are area numbers and not positions in the region's list: Steg is 7, though it is
    // fourth in region 0's list.
    const std::vector<cb::NameTrieEntry> region0 = {Listed(u"BERN", 0), Listed(u"BERG", 2), Listed(u"BERG", 3),
                                                    Listed(u"ST", 7, u'E', kSecond), Listed(u"GA", 8),
                                                    Listed(u"STRASSE", 10)};
    const std::vector<cb::NameTrieEntry> region1 = {Listed(u"BASEL", 1), Listed(u"BERG", 4),
                                                    Listed(u"ST", 5, u'A'), Listed(u"ST", 6, u'A'),
                                                    Listed(u"BI", 9), Listed(u"AU2", 11, 0, kSecond)};
    std::vector<cb::NameTrieEntry> both = region0;
    both.insert(both.end(), region1.begin(), region1.end());
    two.tries = {region0, region1, both};

    // References of one to three place words each (fewer references than
    // words), the last running past the words.
    cb::AreaTableSpec refs = two;
    refs.explicitRefs = true;
    for (uint32_t i = 0; i < 4; ++i) refs.placeWords.push_back(2u << 28 | (600 + i));
    const uint32_t words = static_cast<uint32_t>(refs.placeWords.size());
    for (uint32_t i = 0; i < two.entries.size(); ++i) {
        // The count goes in the top byte, the first word below. Area 1 gets 0x02000004, words 4
        // and 5; the last, area 11, gets count 3 from word 15, while the words end at 15.
        const uint32_t count = 1 + i % 3;
        refs.placeRefs.push_back(count << 24 | (i + 1 == two.entries.size() ? words - 1 : i + 3));
    }

    const std::pair<const char*, const cb::AreaTableSpec*> tables[] = {
        {"one_region", &one}, {"two_regions", &two}, {"explicit_refs", &refs}};
    for (const auto& [name, spec] : tables) {
        TextSectionInput in;
        in.nameForm = 1;
        in.languages = {9, 0, 34};
        in.section = cb::BuildAreaTableSection(*spec);
        nav::fuzz::WriteSeed("area_table", name, nav::fuzz::EncodeTextSection(in));
    }
    TextSectionInput wide;
    wide.nameForm = 0;
    wide.languages = {9, 0, 34};
    // The section is the same as in the two_regions seed; only the name form byte differs, so the
    // same table is read beside 16-bit names.
    wide.section = cb::BuildAreaTableSection(two);
    nav::fuzz::WriteSeed("area_table", "two_regions_wide", nav::fuzz::EncodeTextSection(wide));
}

void PlanLists() {
    // The origin is a global, set before any point is encoded. Its two pairs agree: 950000 and
    // 4710000 are 9.5 and 47.1 times 100000.
    nav::gMapOrigin = nav::MapOrigin{9.5, 47.1, 950000, 4710000};
    nav::PlanEntry plan;
    plan.active = 1;
    plan.stopCount = 3;
    plan.flag = 1;
    plan.options = {1, 2, 3};
    plan.optionWord = 0xA000;
    nav::SetShortName(&plan.name, u"Tour", 4, 0);
    plan.start = nav::MapPoint{1000, 2000};
    nav::SetShortName(&plan.startName, u"Home", 4, 1);
    nav::SetPlanText(&plan.startText, "garage");
    for (int k = 0; k < 3; ++k) {
        nav::PlanStop& s = plan.stops[static_cast<size_t>(k)];
        s.point = nav::MapPoint{1000 + 500 * k, 2000 - 300 * k};
        s.state = static_cast<uint8_t>(k % 3);
        s.extra = 0x22;
        nav::SetShortName(&s.name, u"Stop", 4, k & 1);
        nav::SetPlanText(&s.text, "caf\xc3\xa9");
        s.options = {2, 1, 2};
    }
    // A copy, so the inactive plan keeps three filled stops while its count says 1.
    nav::PlanEntry second = plan;
    second.active = 0;
    second.stopCount = 1;
    nav::fuzz::PlanListInput in;
    in.version = nav::kBlockVersion;
    in.block = nav::EncodePlanBlock({plan, second});
    nav::fuzz::WriteSeed("plan_lists", "plans", nav::fuzz::EncodePlanList(in));
    // Copies 3 makes the odd record a damaged copy, so that only the even one is sound.
    in.copies = 3;
    nav::fuzz::WriteSeed("plan_lists", "plans_repaired", nav::fuzz::EncodePlanList(in));
    in.store = false;
    nav::fuzz::WriteSeed("plan_lists", "plans_decoded", nav::fuzz::EncodePlanList(in));
    // The input is reused for own routes, so store is set back here and copies below; version
    // keeps its value.
    in.store = true;

    nav::OwnRouteEntry route;
    route.active = 1;
    route.pointCount = 2;
    route.options = {1, 0, 3};
    route.flags = {1, 1, 0};
    route.optionWord = 0x5000;
    nav::SetShortName(&route.name, u"Up", 2, 0);
    route.points[0].point = nav::MapPoint{300, 400};
    route.points[1].point = nav::MapPoint{-300, 900};
    route.points[1].state = nav::kStopHeld;
    in.ownRoutes = true;
    in.copies = 0;
    in.block = nav::EncodeOwnRouteBlock({route});
    nav::fuzz::WriteSeed("plan_lists", "own_routes", nav::fuzz::EncodePlanList(in));
    in.store = false;
    nav::fuzz::WriteSeed("plan_lists", "own_routes_decoded", nav::fuzz::EncodePlanList(in));
}

// The last-route block: kind, names, the two links, options, the excluded,
// via and detour links in their slots, then the destination's codes.
void LastRoute() {
    // Starts zeroed at the block's full size, so fields not set below read as 0.
    std::vector<uint8_t> b(nav::kLastRouteBlock.size, 0);
    auto u16 = [&](size_t at, uint16_t v) {
        // Written byte by byte, low byte first, because fields sit at odd offsets such as 135.
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto link = [&](size_t at, uint16_t word, int16_t column, int16_t row) {
        // A link takes six bytes, so the two at 195 and 201 end where byte 207 begins.
        u16(at, word);
        u16(at + 2, static_cast<uint16_t>(column));
        u16(at + 4, static_cast<uint16_t>(row));
    };
    b[30] = 1;
    // A character count and then its 16-bit units: 3 for those at 74, 76 and 78. At 134 the count
    // 2 has its top bit set as well.
    b[73] = 3;
    u16(74, u'A');
    u16(76, u'b');
    u16(78, u'c');
    b[134] = 0x82;
    u16(135, u'S');
    u16(137, u't');
    link(195, 7, 2, 3);
    link(201, 0x4009, 2, 4);
    b[207] = 1;
    b[210] = 0x3C;
    // Links follow a value equal to their number: 1 at 211, 2 at 224 and 1 at 3226. The 3000 bytes
    // from 226 to 3226 have room for 500 links of six bytes.
    b[211] = 1;
    link(212, 11, 1, 1);
    u16(224, 2);
    link(226, 9, 2, 3);
    link(232, 10, 2, 3);
    u16(3226, 1);
    link(3228, 12, 5, 5);
    b[6249] = 4;
    b[6250] = 1;
    b[6251] = 0x10;
    b[6255] = 2;
    b[6256] = 1;
    // Framing comes after the last field, so that it works on the finished block.
    nav::FrameBlock(b, nav::kLastRouteBlock.tag);
    nav::fuzz::WriteSeed("last_route", "route", nav::fuzz::EncodeLastRoute(true, b));
}

void PoiSets() {
    const fs::path folder = nav::fuzz::ScratchFolder() / "sets";
    std::string error;
    // The demo sets must exist before their files are read below. A failure ends this step with no
    // seeds, and main goes on to the other targets.
    if (!cb::WriteDemoPoiSets(nav::fuzz::ScratchFolder(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    const fs::path sets = nav::fuzz::ScratchFolder() / "upidb";
    for (const char* name : {"Campsites", "Halvek_UK"}) {
        nav::fuzz::WriteSeed("poi_sets", name,
              nav::fuzz::EncodePoiSet(nav::fuzz::ReadHostFile(sets / (std::string(name) + ".upi")),
                                      nav::fuzz::ReadHostFile(sets / (std::string(name) + ".bmp"))));
    }
    // A set whose first section is its own character table.
    cb::ContainerWriter set;
    set.AddSection(cb::BuildCodePageSection(nav::fuzz::SmallCodePage(1)));
    set.AddSection(std::vector<uint8_t>(700, 0x33));
    nav::fuzz::WriteSeed("poi_sets", "with_table",
          nav::fuzz::EncodePoiSet(set.Build(), nav::fuzz::ReadHostFile(sets / "Brisel_EU.bmp")));
}

// fuzz_poi_files: the four sections of a set in the POI-index form, each
// after its u32 length.
void PoiFiles() {
    cb::PoiSetSpec s;
    s.tiles = {{2, 5, true, 0, {{10, 20}, {30, 40}}, 0}, {4, 5, true, 0xFFFFFFFFu, {}, 0}, {3, 6, true, 2, {{1, 2}}, 0},
               {2, 6, false, 0, {}, 0}};
    auto text = [](std::string_view t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    s.records.resize(3);
    s.records[0].name = text("Alpha");
    s.records[0].texts[0] = text(std::string(40, 'S'));
    s.records[0].texts[3] = text("+423 555");
    s.records[1].entry = 1;
    s.records[2] = {2, 0, 24, {0xC0, 't'}, {}};
    // The list goes by text and not by record number: nothing for the nameless record 1, then
    // alpha in small letters for record 0, then the first byte of record 2's name.
    s.list = {{1, {}}, {0, text("alpha")}, {2, {0xC0}}};
    s.groups = {{5, false, {0, 1, 2}}, {5, true, {2}}, {9, false, {0x20000001}}};
    for (const char* name : {"sample", "big_block"}) {
        if (std::string_view(name) == "big_block") {
            // The points are added to the shared spec, so sample has to come first. Tile 2 grows
            // from 1 point to 1201, with the added ones running from 0 to 1199.
            for (int k = 0; k < 1200; ++k) s.tiles[2].points.push_back({static_cast<int16_t>(k), 3});
        }
        const cb::PoiSetSections sections = cb::BuildPoiSetSections(s);
        std::vector<uint8_t> out;
        for (const auto* sec : {&sections.tileIndex, &sections.poiFile, &sections.details, &sections.blocks}) {
            const uint32_t n = static_cast<uint32_t>(sec->size());
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(n >> (8 * b)));
            out.insert(out.end(), sec->begin(), sec->end());
        }
        nav::fuzz::WriteSeed("poi_files", name, out);
    }
}

// fuzz_feature_table: a type-0 table with one and three placements, a
// second text, codes and phones.
void FeatureTables() {
    auto codes = [](std::string_view t) {
        std::vector<uint8_t> out;
        for (char c : t) out.push_back(static_cast<uint8_t>(c - 0x20 + 1));
        return out;
    };
    cb::FeatureTableSpec s;
    s.groupCount = 2;
    s.features.resize(3);
    s.features[0].code = "A1";
    s.features[0].phone = "+0435";
    s.features[0].side = 1;
    s.features[0].names = {{0, 0, codes("Adler"), false, {}}};
    s.features[1].names = {{0, 0, codes("Baeren"), false, {}}, {1, 0, codes("Ours"), false, {}},
                           {3, 1, codes("Biel"), true, codes("Bienne")}};
    s.features[1].phone = "071 22-33";
    s.features[2].group = 1;
    nav::fuzz::TextSectionInput in;
    // nameForm stays at its default of 1, which fits the one-byte codes above.
    in.languages = {0, 9, 30, 34};
    in.section = cb::BuildFeatureTableSection(s);
    nav::fuzz::WriteSeed("feature_table", "sample", nav::fuzz::EncodeTextSection(in));
}

// fuzz_name_index: feature type 0's name index over the area target's
// character table (tokens by AreaToken): two regions and an area row,
// categories 10 to 200 in the rows, and tries cut short before a name's
// end.
void NameIndexes() {
    auto listed = [](std::u16string_view path, uint32_t entry, int tail) {
        cb::NameTrieEntry e;
        for (char16_t c : path) e.labels.push_back(nav::fuzz::AreaToken(c));
        e.entry = entry;
        // A token index and not a letter, unlike in Listed; -1 means no tail.
        e.tailToken = tail;
        return e;
    };
    cb::NameIndexSpec s;
    s.entryCount = 8;
    // Region 0 owns entries 0 to 4 and region 1 entries 5 to 7. The region rows below use these
    // overall numbers, while the tries count from each region's first: GA with 0 is entry 5.
    s.regionFirst = {0, 5};
    s.areaRows = {{{0xFFFF, {0, 1}}, {100, {1}}, {200, {1, 6}}}};
    // The row 0xFFFF lists each entry of its region, and the category rows a few of them, not in
    // rising order for 100.
    s.regionRows = {{{0xFFFF, {0, 1, 2, 3, 4}}, {10, {0}}, {100, {2, 1}}, {200, {3}}}, {{0xFFFF, {5, 6, 7}}}};
    s.tries = {{listed(u"BERN", 0, -1), listed(u"BASEL", 1, -1), listed(u"BERG", 2, -1),
                listed(u"ST", 3, nav::fuzz::AreaToken(u'A')), listed(u"ST", 4, nav::fuzz::AreaToken(u'E'))},
               {listed(u"GA", 0, -1), listed(u"BI", 1, -1), listed(u"AU", 2, -1)}};
    for (uint8_t form : {uint8_t{1}, uint8_t{0}}) {
        TextSectionInput in;
        in.nameForm = form;
        in.languages = {9, 0, 34};
        // The section does not depend on the form, so the two seeds differ in their name form byte
        // alone.
        in.section = cb::BuildNameIndexSection(s);
        nav::fuzz::WriteSeed("name_index", form == 1 ? "two_regions" : "two_regions_wide",
                             nav::fuzz::EncodeTextSection(in));
    }
}

}  // namespace

int main(int argc, char** argv) {
    return nav::fuzz::RunSeedWriter(argc, argv, [] {
        // Each step writes to a target folder of its own, so a seed's name must be unique only
        // within its step.
        CodePages();
        NameTables();
        PostcodeTables();
        AreaTables();
        NameIndexes();
        PlanLists();
        LastRoute();
        PoiSets();
        PoiFiles();
        FeatureTables();
    });
}
