/*
 * Turns a short byte input into one edit of a small built-in map card and runs the map's text
 * readers over the result. Run decodes the input into an Edit, EditedCard applies it to one
 * section or one tile's block of a sound card, OpenedCard opens the bytes from memory, and a query
 * function then calls the readers one after another. The sound cards come in variants that differ
 * in map type, name form and versions; they are built on first use, shared by later runs and
 * copied before an edit. The query functions ask past the ends of what the card holds as well as
 * inside it, and drop the results. Layer numbering has to come before any section is placed or
 * read, and a tile has to be loaded before its links are asked for.
 */
#include "map_texts_inputs.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/layer_writer.h"
#include "nav/cardbuilder/road_block_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_dialling_code.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/tmc_tables.h"
#include "nav/search/code_page.h"

namespace nav::fuzz::maptexts {

namespace cb = cardbuilder;

namespace {

// Section sizes past this are not worth a run: the reader sees the same
// structures, only more slowly.
constexpr size_t kMaxEditedBytes = size_t{1} << 18;

// ---- Framing ----

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Bytes past the end count as zero, so DecodeEdit can read its fields from an input of any length.
// With the two bytes 34 12, position 0 gives 0x1234, position 1 gives 0x0012 and position 2 gives
// 0.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>((at < b.size() ? b[at] : 0) | ((at + 1 < b.size() ? b[at + 1] : 0) << 8));
}

// ---- The sound card ----

struct Parts {
    // Decides which other fields count: a block layer is rebuilt from name, version, specific and
    // blocks, while a raw section has just its bytes.
    bool blockLayer = false;
    std::string name;
    uint16_t version = 0x2000;
    std::vector<uint8_t> specific;
    // Keyed by tile number, the index of the tile in kTiles.
    std::map<uint32_t, std::vector<uint8_t>> blocks;
    std::vector<uint8_t> bytes;  // the section as written
};

// The choices that change how a card's bytes are laid out. The writers take them from here, so
// header, names and guidance blocks of one card agree with each other.
struct Variant {
    uint8_t mapType = 4;
    uint8_t nameForm = 1;
    uint16_t guidanceVersion = 0x2004;
    uint16_t tableVersion = 0x2002;
    // Bytes per stored character: form 0 stores 16-bit units, the other two one byte each. It has
    // to match what Chars writes.
    int width() const { return nameForm == 0 ? 2 : 1; }
};

// The values stand in member order: map type, name form, guidance version, table version. Between
// them the three cases use each of the name forms 0, 1 and 2 once; a number other than 1 or 2 gets
// the default.
Variant VariantOf(int v) {
    switch (v) {
        case 1:
            return {1, 0, 0x2002, 0x2000};
        case 2:
            return {2, 2, 0x2000, 0x2002};
        default:
            return {4, 1, 0x2004, 0x2002};
    }
}

// The order is part of the encoding: Chars stores a character as 96 plus its position here, and
// CodePage writes the same list as the table of each language slot. Changing one without the other
// would make names decode to different letters.
constexpr std::u16string_view kSlotChars = u"äöüßéèàç";

// Stored characters of a text in the variant's name form.
std::vector<uint8_t> Chars(const Variant& v, std::u16string_view text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        if (v.nameForm == 0) {
            Put16(out, c);
        } else if (v.nameForm == 1) {
            // The lookup runs for ASCII characters too, but its result counts just for characters
            // outside 0x20 to 0x7E.
            const size_t own = kSlotChars.find(c);
            if (c >= 0x20 && c < 0x7F) {
                // Codes start at 1, so a space is 1, 'A' (0x41) is 34 and '~' (0x7E) is 95, the
                // last code of the shared table.
                out.push_back(static_cast<uint8_t>(c - 0x20 + 1));
            } else {
                // The slot characters follow at 96: 'ä' is 96 and 'ö' is 97. A character in
                // neither table becomes '?', which is code 32.
                out.push_back(own == std::u16string_view::npos ? uint8_t{'?' - 0x20 + 1} : static_cast<uint8_t>(96 + own));
            }
        } else {
            // Form 2 keeps the low byte, so 'ä' (U+00E4) is stored as 0xE4. Texts given here
            // should stay below U+0100.
            out.push_back(static_cast<uint8_t>(c));
        }
    }
    return out;
}

// Decode tables only where names are codes through the table.
cb::CodePageSpec CodePage(const Variant& v) {
    cb::CodePageSpec spec;
    spec.decodeTables = v.nameForm == 1;
    spec.tables.clear();
    std::vector<char16_t> shared;
    // 95 characters, 0x20 to 0x7E, in the order Chars counts them from 1.
    for (char16_t c = 0x20; c < 0x7F; ++c) shared.push_back(c);
    spec.tables.push_back(shared);
    // One table for each of the three language slots, the same number as the header's
    // codeProperties in MakeCard.
    for (int s = 0; s < 3; ++s) spec.tables.emplace_back(kSlotChars.begin(), kSlotChars.end());
    std::vector<cb::CodePageKey> keys;
    // The descriptors run on without a gap: digits take 1 to 10 and capitals 11 to 36, so '9' is
    // 10 and 'A' is 11.
    for (char16_t c = u'0'; c <= u'9'; ++c) keys.push_back({c, 0, cb::CodeDescriptor(1 + (c - u'0'))});
    for (char16_t c = u'A'; c <= u'Z'; ++c) keys.push_back({c, 0, cb::CodeDescriptor(11 + (c - u'A'))});
    spec.groups = {keys};
    return spec;
}

cb::RoadNameRecord Record(const Variant& v, std::u16string_view text, int slot = 0, int nameClass = 0) {
    cb::RoadNameRecord r;
    r.text = Chars(v, text);
    // Counts characters, not bytes: in name form 0 a name of 12 characters has 24 bytes of text.
    r.length = static_cast<int>(text.size());
    // The slot sits in the low bits and the class in the top two: slot 0 with class 1 gives 0x40,
    // slot 1 with class 3 gives 0xC1.
    r.codePage = static_cast<uint8_t>(slot | (nameClass << 6));
    return r;
}

// Records: plain, a road number (class 1), another language slot, prefix,
// suffix and affixes, a second part (slot 2 carries one), a record too
// short for its prefix and suffix, classes 2 and 3, one in capitals.
cb::RoadNameSection RoadNames(const Variant& v) {
    // The order of the records matters, because LinkNameBlocks picks names by position, from 0
    // (Hauptstrasse) to 8 (the one in capitals). Add new records at the end, or adjust the
    // positions there.
    std::vector<cb::RoadNameRecord> records = {Record(v, u"Hauptstrasse"), Record(v, u"B 31", 0, 1),
                                               Record(v, u"Grand-Rue", 1)};
    cb::RoadNameRecord prefixed = Record(v, u"RueBlanche E");
    prefixed.prefix = 0x43;
    prefixed.suffix = 0x01;
    prefixed.affixes = 0x3B;
    records.push_back(prefixed);
    cb::RoadNameRecord second = Record(v, u"Main", 2);
    second.hasSecondPart = true;
    second.secondPart = Chars(v, u"Extra");
    // The number of characters in "Extra", whatever their width in bytes.
    second.secondCount = 5;
    records.push_back(second);
    cb::RoadNameRecord shortRecord = Record(v, u"ab");
    shortRecord.prefix = 0x05;
    shortRecord.suffix = 0x04;
    records.push_back(shortRecord);
    records.push_back(Record(v, u"RING NORD", 0, 2));
    records.push_back(Record(v, u"Zentrum", 1, 3));
    cb::RoadNameRecord caps = Record(v, u"AM ALTEN MARKT (WEST)");
    caps.affixes = 0xF2;
    records.push_back(caps);
    return cb::BuildRoadNameSection(records, v.width());
}

// An entry that points at a road name record; the id is the record's offset in the road name
// section. The last attribute argument is set for kind 1 alone.
cb::LinkNameEntry Name(uint32_t id, int kind, bool flag3 = true, int direction = 0) {
    cb::LinkNameEntry e;
    e.id = id;
    e.attributes = cb::NameAttributes(kind, flag3, direction, kind == 1);
    return e;
}

// A label that carries its number in the entry itself and refers to no road name record.
cb::LinkNameEntry NumberLabel(uint32_t number, uint8_t kind) {
    cb::LinkNameEntry e;
    e.label = true;
    e.labelKind = kind;
    e.number = number;
    return e;
}

// A label whose text is marked as pool text, in contrast to the number that NumberLabel stores.
cb::LinkNameEntry PoolLabel(const std::string& text) {
    cb::LinkNameEntry e;
    e.label = true;
    e.poolText = true;
    e.text = text;
    return e;
}

// The ids are offsets taken from the section just written, so the same RoadNameSection has to go
// into the card; MakeCard keeps one and uses it for both. Tile 0 lists six links and tile 1 four,
// as PlaceBlocks and RefBlocks do, and these counts have to change together.
std::map<uint32_t, std::vector<uint8_t>> LinkNameBlocks(const cb::RoadNameSection& names) {
    const std::vector<uint32_t>& id = names.offsets;
    cb::LinkNameEntry nibble = Name(id[1], 0, true, 1);
    nibble.hasNibble = true;
    nibble.nibble = 0x21;
    cb::LinkNameTile t0;
    // The links differ in shape: none at all, a road name with its number and a label, two pool
    // labels, an entry with a nibble, and names with a direction. The first is empty, so a lookup
    // meets a link without entries at the start of the tile.
    t0.links = {{},
                {Name(id[0], 0), Name(id[2], 1, false), NumberLabel(1207, 5)},
                {PoolLabel("0123456789"), PoolLabel("abc")},
                {nibble, Name(id[0], 2)},
                {NumberLabel(3, 1), Name(id[2], 1), Name(id[8], 0)},
                {Name(id[3], 0, true, 2), Name(id[4], 0), Name(id[5], 3)}};
    cb::LinkNameTile t1;
    // Link 1 repeats the entries of link 1 in tile 0, so the same names and label occur in two
    // tiles.
    t1.links = {{Name(id[6], 2)}, {Name(id[0], 0), Name(id[2], 1, false), NumberLabel(1207, 5)}, {},
                {Name(id[7], 1, true, 1)}};
    t1.trailing = {1, 2, 3};
    return {{0, cb::BuildLinkNameBlock(t0)}, {1, cb::BuildLinkNameBlock(t1)}};
}

// Places: 0 and 1 countries, 2 a region, 3 a city, 4 a district.
cb::PlaceTableSpec Places(uint16_t version) {
    cb::PlaceTableSpec t;
    t.version = version;
    t.countries = {{276, 49, 0}, {826, 44, 0x0800 | 0x1008}};
    // Each value is the number of the parent place, with 0xFFFFFFFF for a country. District 4
    // leads to city 3, region 2 and then country 0; country 1 has no places below it.
    const std::vector<uint32_t> parents = {0xFFFFFFFF, 0xFFFFFFFF, 0, 2, 3};
    // Level 2 is left out, so the climb from city to region skips a level.
    const std::vector<uint8_t> levels = {0, 0, 1, 3, 4};
    for (uint32_t p = 0; p < parents.size(); ++p) {
        // Just the city, at level 3, gets the 0x40 flag.
        t.nameFlags.push_back(levels[p] == 3 ? 0x40 : 0);
        // Name entry, group and place all carry the same number p, so each step from one table to
        // the next gives p again in the sound card. An edit of one of these tables shows up as a
        // jump to another place.
        t.groupIndex.push_back(p);
        t.groups.push_back(p);
        t.placeNames.push_back(p);
        t.parents.push_back(parents[p]);
        t.placeBytes.push_back(levels[p]);
    }
    t.withValues = true;
    t.values = {10, 11, 12, 13, 14};
    t.withRelated = true;
    // Version 0x2002 gets six entries, one of them with high bits set (0xF0000003); the other
    // version gets five plain ones, as many as there are places.
    t.related = version == 0x2002 ? std::vector<uint32_t>{0xFFFFFFFF, 0xF0000003, 2, 1, 0, 7}
                                  : std::vector<uint32_t>{0xFFFFFFFF, 3, 2, 1, 0};
    return t;
}

// Each entry is a place number combined with the sides of the link it applies to. A link may have
// no entry, one for both sides, one for each side, or more than one for the same side, as the
// fifth link of the places in tile 0 has.
std::map<uint32_t, std::vector<uint8_t>> PlaceBlocks(bool postcodes) {
    using cb::kPlaceFirstSide;
    using cb::kPlaceSecondSide;
    const uint32_t both = kPlaceFirstSide | kPlaceSecondSide;
    // Postcodes use the numbers 7 to 9, which lie past the five places that Places writes.
    // QueryPlaces hands them to the place table as well, so they also serve as lookups beyond its
    // end.
    if (postcodes) {
        return {{0, cb::BuildLinkEntryBlock({{7 | both}, {8 | kPlaceFirstSide, 9 | kPlaceSecondSide}, {}, {7 | both},
                                             {cb::kNoPlaceId | kPlaceFirstSide, 8 | kPlaceSecondSide}, {}},
                                            cb::kNoPlaceId)},
                {1, cb::BuildLinkEntryBlock({{7 | both}, {}, {}, {}}, cb::kNoPlaceId)}};
    }
    return {{0, cb::BuildLinkEntryBlock({{2 | kPlaceFirstSide, 3 | kPlaceSecondSide},
                                         {3 | both},
                                         {},
                                         {4 | kPlaceFirstSide, cb::kNoPlaceId | kPlaceSecondSide},
                                         {2 | kPlaceFirstSide, 3 | kPlaceFirstSide, 1 | kPlaceSecondSide},
                                         {0 | kPlaceSecondSide}},
                                        cb::kNoPlaceId)},
            {1, cb::BuildLinkEntryBlock({{4 | both}, {4 | both}, {1 | kPlaceFirstSide}, {}}, cb::kNoPlaceId)}};
}

// The reference is 5000 or 6000 plus the link's index, so a value tells its tile and link: 6002
// belongs to link 2 of tile 1. The last link of tile 0 and link 1 of tile 1 have none.
std::map<uint32_t, std::vector<uint8_t>> RefBlocks() {
    return {{0, cb::BuildLinkEntryBlock({{5000}, {5001}, {5002}, {5003}, {5004}, {}}, 0xFFFFFFFF, false)},
            {1, cb::BuildLinkEntryBlock({{6000}, {}, {6002}, {6003}}, 0xFFFFFFFF, false)}};
}

// The code is split over two fields: bits 0 and 1 go to high and bit 2 to third. Code 5 therefore
// gives high 1 with third set, and code 2 gives high 2 with third clear.
cb::SignItem Item(const Variant& v, std::u16string_view text, uint8_t code = 0) {
    cb::SignItem it;
    it.text = Chars(v, text);
    it.length = static_cast<int>(text.size());
    it.high = static_cast<uint8_t>(code & 3);
    it.third = (code & 4) != 0;
    return it;
}

// The word after is stored low byte first, then the column and row offsets as signed bytes, so -1
// becomes 0xFF. Bytes 4 to 6 stay zero, and from byte 7 on the filler runs 'H', 'I' and so on. The
// size has to be at least 4.
std::vector<uint8_t> ViewRecord(uint16_t after, int8_t dc, int8_t dr, size_t size) {
    std::vector<uint8_t> r(size, 0);
    r[0] = static_cast<uint8_t>(after);
    r[1] = static_cast<uint8_t>(after >> 8);
    r[2] = static_cast<uint8_t>(dc);
    r[3] = static_cast<uint8_t>(dr);
    for (size_t k = 7; k < size; ++k) r[k] = static_cast<uint8_t>('A' + k);
    return r;
}

// Tile 0 has each kind of record, with several that share a link; tile 1 has just pairs and
// speeds, so the readers also meet a block without signposts, lanes, views or conditions.
std::map<uint32_t, std::vector<uint8_t>> GuidanceBlocks(const Variant& v) {
    cb::GuidanceTile t;
    t.links = kTiles[0].links;
    t.withIndexArray = true;
    t.indexArray = {1, 2};
    t.pairs = {{0x8000, 0x8001, 1}, {0x8000, 0x8002, 2}, {0x4003, 0x8004, 6}};
    t.speedPairs = {{50, 30}, {255, 255}, {80, 0}};
    // One index into speedPairs per link, with -1 for a link that has no speed: links 2 and 4
    // share the pair 80 and 0, and link 3 has none. Its length has to follow the link count of the
    // tile.
    t.speedOf = {0, 1, 2, -1, 2, 0};
    cb::Signpost a;
    a.linkAfter = 4;
    a.columnOffset = -1;
    a.wordBefore = 0x8002;
    a.recordWord = 77;
    a.groups[0] = {Item(v, u"11"), Item(v, u"12"), Item(v, u"13"), Item(v, u"14"), Item(v, u"15")};
    a.groups[1] = {Item(v, u"A 81", 4), Item(v, u"B 31", 2)};
    a.groups[2] = {Item(v, u"Stadt")};
    a.groups[2][0].high = 2;
    a.groups[3] = {Item(v, u"Ost", 5)};
    // The copy keeps the link after, the column offset and the word before, so this pair of links
    // has two signposts. That gives the walk in Signposts a second one to reach when it asks with
    // first set to false.
    cb::Signpost b = a;
    b.recordWord = 78;
    b.codePage = 1;
    b.groups = {};
    // In name form 1 the 'ä' is stored as 96, past the 95 codes of the shared table, so this text
    // depends on a language slot's table.
    b.groups[2] = {Item(v, u"Flughäfen")};
    cb::Signpost c = a;
    c.linkAfter = 1;
    c.columnOffset = 0;
    c.wordBefore = 0x4000;
    c.groups = {};
    c.groups[0] = {Item(v, u"7")};
    c.groups[3] = {Item(v, u"Nord", 2), Item(v, u"Sud", 4), Item(v, u"West", 1)};
    t.signposts = {a, b, c};
    t.withRecordWords = true;
    cb::LaneEntry e;
    e.word = 0x8001;
    // Three values here, and the masks below use three bits: 0b101 and 0b010 in the directions,
    // 0b001 and 0b110 in the connections. The entry named other has two values and masks of two
    // bits.
    e.values = {0, 0x00000003u | (1u << 15) | (1u << 29), 0};
    e.directions = {{0b101, 1, 0x03}, {0b010, 2, 0x41}};
    e.connections = {{0b001, {{0, 0, 0x8002}}}, {0b110, {{1, -1, 0x4003}, {0, 0, 0x8000}}}};
    cb::LaneEntry back;
    back.word = 0x4001;
    back.values = {7};
    cb::LaneEntry other;
    other.word = 0xC004;
    other.values = {1, 2};
    other.directions = {{0b11, 3, 0xFF}};
    other.connections = {{0b11, {{0, 1, 0x8000}}}};
    // Listed by rising word, 0x4001, 0x8001, 0xC004, which is not the order in which they are
    // filled in above. The first two belong to the two directions of link 1.
    t.lanes = {back, e, other};
    t.withLaneTail = true;
    // Map type 2 uses view records two bytes shorter, and is also the one type that gets view data
    // below.
    const size_t viewSize = v.mapType == 2 ? 20 : 22;
    t.views = {{2, ViewRecord(0x8000 | 5, 0, 0, viewSize)},
               {2, ViewRecord(0x8000 | 1, 0, 0, viewSize)},
               {4, ViewRecord(0x4000 | 3, -1, 0, viewSize)}};
    if (v.mapType == 2) t.viewData = {1, 2, 3};
    // Link 1 has two conditions, so the walk with FindCondition and NextCondition has a second
    // step to take; links 3 and 5 have one each.
    t.conditions = {{1, 0x2200, 0, 40, -1}, {1, 0x2200, 30, 0, 7}, {3, 0x1000, 9, 9, -1}, {5, 0x2200, 60, 0, 2}};

    cb::GuidanceTile u;
    u.links = kTiles[1].links;
    u.pairs = {{0x8000, 0x4001, 3}};
    u.speedPairs = {{30, 30}};
    u.speedOf = {-1, 0, 0, -1};
    return {{0, cb::BuildGuidanceBlock(t, v.guidanceVersion, v.width(), v.mapType)},
            {1, cb::BuildGuidanceBlock(u, v.guidanceVersion, v.width(), v.mapType)}};
}

// Table 58 x 64 + 1 in languages 9 (default), 0 and 7: a road with a
// segment, a point on it with links in two tiles, a point without linear
// references, an area; table 7 with one point.
cb::TmcSpec Tmc(uint16_t version) {
    // The name references count into stringsB and start at 0, 2, 4 and 5. Those with 0xA0 have two
    // strings before the next reference starts, those with 0x80 or 0x20 have one, so inserting a
    // string means renumbering the references after it.
    cb::TmcSpec s;
    s.version = version;
    s.stringsA = {"A 81", std::string(40, 'x')};
    s.stringsB = {"Autobahn", "Autoroute", "Kreuz Nord", "Noeud Nord", "Hessen", "Nur Deutsch"};
    cb::TmcTableSpec t;
    t.code = 58 * 64 + 1;
    t.languages = {9, 0, 7};
    t.defaultLanguage = 0;
    t.areas = {{100, 0xFFFF, 1, 2, cb::TmcNameRef(4, 0x80)}};
    t.linears = {{200, cb::TmcLinearRecord(0xFFFF, 0, cb::TmcNameRef(0, 0xA0), 0xFFFFFFFF, 0xFFFFFFFF)},
                 {201, cb::TmcLinearRecord(0, 0xFFFF, 0xFFFFFFFF, cb::TmcNameRef(2, 0xA0), cb::TmcNameRef(5, 0x20))}};
    cb::TmcPointSpec p;
    p.code = 300;
    p.negative = 299;
    p.positive = 301;
    p.firstName = cb::TmcNameRef(2, 0xA0);
    p.secondName = cb::TmcNameRef(4, 0x80);
    // 0xFFFF stands for no road, and other values are positions in linears. This point has its
    // road in the second field instead of the first, while q below uses the first.
    p.linear1 = 0xFFFF;
    p.linear2 = 1;
    p.groups = {{3, {0x8001, 0x4002}, {true, false}}, {4, {0x8000}, {true}}};
    cb::TmcPointSpec q;
    q.code = 150;
    q.firstName = cb::TmcNameRef(5, 0x20);
    q.linear1 = 0;
    t.points = {p, q};
    cb::TmcTableSpec u;
    u.code = 7;
    cb::TmcPointSpec r;
    r.code = 1;
    r.groups = {{9, {0x8003}, {false}}};
    u.points = {r};
    s.tables = {t, u};
    return s;
}

// Empty texts stand in the middle of one row and at the start of another, so entries of no length
// lie between filled ones.
cb::TmcTextSpec TmcTexts() {
    cb::TmcTextSpec spec;
    spec.codes = {11, 22, 33};
    spec.slotLanguages = {0x89, 7};
    spec.texts = {{"a", "bb", "ccc"}, {"d", "", "f"}, {"", "h", "i"}};
    return spec;
}

// The slot of each section in the numbering.
int SlotOf(Section s) {
    // There is no default case, so a compiler that checks enum switches can point out a new
    // section without a slot. A section needs both an entry here and its part in MakeCard.
    switch (s) {
        case Section::kGuidance: return kSlotGuidanceInfo;
        case Section::kPlaces: return kSlotLinkPlacesA;
        case Section::kPostcodes: return kSlotLinkPlacesB;
        case Section::kLinkNames: return kSlotLinkNames;
        case Section::kLinkRefs: return kSlotLinkRefs;
        case Section::kRoadNames: return kSlotRoadNames;
        case Section::kPlaceTable: return kSlotPlaceTable;
        case Section::kAux: return kSlotAuxNavigation;
        case Section::kTmcLocations: return kSlotTmcTable1;
        case Section::kTmcTexts: return kSlotTmcTable2;
    }
    return kSlotGuidanceInfo;
}

// Leaves bytes empty; MakeCard fills them through BuildLayer once the part is complete.
Parts BlockLayer(const char* name, uint16_t version, std::vector<uint8_t> specific,
                 std::map<uint32_t, std::vector<uint8_t>> blocks) {
    Parts p;
    p.blockLayer = true;
    p.name = name;
    p.version = version;
    p.specific = std::move(specific);
    p.blocks = std::move(blocks);
    return p;
}

// A section without blocks, which EditedCard edits as a whole whatever place the edit names.
Parts Raw(std::vector<uint8_t> bytes) {
    Parts p;
    p.bytes = std::move(bytes);
    return p;
}

// Writes the layer from the part's fields and does not look at p.bytes, so a changed block takes
// effect through a rebuild. The result is meant for use when ok is true; ok must not be null, and
// the error text is dropped.
std::vector<uint8_t> BuildLayer(const Parts& p, bool* ok) {
    cb::BlockLayerWriter w(p.name, p.version);
    w.SetSpecificHeader(p.specific);
    for (const auto& [tile, bytes] : p.blocks) w.SetBlock(tile, bytes);
    std::vector<uint8_t> out;
    std::string error;
    *ok = w.Build(&out, &error);
    return out;
}

// The card's sections by number. The text readers find a tile's links
// through the tile index alone, so the road level sections stay empty and
// the card stays small (about 40 KB): each run copies it and lays the
// edited section's bytes over its pages.
struct Card {
    Variant variant;
    LayerNumbering numbering;
    cb::ContainerOptions options;
    // Indexed by section number from the numbering, whereas parts is keyed by Section; SlotOf and
    // numbering.Section lead from one to the other.
    std::vector<std::vector<uint8_t>> sections;
    std::map<Section, Parts> parts;
    std::map<std::pair<Section, size_t>, std::vector<uint8_t>> blocks;  // as the layer holds them
    std::vector<uint8_t> file;            // the container as written
    // Counted in pages after kPagesAt, not in bytes, and in the same order as sections.
    std::vector<uint32_t> firstPage;      // of each section
};

// Pages lie plainly after the container header when there is no page
// table, section after section.
constexpr size_t kPagesAt = 4096;

size_t PageSize(const Card& c) { return size_t{1} << c.options.pageShift; }
// Rounds up: with pages of 1024 bytes, 1024 bytes take one page, 1025 take two, and an empty
// section takes none.
size_t PagesOf(const Card& c, size_t bytes) { return (bytes + PageSize(c) - 1) / PageSize(c); }

// The container of the card's sections, one of them replaced.
std::vector<uint8_t> Assemble(const Card& c, size_t replaced, std::span<const uint8_t> bytes) {
    // Pass sections.size() as replaced to write the card unchanged, since no index matches it.
    // Sections are added in number order, which the page positions in firstPage rely on. A failed
    // build gives an empty vector, which OpenedCard::Open turns down.
    cb::ContainerWriter container(c.options);
    for (size_t k = 0; k < c.sections.size(); ++k) {
        container.AddSection(k == replaced ? bytes : std::span<const uint8_t>(c.sections[k]), cb::PageCoding::kPlain);
    }
    std::string error;
    std::vector<uint8_t> out;
    if (!container.Build(&out, &error)) return {};
    return out;
}

// Builds one sound card in steps that depend on each other: number the layers, place header, code
// page and tile index, write the parts, assemble the container, then note where each section's
// pages start.
Card MakeCard(int variant) {
    Card c;
    c.variant = VariantOf(variant);
    const Variant& v = c.variant;
    cb::MapHeaderFields header;
    header.name = "text fuzz card";
    header.mapType = v.mapType;
    header.nameForm = v.nameForm;
    header.codeProperties = {0, 7, 34};  // neutral, French, a language with second parts
    header.featureFlags = 0xC0000000u;  // no optional feature groups
    // EditedCard works out file positions from page numbers alone, and that holds just for a
    // container without a page table whose pages are stored plainly.
    c.options.layout = cb::ContainerLayout::kNoTable;
    c.options.pageShift = 10;  // small pages: records and blocks cross page edges
    // Has to run before the sections are sized or placed, because the section count, the header's
    // number and each slot's section come from it.
    NumberMapLayers(c.numbering, v.mapType, true, false, false, false, false, false);
    c.sections.resize(c.numbering.sectionCount);
    c.sections[c.numbering.headerSection] = cb::BuildMapHeader(header);
    c.sections[c.numbering.Section(kSlotCodePage)] = cb::BuildCodePageSection(CodePage(v));
    cb::TileIndexWriter tiles;
    for (const TileSpec& t : kTiles) {
        cb::TileRecord r;
        r.column = t.column;
        r.row = t.row;
        r.linkCounts = {0, 0, 0, 0, t.links};
        // Two nodes per link, all at the same level as the links.
        r.nodeCounts = {0, 0, 0, 0, static_cast<uint16_t>(2 * t.links)};
        tiles.AddTile(r);
    }
    c.sections[c.numbering.Section(kSlotTileIndex)] = tiles.Build();

    // Written once and used twice: its offsets go into the link name blocks and its bytes become
    // the road name section. Two separate builds would have to agree byte for byte.
    const cb::RoadNameSection names = RoadNames(v);
    c.parts[Section::kGuidance] = BlockLayer("guidance", v.guidanceVersion, {}, GuidanceBlocks(v));
    c.parts[Section::kPlaces] = BlockLayer("places", 0x2000, {}, PlaceBlocks(false));
    c.parts[Section::kPostcodes] = BlockLayer("postcodes", 0x2000, {}, PlaceBlocks(true));
    c.parts[Section::kLinkNames] = BlockLayer("linknames", 0x2000, cb::LinkNameLayerHeader(3), LinkNameBlocks(names));
    c.parts[Section::kLinkRefs] = BlockLayer("linkrefs", 0x2000, {7}, RefBlocks());
    c.parts[Section::kRoadNames] = Raw(names.bytes);
    c.parts[Section::kPlaceTable] = Raw(cb::BuildPlaceTableSection(Places(v.tableVersion)));
    c.parts[Section::kAux] = Raw(cb::BuildNaviAuxSection(0x2002, 0x12345678, 9));
    c.parts[Section::kTmcLocations] = Raw(cb::BuildTmcLocationSection(Tmc(v.tableVersion)));
    c.parts[Section::kTmcTexts] = Raw(cb::BuildTmcTextSection(TmcTexts()));
    for (auto& [s, p] : c.parts) {
        if (p.blockLayer) {
            bool ok = false;
            p.bytes = BuildLayer(p, &ok);
            for (size_t t = 0; t < kTiles.size(); ++t) {
                const auto it = p.blocks.find(static_cast<uint32_t>(t));
                std::vector<uint8_t> b = it == p.blocks.end() ? std::vector<uint8_t>{} : it->second;
                // Rounds up to a multiple of 8, so a block of 13 bytes is kept as 16. An empty
                // block stays empty.
                if (!b.empty()) b.resize((b.size() + 7) / 8 * 8, 0);  // the writer pads blocks
                c.blocks[{s, t}] = std::move(b);
            }
        }
        c.sections[c.numbering.Section(SlotOf(s))] = p.bytes;
    }
    // Has to come after the loop, which fills in the sections that are written here.
    c.file = Assemble(c, c.sections.size(), {});
    uint32_t page = 0;
    for (const auto& bytes : c.sections) {
        // A running sum of page counts: sections of 500, 0 and 2000 bytes start at pages 0, 1 and
        // 1, and the next one at page 3.
        c.firstPage.push_back(page);
        page += static_cast<uint32_t>(PagesOf(c, bytes.size()));
    }
    return c;
}

// The cards are built together on the first call and kept for the whole run, so the reference
// stays valid; callers copy what they want to change. The variant should not be negative. A new
// variant needs a case in VariantOf and an entry in this list.
const Card& CardOf(int variant) {
    static const std::array<Card, kVariants> cards = {MakeCard(0), MakeCard(1), MakeCard(2)};
    return cards[static_cast<size_t>(variant % kVariants)];
}

void Apply(const Edit& e, std::vector<uint8_t>& bytes) {
    // The modulus is size plus one, so an edit may also start right at the end, and an empty
    // vector gives position 0 instead of a division by zero. With 10 bytes, offset 25 becomes 3.
    const size_t at = e.offset % (bytes.size() + 1);
    switch (e.mode) {
        case Mode::kOverwrite:
            // Grows the bytes when the data runs past the end, and does not shorten them.
            if (at + e.data.size() > bytes.size()) bytes.resize(at + e.data.size());
            std::copy(e.data.begin(), e.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case Mode::kReplace: {
            // Limited to what is left after the position: with 10 bytes, position 3 and a cut of
            // 20, seven bytes go. The new data may be longer or shorter than the cut, so what
            // follows it moves.
            const size_t cut = std::min<size_t>(e.cut, bytes.size() - at);
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + cut));
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), e.data.begin(), e.data.end());
            break;
        }
        case Mode::kCutAndAppend:
            // Drops everything from the position on before the data is added, so the result ends
            // with the edit's data.
            bytes.resize(at);
            bytes.insert(bytes.end(), e.data.begin(), e.data.end());
            break;
    }
}

}  // namespace

// The counterpart of DecodeEdit: ten bytes of fields, then the data. Section, options, place and
// mode take one byte each, the offset four and the cut two, low bytes first. A change to the
// layout has to be made in both functions.
std::vector<uint8_t> EncodeEdit(const Edit& e) {
    std::vector<uint8_t> out;
    out.push_back(e.section);
    out.push_back(static_cast<uint8_t>((e.variant & 3) | (e.foldNames ? 4 : 0)));
    out.push_back(e.place);
    out.push_back(static_cast<uint8_t>(e.mode));
    Put16(out, static_cast<uint16_t>(e.offset));
    Put16(out, static_cast<uint16_t>(e.offset >> 16));
    Put16(out, e.cut);
    out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

Edit DecodeEdit(std::span<const uint8_t> b) {
    Edit e;
    e.section = b.size() > 0 ? b[0] : 0;
    const uint8_t options = b.size() > 1 ? b[1] : 0;
    // Two bits can hold 3, so the remainder brings the value back into range; with three variants,
    // 3 becomes 0.
    e.variant = static_cast<uint8_t>((options & 3) % kVariants);
    e.foldNames = (options & 4) != 0;
    e.place = b.size() > 2 ? b[2] : 0;
    // Three is the number of modes that Apply handles. Without the remainder a larger byte would
    // match no case there and the edit would do nothing.
    e.mode = static_cast<Mode>((b.size() > 3 ? b[3] : 0) % 3);
    e.offset = Get16(b, 4) | (uint32_t{Get16(b, 6)} << 16);
    e.cut = Get16(b, 8);
    // An input of ten bytes or fewer leaves the data empty, which still makes an edit that can cut
    // bytes out.
    if (b.size() > 10) e.data.assign(b.begin() + 10, b.end());
    return e;
}

// Has to name the same sections that MakeCard builds with BlockLayer, since EditedCard goes by the
// flag in the part and not by this function.
bool IsBlockLayer(Section s) {
    return s == Section::kGuidance || s == Section::kPlaces || s == Section::kPostcodes ||
           s == Section::kLinkNames || s == Section::kLinkRefs;
}

// Refers into the shared card, so it stays valid after the call. MakeCard adds a part for each
// section SlotOf names; for one without a part, at would throw.
const std::vector<uint8_t>& SectionBytes(int variant, Section s) { return CardOf(variant).parts.at(s).bytes; }

// Gives an empty vector for a raw section or a tile the card does not hold. That vector is static,
// so the returned reference outlives the call.
const std::vector<uint8_t>& BlockBytes(int variant, Section s, size_t tile) {
    static const std::vector<uint8_t> none;
    const Card& c = CardOf(variant);
    const auto it = c.blocks.find({s, tile});
    return it == c.blocks.end() ? none : it->second;
}

// Returns the card's file with one edit in it, or an empty vector when there are no sections to
// choose from, the edited part grows past kMaxEditedBytes, or the layer cannot be written.
std::vector<uint8_t> EditedCard(std::span<const Section> sections, const Edit& e) {
    if (sections.empty()) return {};
    const Section s = sections[e.section % sections.size()];
    const Card& card = CardOf(e.variant);
    const Parts& sound = card.parts.at(s);
    std::vector<uint8_t> bytes;
    // Place 0 edits the finished section, its headers included. A higher place edits one tile's
    // block before the layer is written, so the writer's own tables fit the new block and the
    // reader gets through to its content. With two tiles, places 1 and 3 both mean tile 0.
    if (sound.blockLayer && e.place > 0) {
        // A copy, because the shared card must stay sound for the runs that follow.
        Parts p = sound;
        const auto tile = static_cast<uint32_t>((e.place - 1u) % kTiles.size());
        std::vector<uint8_t>& block = p.blocks[tile];
        Apply(e, block);
        if (block.size() > kMaxEditedBytes) return {};
        bool ok = false;
        bytes = BuildLayer(p, &ok);
        if (!ok) return {};
    } else {
        bytes = sound.bytes;
        Apply(e, bytes);
        if (bytes.size() > kMaxEditedBytes) return {};
    }
    const uint8_t edited = card.numbering.Section(SlotOf(s));
    // A different number of pages would move the sections behind this one, so the container is
    // written anew. With pages of 1024 bytes, going from 1500 to 2000 bytes keeps two pages and
    // takes the short way below; 2100 bytes need a third page.
    if (PagesOf(card, bytes.size()) != PagesOf(card, card.sections[edited].size())) {
        return Assemble(card, edited, bytes);
    }
    // The same pages: the card as written with the section's pages
    // holding the new bytes (the last one padded with zeros).
    std::vector<uint8_t> file = card.file;
    // A section whose first page is 5 starts at 4096 + 5 x 1024 = 9216.
    const size_t at = kPagesAt + size_t{card.firstPage[edited]} * PageSize(card);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    // Clears what the sound section had behind the new end, so a shortened section does not keep
    // its old tail.
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(at + bytes.size()),
              file.begin() + static_cast<std::ptrdiff_t>(at + PagesOf(card, bytes.size()) * PageSize(card)), uint8_t{0});
    return file;
}

// ---- Opening ----

OpenedCard::OpenedCard() = default;

// Closes in the reverse of the order in Open, since the tiles read through the database and the
// database through the file. It also runs after an Open that stopped halfway.
OpenedCard::~OpenedCard() {
    tiles_.Close();
    db_.Close();
    file_.Close();
}

// False means the card cannot be queried. The bytes are moved into the file, so the caller does
// not need to keep them.
bool OpenedCard::Open(std::vector<uint8_t> bytes) {
    // Both parts are registered before the database is opened and before GetMapHeader asks it for
    // the header.
    RegisterMapHeaderPart();
    search::RegisterCodePagePart();
    if (bytes.empty() || file_.OpenMemory(std::move(bytes), "fuzz") != 0) return false;
    // The real map type is not known until the header has been read, so the layers are first
    // numbered as for type 4.
    NumberMapLayers(db_.layers(), 4, true, false, false, false, false, false);
    if (db_.Open(&file_, 1 << 15) != 0) return false;
    const MapHeader* header = GetMapHeader(&db_);
    if (!header) return false;
    // Numbers the layers again by the header's own values, before the tile index and the readers
    // look up their sections.
    NumberMapLayersFor(db_.layers(), *header, true);
    tiles_.Open(&db_);
    return true;
}

// ---- Queries ----

namespace {

// Tiles to ask for: the card's, and one it does not hold.
std::vector<LinkRef> TileRefs() {
    std::vector<LinkRef> out;
    for (const TileSpec& t : kTiles) out.push_back({t.column, t.row, 0});
    out.push_back({7, -3, 0});
    return out;
}

// No direction, each of the two alone, and the whole mask.
constexpr uint16_t kDirections[] = {0, kDirEndToStart, kDirStartToEnd, kDirMask};

// Output buffers are exactly as large as a call may fill, so that a write
// past what the reader promises is caught.
std::vector<char16_t> Buffer(int n) { return std::vector<char16_t>(static_cast<size_t>(std::max(n, 1))); }

// Every way the program reads the current record of the road names.
void ReadRecord(RoadNameLayer& roads) {
    (void)roads.Text();
    // Works on the record read last, so NameTexts calls it just after a successful read.
    int start = 0;
    const int core = std::min(roads.GetCoreLength(&start), kRoadTextMax);
    roads.GetNameText(start, core, Buffer(core).data());
    bool noSeparator = false;
    const int suffix = std::min(roads.GetSuffixInfo(&noSeparator, &start), kRoadTextMax);
    roads.GetNameText(start, suffix, Buffer(suffix).data());
    // The character in front of the suffix. When the suffix starts at 0 this asks for position -1.
    roads.GetNameText(start - 1, 1, Buffer(1).data());
    const int length = std::min(roads.length(), kRoadTextMax);
    std::vector<char16_t> second = Buffer(kRoadTextMax);
    int secondCount = 0;
    roads.GetNameText(0, length, Buffer(length).data(), &secondCount, second.data());
    IsNameClass2(roads);
    IsNameClass3(roads);
}

// The id is a name's number when byNumber is set, and otherwise its offset in the section.
void NameTexts(RoadNameLayer& roads, int64_t id, bool byNumber) {
    std::vector<char16_t> second = Buffer(kRoadTextMax);
    uint8_t parts[6];
    int secondCount = 0;
    // Whole, with affixes and parts, to short capacities, with the second
    // part: as the screens, guidance and search ask.
    for (const int capacity : {kRoadTextMax, 12, 1}) {
        std::vector<char16_t> out = Buffer(capacity);
        GetRoadNameText(roads, false, false, byNumber, id, out.data(), capacity);
        GetRoadNameText(roads, false, false, byNumber, id, out.data(), capacity, nullptr, &secondCount, second.data());
        GetRoadNameText(roads, true, false, byNumber, id, out.data(), capacity, parts);
        GetRoadNameText(roads, true, false, byNumber, id, out.data(), capacity, parts, &secondCount, second.data());
        GetRoadNameText(roads, false, false, byNumber, id, out.data(), capacity, parts);
    }
    // Reads the record again, because ReadRecord needs a current record whatever the calls above
    // left behind.
    if ((byNumber ? roads.ReadById(static_cast<uint32_t>(id)) : roads.ReadAt(static_cast<uint32_t>(id))) == 0) {
        ReadRecord(roads);
    }
}

}  // namespace

void QueryNames(OpenedCard& card) {
    LinkNameLayer links;
    RoadNameLayer roads;
    // The two layers are opened independently: without links the road names are still read by
    // number and by the fixed ids below, and without road names the links are still walked.
    const bool haveLinks = links.Open(&card.tiles(), &card.db()) == 0;
    const bool haveRoads = roads.Open(&card.db()) == 0;
    // Name ids the links point at, each read once below (with a few the
    // section may not hold).
    std::set<uint32_t> ids = {0u, RoadNameLayer::kOffsetTable, 600u, 0xFFFFFFF0u};
    if (haveLinks) {
        std::vector<LinkName> names(std::max<size_t>(links.maxNames(), 1) + 2);
        std::vector<LinkName> one(1);
        for (const LinkRef& tile : TileRefs()) {
            if (links.LoadTile(tile) != 0) continue;
            const uint32_t total = links.tileLinkCount();
            // Includes the index just past the last link. The limit of 256 keeps a run short when
            // the edited tile claims a large count.
            for (uint32_t i = 0; i <= total && i < 256; ++i) {
                const LinkRef link{tile.column, tile.row, static_cast<uint16_t>(i | kDirStartToEnd)};
                const int count = links.CountNames(i);
                links.HasKind2Name(i);
                const int n = links.GetNames(i, names.data(), static_cast<int>(names.size()));
                links.GetNames(i, one.data(), 1);
                // Exactly as many entries as CountNames promised, so a GetNames that wrote more
                // than that would run past the buffer.
                std::vector<LinkName> exact(static_cast<size_t>(std::max(count, 0)));
                links.GetNames(i, exact.data(), count);
                for (int k = 0; k < n; ++k) {
                    const LinkName& name = names[static_cast<size_t>(k)];
                    // Labels carry a number or a text of their own, so just the other entries lead
                    // to a road name.
                    if (!name.label && name.id != kNoNameId) ids.insert(name.id);
                }
                for (const bool prefer : {false, true}) {
                    const int64_t id = GetLinkNameId(links, link, std::max<int>(links.maxNames(), 1), prefer);
                    if (id >= 0 && id != kNoNameId) ids.insert(static_cast<uint32_t>(id));
                }
            }
            links.CountNames(total + 7);
        }
        // The numbers on either side of the valid range, -1 and the tile count itself.
        links.LoadTileNo(-1);
        links.LoadTileNo(static_cast<int32_t>(card.tiles().tileCount()));
    }
    if (!haveRoads) return;
    const uint32_t n = std::min<uint32_t>(roads.nameCount(), 64);
    // Includes the number after the last name when the section has at most 64 of them.
    for (uint32_t k = 0; k <= n; ++k) NameTexts(roads, k, true);
    for (const uint32_t id : ids) NameTexts(roads, id, false);
}

void QueryPlaces(OpenedCard& card) {
    LinkPlaceLayer places, postcodes;
    LinkRefLayer refs;
    PlaceTable table;
    NaviAuxTable aux;
    const bool havePlaces = places.Open(&card.tiles(), &card.db(), 1) == 0;
    const bool havePostcodes = postcodes.Open(&card.tiles(), &card.db(), 0) == 0;
    const bool haveRefs = refs.Open(&card.tiles(), &card.db()) == 0;
    // The result is not looked at, so the lookups below also run on a table that did not open.
    table.Open(&card.db());
    if (aux.Open(&card.db()) == 0) {
        (void)aux.value();
    }
    // The place table by place and by name entry, a little past its ends.
    auto place = [&](int32_t p) {
        // The entry found for the place is the index for the calls further down, while the calls
        // on the country use the top place.
        const int32_t entry = table.GetValue32(p);
        table.GetParent(p);
        uint8_t b = 0;
        table.GetByte(p, &b);
        const uint8_t top = GetTopPlace(table, p);
        table.CountryCode(top);
        table.DiallingCode(top);
        table.CountryFlags(top);
        uint16_t flags = 0;
        table.GetValue16(entry, &flags);
        table.GetByte(table.GetIndirect(entry), &b);
        table.GetOptionalA(entry);
        table.GetOptionalB(entry);
    };
    // Limited to 64 while still unsigned, so a very large count cannot turn negative in the cast.
    const int32_t placeCount = static_cast<int32_t>(std::min<uint32_t>(table.placeCount(), 64));
    for (int32_t p = -1; p <= placeCount; ++p) place(p);
    const int32_t entries = static_cast<int32_t>(std::min<uint32_t>(table.nameEntryCount(), 64));
    for (int32_t e = -1; e <= entries; ++e) {
        uint16_t flags = 0;
        table.GetValue16(e, &flags);
        table.GetIndirectA(e);
        table.GetIndirect(e);
        table.GetOptionalA(e);
        table.GetOptionalB(e);
    }
    const int32_t groups = static_cast<int32_t>(std::min<uint32_t>(table.groupCount(), 64));
    for (int32_t g = -1; g <= groups; ++g) table.GetIndirectB(g);

    for (const LinkRef& tile : TileRefs()) {
        for (LinkPlaceLayer* layer : {&places, &postcodes}) {
            if (!(layer == &places ? havePlaces : havePostcodes) || layer->LoadTile(tile) != 0) continue;
            const uint32_t total = layer->tileLinkCount();
            for (uint32_t i = 0; i <= total && i < 256; ++i) {
                int32_t first = -1, second = -1;
                layer->GetPlaces(i, &first, &second);
                place(first);
                place(second);
                std::vector<int32_t> firsts(8), seconds(8);
                // The loop below indexes both vectors by this count, so it relies on the reader
                // returning no more than the 8 it was given room for.
                const int n = layer->GetPlacesEx(i, firsts.data(), seconds.data(), 8);
                for (int k = 0; k < n; ++k) {
                    // The levels 0 to 4 cover those that Places gives its places, and level 2,
                    // which none of them has.
                    for (int level = 0; level <= 4; ++level) {
                        uint16_t sides = 0;
                        layer->MatchPlace(table, level, firsts[static_cast<size_t>(k)], i, &sides);
                        layer->MatchPlace(table, level, seconds[static_cast<size_t>(k)], i, &sides);
                    }
                }
                std::vector<int32_t> first1(1), second1(1);
                layer->GetPlacesEx(i, first1.data(), second1.data(), 1);
            }
        }
        if (haveRefs && refs.LoadTile(tile) == 0) {
            for (uint32_t i = 0; i <= refs.tileLinkCount() && i < 256; ++i) {
                uint32_t ref = 0;
                refs.GetRef(i, &ref);
            }
        }
        // The dialling code of each link and direction, as the phone
        // numbers of the point-of-interest screens ask for it.
        for (uint16_t i = 0; i <= kTiles[0].links; ++i) {
            // Runs outside the checks above, so the dialling code is also asked for in a tile the
            // card does not hold, and for the index past the last link.
            for (const uint16_t dir : {kDirEndToStart, kDirStartToEnd}) {
                LinkDiallingCode code(places, table, LinkRef{tile.column, tile.row, static_cast<uint16_t>(i | dir)});
                code.DiallingCode();
            }
        }
    }
}

namespace {

// Signposts of a link after, from every link before in the tile and its
// neighbours, as the instruction texts walk them.
void Signposts(GuidanceInfoLayer& gi, const LinkRef& tile, uint32_t after, uint32_t total) {
    // The next signpost of a pair continues from whatever is current.
    gi.GetJunctionInfo(after, tile.column, tile.row, kDirStartToEnd, false);
    // A link without a record ends here, which saves the walk over nine tiles, up to eight links
    // and two directions.
    if (gi.FindRecord(after) == 0) return;
    for (int dc = -1; dc <= 1; ++dc) {
        for (int dr = -1; dr <= 1; ++dr) {
            for (uint32_t before = 0; before < total && before < 8; ++before) {
                for (const uint16_t dir : {kDirEndToStart, kDirStartToEnd}) {
                    bool first = true;
                    // The first call starts a pair and the later ones continue from the signpost
                    // found before, so the order of calls matters. Sixteen steps bound the walk
                    // should edited data keep leading on.
                    for (int steps = 0; steps < 16; ++steps, first = false) {
                        if (gi.GetJunctionInfo(after, tile.column + dc, tile.row + dr,
                                               static_cast<uint16_t>(before | dir), first) != 1) {
                            break;
                        }
                        (void)gi.recordWord();
                        (void)gi.signCodePage();
                        // The sound card fills groups 0 to 3, so 4 and 5 ask beyond them; the
                        // items run from -1 to one past the last for the same reason.
                        for (int g = 0; g <= 5; ++g) {
                            const int items = gi.SignItemCount(g);
                            for (int k = -1; k <= items; ++k) {
                                gi.SignItemText(g, k);
                                gi.SignItemLetter(g, k);
                                gi.SignItemFlag(k);
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

void QueryGuidance(OpenedCard& card) {
    GuidanceInfoLayer gi;
    if (gi.Open(&card.tiles(), &card.db()) != 0) return;
    for (const LinkRef& tile : TileRefs()) {
        if (gi.LoadTile(tile) != 0) continue;
        // The pair loop below is quadratic: with the limit of 64 it makes 65 x 65 x 4 = 16900
        // lookups per tile.
        const uint32_t total = std::min<uint32_t>(gi.tileLinkCount(), 64);
        for (uint32_t i = 0; i <= total; ++i) {
            for (const uint16_t dir : kDirections) gi.GetSpeedLimit(i, dir);
            for (uint32_t j = 0; j <= total; ++j) {
                for (const uint16_t d1 : {kDirEndToStart, kDirStartToEnd}) {
                    for (const uint16_t d2 : {kDirEndToStart, kDirStartToEnd}) {
                        uint8_t pairByte = 0;
                        gi.FindTurnPair(static_cast<uint16_t>(i | d1), static_cast<uint16_t>(j | d2), &pairByte);
                    }
                }
            }
            // Conditions of the link, as the speed-limit widget walks them.
            GuidanceCondition rec;
            if (gi.FindCondition(i, &rec)) {
                int steps = 0;
                // NextCondition moves rec on in place. The step limit ends the walk even if edited
                // records keep giving a next one.
                do {
                    GuidanceInfoLayer::GetKind24Value(rec);
                } while (gi.NextCondition(&rec) && ++steps < 64);
            }
            Signposts(gi, tile, i, total);
            // Lanes of each direction, their items and connections.
            for (const uint16_t dir : kDirections) {
                const uint16_t word = static_cast<uint16_t>(i | dir);
                // Selects the match that GetMatchInfo, CopyMatchData and GetMatchItems then read,
                // so it has to come first for each direction.
                if (gi.SearchLinkLanes(word) != 1) continue;
                uint16_t dirs = 0;
                const int m = gi.GetMatchInfo(&dirs);
                if (m <= 0) continue;
                // CopyMatchData gets no capacity, so the vector has to have the size GetMatchInfo
                // reported.
                std::vector<LaneItem> items(static_cast<size_t>(m));
                if (gi.CopyMatchData(items.data()) != 0) continue;
                for (int lane = -1; lane <= m; ++lane) {
                    // The lanes -1 and m are meant for GetMatchItems below and have no element in
                    // items.
                    if (lane >= 0 && lane < m) GuidanceInfoLayer::MatchesDirections(word, items[static_cast<size_t>(lane)]);
                    std::vector<std::vector<LinkRef>> connections;
                    gi.GetMatchItems(lane, &connections);
                }
            }
            gi.SearchLinkPair(i);
            // Junction views from the link to every link of the tile and
            // its neighbours.
            for (const uint16_t dir : {kDirEndToStart, kDirStartToEnd}) {
                const LinkRef before{tile.column, tile.row, static_cast<uint16_t>(i | dir)};
                for (int dc = -1; dc <= 1; ++dc) {
                    for (int dr = -1; dr <= 1; ++dr) {
                        for (uint32_t after = 0; after <= total && after < 8; ++after) {
                            JunctionView view{};
                            gi.GetJunctionView(before,
                                               LinkRef{static_cast<int16_t>(tile.column + dc),
                                                       static_cast<int16_t>(tile.row + dr), static_cast<uint16_t>(after)},
                                               &view);
                        }
                    }
                }
            }
        }
    }
    gi.LoadTileNo(-1);
}

void QueryTmc(OpenedCard& card) {
    TmcTextTable texts;
    if (texts.Open(&card.db()) == 0) {
        (void)texts.codes();
        (void)texts.languageBytes();
    }
    TmcLocationTable t;
    if (t.Open(&card.db()) != 0) return;
    std::vector<uint16_t> tables;
    for (const TmcTableDescriptor& d : t.tables()) tables.push_back(d.code);
    // Shortened before 0xFFFF is added, so the code meant to have no table is not cut off.
    if (tables.size() > 8) tables.resize(8);
    tables.push_back(0xFFFF);
    for (const uint16_t table : tables) {
        uint32_t count = 0;
        std::vector<uint16_t> codes;
        if (t.GetCodes(table, &count, &codes) != 0) continue;
        std::vector<uint16_t> asked(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(codes.size(), 32)));
        asked.push_back(0);
        asked.push_back(0xFFFF);
        // The same lookups with the list of codes at hand and with an empty list, to take both
        // ways through FindLocation.
        for (const bool sorted : {true, false}) {
            for (const uint16_t code : asked) {
                if (t.FindLocation(table, code, sorted ? std::span<const uint16_t>(codes) : std::span<const uint16_t>{}) != 0) {
                    continue;
                }
                // Refers to the table's current location, which is set by the FindLocation just
                // above.
                const TmcLocation& l = t.current();
                std::u16string text;
                // The sound table lists 9, 7 and 0; 12 is in neither of the card's tables and asks
                // for a name in a missing language.
                for (const int language : {9, 7, 0, 12}) {
                    t.GetText(l.firstName, language, &text);
                    t.GetText(l.secondName, language, &text);
                    t.GetText(l.linear.firstName, language, &text);
                    t.GetText(l.areaName, language, &text);
                    t.GetPrimaryName(language, &text);
                    t.GetLinearFirstName(language, &text);
                    t.GetLinearSecondName(language, &text);
                    t.GetLinearRoadName(language, &text);
                }
                std::string number;
                t.GetRoadNumber(&number);
                for (const TmcPointGroup& g : t.LinkGroups()) (void)g.words.size();
                TmcLinear linear;
                // Either number may be 0xFFFF, as in the card's own points, so these calls also
                // ask for a road that does not exist.
                t.ReadEntry(l.linear1, &linear);
                t.ReadEntry(l.linear2, &linear);
                t.ReadEntry(l.linear.parent, &linear);
            }
        }
        TmcLinear linear;
        for (uint16_t n = 0; n < 8; ++n) t.ReadEntry(n, &linear);
    }
    // The second buffer is shorter than most strings of the card, such as "Autobahn", so the text
    // has to be cut to fit.
    std::vector<char> buffer(256), small(4);
    for (uint32_t k = 0; k < 16; ++k) {
        t.GetStringA(k, buffer.data(), static_cast<int>(buffer.size()));
        t.GetStringB(k, buffer.data(), static_cast<int>(buffer.size()));
        t.GetStringB(k, small.data(), static_cast<int>(small.size()));
    }
}

// One whole run. An edit that gives no card, or a card that does not open, ends without a query;
// the result is 0 in each case.
int Run(std::span<const uint8_t> input, std::span<const Section> sections, void (*query)(OpenedCard&)) {
    const Edit e = DecodeEdit(input);
    // Display folding is a program-wide switch: each run sets it.
    SetKeepNameCase(!e.foldNames);
    OpenedCard card;
    if (card.Open(EditedCard(sections, e))) query(card);
    // Puts the switch back, so folding chosen by this input does not carry over to code that runs
    // later in the same process.
    SetKeepNameCase(true);
    return 0;
}

}  // namespace nav::fuzz::maptexts
