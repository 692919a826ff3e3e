// The street table over damaged section bytes, beside a sound character
// table and road names, on maps of type 1, 2, 4 and one without number
// data: every region selected, its places' streets selected and walked,
// each street's links read and found again, the numbers of every flagged
// link read and skipped (the two must end at the same byte), extension
// items read, and the street names searched with each kind filter. What
// the header promises of the answers is checked as they come; the
// sanitizers watch every read.
//
// Input: byte 0 picks the map type (bits 0-1: 4, 1, 2, 3). With bit 7
// clear, the rest is patches {u16 offset, byte} applied past the head of
// a sound table written for that map type; with bit 7 set, byte 1 is the
// road-name count and the rest is the section from offset 512 on, behind
// a valid head.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/road_block_writer.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/cardbuilder/street_table_writer.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"
#include "nav/search/house_number_table.h"
#include "search_user_inputs.h"

namespace {

namespace cb = nav::cardbuilder;
using nav::fuzz::Expect;
using nav::search::CodedChar;
using nav::search::HouseNumberTable;
using nav::search::LinkNumberBlock;
using nav::search::StreetLinks;

// Sections of the type-4 numbering that all four map types share here.
constexpr uint32_t kRoadNamesSection = 18;
constexpr uint32_t kStreetTableSection = 23;
// The start of the section that patches and raw input leave intact, so that damage falls on the
// data behind it.
constexpr size_t kHeadBytes = 512;
constexpr uint32_t kMostNames = 64;
constexpr int kMostRegions = 4;
constexpr int kMostPlaces = 4;
// These limits bound the work per input, since counts read from damaged bytes can be very large.
constexpr int kMostStreets = 12;
constexpr uint32_t kMostLinks = 48;
// Indexed by the low two bits of the first input byte. Type 3 is the one that gets no number data.
constexpr int kMapTypes[4] = {4, 1, 2, 3};

cb::RoadNameRecord StreetName(std::u16string_view text) {
    cb::RoadNameRecord r;
    // Codes start at 1 for the space, so 'A' (0x41) becomes 0x22 and 0 is never produced. The text
    // must hold only characters from 0x20 up.
    for (char16_t c : text) r.text.push_back(static_cast<uint8_t>(c - 0x20 + 1));
    r.length = static_cast<int>(text.size());
    return r;
}

const std::vector<uint8_t>& RoadNames() {
    static const std::vector<uint8_t> bytes = [] {
        constexpr std::u16string_view kNames[] = {u"BERN", u"BERGWEG", u"STEG", u"GAMPEL", u"AU 2", u"BASEL"};
        std::vector<cb::RoadNameRecord> records;
        // The six names repeat up to 64 records, so record 6 is BERN again and equal names occur
        // under different numbers.
        for (uint32_t k = 0; k < kMostNames; ++k) records.push_back(StreetName(kNames[k % std::size(kNames)]));
        return cb::BuildRoadNameSection(records, 1).bytes;
    }();
    return bytes;
}

// Builds one trie entry from a path of characters. A tail of 0 means none and is stored as -1,
// since a token is a number of its own.
cb::NameTrieEntry Listed(std::u16string_view path, uint32_t entry, char16_t tail = 0, uint16_t flags = 0) {
    cb::NameTrieEntry e;
    for (char16_t c : path) e.labels.push_back(nav::fuzz::AreaToken(c));
    e.entry = entry;
    e.flags = flags;
    e.tailToken = tail ? nav::fuzz::AreaToken(tail) : -1;
    return e;
}

// Hands the bytes to the writer as they are. The result is an optional because that is what a
// street's list of numbers holds, one per link.
std::optional<cb::LinkNumbersSpec> Raw(std::vector<uint8_t> bytes, bool countByte = false) {
    cb::LinkNumbersSpec s;
    s.raw = std::move(bytes);
    s.countByte = countByte;
    return s;
}

cb::StreetTileSpec Tile(int16_t column, int16_t row, std::vector<uint16_t> links) {
    cb::StreetTileSpec t;
    t.column = column;
    t.row = row;
    t.links = std::move(links);
    return t;
}

// Number data of six links in the coding of a map type (raw bytes: the
// forms the format has, with and without head bytes).
std::vector<std::optional<cb::LinkNumbersSpec>> Numbers(int mapType, bool setKinds) {
    // Type 2 has a coding of its own and ignores setKinds; the other types share the list below.
    if (mapType == 2) {
        return {Raw({0x5A, 0x01, 0x09, 0x04, 0x02, 0x00}),
                Raw({0x40, 0x89, 0xC2, 0x0A, 0x07, 0x01, 0x09}),
                Raw({0x40, 0xB0, 0x11, 0x01, 0x85, 0x8C, 0xE7}),
                Raw({0xD0, 0x03, 0x09, 0x82, 0x09, 0x0B, 0x09, 0x0D}),
                Raw({0xD0, 0x03, 0x09, 0x70, 0x02, 0x71, 0x10, 0x05, 0x01, 0x11, 0x07, 0x02}),
                Raw({0x02, 0x91, 0x50, 0x01, 0x03, 0x55, 0x03, 0x05, 0x04, 0x06}, true)};
    }
    const std::vector<std::vector<uint8_t>> data = {
        {0x5A, 0x01, 0x09, 0x04, 0x02, 0x00},
        {0x40, 0x21, 0x05, 0x40, 0x01, 0x09},
        {0x40, 0xD1, 0x40, 0x02, 0x03, 0x05, 0x07},
        {0x40, 0xF1, 0x0B, 0x10, 0x02, 0x04},
        {0x40, 0x81, 0x03, 'A', 'B', 'C', 0x01, 0x02},
        {0x60, 0x04, 0x10, 0x80}};
    std::vector<std::optional<cb::LinkNumbersSpec>> out;
    for (const auto& d : data) {
        std::vector<uint8_t> bytes = d;
        // Puts a leading byte before the data of each link. The street must then have setKindBytes
        // = 1, as s3 has, or the reader would take that byte for number data.
        if (setKinds) bytes.insert(bytes.begin(), uint8_t{0x80});
        out.push_back(Raw(bytes));
    }
    return out;
}

// Two regions: streets 0-4 (every tile coding, numbers, a street without
// record) with a trie, and 5-7; two cities and a postcode area.
std::vector<uint8_t> SoundSection(int mapType) {
    cb::StreetTableSpec spec;
    spec.mapType = mapType;
    spec.totalStreets = 8;
    cb::StreetRegionSpec r0;
    r0.origin = std::pair<int16_t, int16_t>{10, 10};
    cb::StreetSpec s0;
    s0.tiles = {Tile(10, 10, {1, 2, 300})};
    s0.tileCoding = 0;
    cb::StreetSpec s1;
    // The tiles lie on both sides of the region origin (10, 10), at offsets (-1, +2) and (+2, -2).
    // Their six links match the six entries of Numbers().
    s1.tiles = {Tile(9, 12, {4, 5, 6}), Tile(12, 8, {7, 8, 9})};
    const bool numbered = mapType == 1 || mapType == 2 || mapType == 4;
    if (numbered) {
        s1.numbers = Numbers(mapType, false);
        s1.setKindBytes = 0;
    }
    cb::StreetSpec s2;
    // The offsets from the origin, -517 and -272, are both too large for a single byte, while the
    // second tile is only two columns away.
    s2.tiles = {Tile(10 - 517, 10 - 272, {1}), Tile(12, 10, {2})};
    s2.tileCoding = 2;
    cb::StreetSpec s3;
    s3.tiles = {Tile(-3000, 3000, {1, 2, 3, 4, 5, 6})};
    if (mapType == 1 || mapType == 4) {
        s3.numbers = Numbers(mapType, true);
        s3.setKindBytes = 1;
    }
    cb::StreetSpec absent;
    absent.present = false;
    r0.streets = {s0, s1, s2, s3, absent};
    // Entry k belongs to name k of RoadNames(), and most paths stop short of the full name: ST
    // with tail E leads to STEG, whose G stands only in the road names. Finding such a street
    // needs both tables.
    r0.trie = {Listed(u"BERN", 0), Listed(u"BERG", 1), Listed(u"ST", 2, u'E'), Listed(u"GA", 3),
               Listed(u"AU", 4, 0, 0x8000)};
    cb::StreetRegionSpec r1;
    // Continues after the five streets of the first region, counting the one without a record.
    r1.firstStreet = 5;
    cb::StreetSpec s5;
    s5.tiles = {Tile(40, 40, {1})};
    r1.streets = {s5, s5};
    spec.regions = {r0, r1};
    cb::StreetPlaceSpec city0;
    city0.hasPosition = true;
    city0.column = 10;
    city0.row = 10;
    city0.link = 2;
    city0.streets = {0, 1, 3, 4};
    cb::StreetPlaceSpec city1;
    // 70000 is beyond the eight streets and beyond 16 bits, so even the undamaged table lists a
    // street that does not exist.
    city1.streets = {5, 6, 70000};
    cb::StreetPlaceSpec postcode;
    // One street from each region, so selecting this place within a region has to leave out the
    // other's.
    postcode.streets = {2, 6};
    spec.cities = {city0, city1};
    spec.postcodes = {postcode};
    return cb::BuildStreetTableSection(spec);
}

// The four sections are built once per process and shared by later inputs. Callers must copy
// before they patch, as the entry function does.
const std::vector<uint8_t>& SoundSectionFor(int typeIndex) {
    static const std::array<std::vector<uint8_t>, 4> sections = [] {
        std::array<std::vector<uint8_t>, 4> out;
        for (size_t k = 0; k < out.size(); ++k) out[k] = SoundSection(kMapTypes[k]);
        return out;
    }();
    return sections[static_cast<size_t>(typeIndex)];
}

struct StreetMap {
    nav::ContainerFile file{1};
    nav::MapDb db;
    ~StreetMap() {
        // The database reads from the container, so it is closed first.
        db.Close();
        file.Close();
    }
    // Builds a whole map in memory around the given section and opens it. Returns 0 on success,
    // the database's own error if opening fails, and -1000 if the container or the header cannot
    // be had.
    int Open(int mapType, const std::vector<uint8_t>& section) {
        cb::MapHeaderFields header;
        header.name = "fuzz";
        header.mapType = static_cast<uint8_t>(mapType);
        header.nameForm = 1;
        header.codeProperties = {0};
        header.featureFlags = cb::kNoOptionalGroups;
        cb::ContainerOptions plain;
        plain.layout = cb::ContainerLayout::kNoTable;
        plain.pageShift = 10;  // small pages: tables cross page edges
        cb::ContainerWriter container(plain);
        container.AddSection(cb::BuildMapHeader(header));
        // Section 0 is the map header, so counting starts at 1. Unused numbers get empty sections,
        // because a section's number is simply its place in the order of adding.
        for (uint32_t k = 1; k <= kStreetTableSection; ++k) {
            if (k == nav::fuzz::kCodePageSection) {
                container.AddSection(nav::fuzz::AreaCodePageSection(1, 1));
            } else if (k == kRoadNamesSection) {
                container.AddSection(RoadNames());
            } else if (k == kStreetTableSection) {
                container.AddSection(section);
            } else {
                container.AddSection({});
            }
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!container.Build(&bytes, &error) || file.OpenMemory(std::move(bytes), "fuzz") != 0) return -1000;
        nav::RegisterMapHeaderPart();
        nav::search::RegisterCodePagePart();
        // The layers need numbers before the map can be opened, but the map type is known only
        // from the header read afterwards. So they start with the type 4 numbering and are
        // renumbered from the real header below.
        nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
        const int err = db.Open(&file, 1 << 16);
        if (err != 0) return err;
        const nav::MapHeader* mapHeader = nav::GetMapHeader(&db);
        if (!mapHeader) return -1000;
        nav::NumberMapLayersFor(db.layers(), *mapHeader, false);
        return 0;
    }
};

// Works on whichever street the table read last, so it must follow ReadStreetLinks() or
// FindLinkInStreet().
void ReadNumbers(HouseNumberTable& table) {
    const uint32_t links = std::min(table.streetLinkCount(), kMostLinks);
    // The bound is inclusive, so a street with fewer links than the limit is also asked for the
    // link just past its last.
    for (uint32_t k = 0; k <= links; ++k) {
        LinkNumberBlock block;
        const bool found = table.ReadLinkNumbers(k, &block);
        Expect(block.setCount <= LinkNumberBlock::kMaxSets, "set count");
        Expect(found == (block.setCount > 0), "numbers answer against the set count");
        Expect(!found || table.LinkHasNumbers(k), "numbers of a link without its bit");
        if (!table.LinkHasNumbers(k)) continue;
        const int64_t at = table.FindLinkNumbers(k);
        if (at < 0) continue;
        const bool setByte = table.LinkHasSetByte(k);
        const int64_t read = table.ReadNumberSets(at, &block, setByte);
        const int64_t skipped = table.SkipNumberSets(at, setByte);
        // Reading may reject data that skipping passes over, so only a successful read is
        // compared. If the two ended apart, the numbers of all later links would be read from the
        // wrong place.
        Expect(read < 0 || read == skipped, "reading and skipping end apart");
        if (read < 0) continue;
        for (int i = 0; i < block.setCount; ++i) {
            for (const nav::search::HouseNumberRange* r : {&block.firstSide[i], &block.secondSide[i]}) {
                Expect(r->text[nav::search::HouseNumberRange::kTextMax] == 0 && r->firstText[15] == 0 &&
                           r->lastText[15] == 0 && r->fixedText[15] == 0,
                       "unterminated text");
                const uint32_t list = r->extensionPosition();
                if (list == 0) continue;
                int items = 0;
                // Skipping gets a copy, so that the range under examination stays as it was read.
                nav::search::HouseNumberRange copy = *r;
                const int64_t end = table.SkipExtension(list, &copy, &items);
                Expect(end > static_cast<int64_t>(list), "an extension list that was read does not skip");
                // Tries forms 0, 7, 14 and 21 at the same position, whatever form the item there
                // really has. The answers are therefore not checked; the calls only have to stay
                // within bounds.
                for (int form = 0; form < 24; form += 7) {
                    nav::search::HouseNumberRange item;
                    table.ReadExtensionItem(list + 1, form, 1, &item);
                    table.SkipExtensionItem(list + 1, form, 2);
                }
            }
        }
    }
}

// The street may also be -1 or one past the region, as ReadTable() passes both. The checks must
// hold for those too, with an empty answer allowed.
void ReadStreet(HouseNumberTable& table, int region, int32_t street) {
    StreetLinks links;
    const int n = table.ReadStreetLinks(street, &links);
    Expect(n >= 0 && n <= table.largestTileCount(), "tiles past T");
    Expect(links.tiles.size() == static_cast<size_t>(n) && links.counts.size() == links.tiles.size() &&
               links.lists.size() == links.tiles.size(),
           "tile, count and list sizes");
    for (size_t t = 0; t < links.lists.size(); ++t) {
        Expect(links.lists[t].size() == links.counts[t], "a list against its count");
    }
    // At most, not equal: the lists may keep fewer links than the street counts.
    Expect(links.linkCount() <= table.streetLinkCount(), "kept links against the street's");
    ReadNumbers(table);
    // Looks up the last link of the first tile, which has to be found in the street it was just
    // read from. Numbers above 0x3FFF are left out, as they do not fit in 14 bits.
    if (!links.tiles.empty() && !links.lists[0].empty() && links.lists[0].back() <= 0x3FFF) {
        const nav::LinkRef link{links.tiles[0].column, links.tiles[0].row, links.lists[0].back()};
        int32_t ordinal = -2;
        const int s = table.FindLinkInStreet(region, street, link, &ordinal);
        Expect(s >= 0 && ordinal >= 0 && ordinal < s, "a listed link is not found");
    }
    // -2 marks an untouched result: for street -1 the call must leave it alone, while for other
    // streets it must store an ordinal or -1.
    int32_t ordinal = -2;
    table.FindLinkInStreet(region, street, nav::LinkRef{1, 1, 0x3FFF}, &ordinal);
    Expect(street == -1 ? ordinal == -2 : ordinal >= -1, "ordinal");
    // Once more, now on the state that the lookups left in the table.
    ReadNumbers(table);
}

void Search(HouseNumberTable& table, nav::RoadNameLayer& names) {
    nav::BitSet result, filter;
    result.SetRange(0, table.totalStreets() + 1);
    filter.SetRange(0, 3);
    filter.SetAll();
    for (std::u16string_view typed : {std::u16string_view(u"B"), std::u16string_view(u"BER"),
                                      std::u16string_view(u"STEG"), std::u16string_view(u"GAMP")}) {
        std::vector<CodedChar> chars(typed.size());
        for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
        for (int kind = 0; kind < 3; ++kind) {
            result.ClearAll();
            // Kind 0 passes 1 where the others pass -1, and only kind 2 passes the filter, so the
            // three passes take different paths through the search.
            const int n = table.FindStreetsByName(names, kind, static_cast<int>(chars.size()), chars.data(),
                                                  kind == 0 ? 1 : -1, &result, kind == 2 ? &filter : nullptr,
                                                  nullptr);
            // The result holds numbers 0 to totalStreets() + 1, which makes totalStreets() + 2 at
            // most. The sum is made in 64 bits so that a huge count cannot wrap.
            Expect(n >= 0 && static_cast<uint64_t>(n) <= uint64_t{table.totalStreets()} + 2, "streets found");
        }
    }
}

void ReadTable(HouseNumberTable& table, nav::RoadNameLayer& names) {
    const int regions = table.regionCount();
    // Starts at -1 and, for small tables, goes on to the region count itself, so invalid numbers
    // are tried at both ends.
    for (int r = -1; r <= std::min(regions, kMostRegions); ++r) {
        if (table.SelectRegion(r) != 0) continue;
        int32_t first = 0, count = 0;
        Expect(table.GetRegionStreets(&first, &count) == 0, "region streets");
        // The signs are tested first, so the casts are harmless, and the 64-bit sum cannot wrap.
        Expect(first >= 0 && count >= 0 && uint64_t(first) + uint64_t(count) <= table.totalStreets(),
               "region range past the streets");
        std::vector<std::pair<bool, int32_t>> places = {{true, -1}};
        for (int32_t p = 0; p < kMostPlaces; ++p) {
            places.emplace_back(true, p);
            places.emplace_back(false, p);
        }
        // The number just past the last city, after -1 and the first four cities and postcodes.
        places.emplace_back(true, static_cast<int32_t>(table.cityCount()));
        for (const auto& [city, place] : places) {
            nav::LinkRef link;
            // Asked before the selection, so it also runs for places whose streets cannot be
            // selected.
            table.GetPlaceLink(city, place, &link);
            if (table.SelectPlaceStreets(r, city, place) != 0) continue;
            int32_t street = 0, start = 0;
            for (int step = 0; step < kMostStreets; ++step) {
                // Reset before each call, so that a street left at -1 shows that none was given.
                street = -1;
                const int answer = table.NextStreet(start, step, &street);
                // A failure without a street ends the walk. A failure that still names one, such
                // as a street without a record, only skips reading it, and the walk goes on behind
                // it.
                if (answer != 0 && street < 0) break;
                Expect(street >= first && street < first + count, "a street outside the region");
                if (answer == 0) ReadStreet(table, r, street);
                start = street + 1;
            }
            Search(table, names);
        }
        // The street just past the region, then -1: numbers that no walk above would deliver.
        ReadStreet(table, r, first + count);
        ReadStreet(table, r, -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int typeIndex = data[0] & 3;
    const int mapType = kMapTypes[typeIndex];
    std::vector<uint8_t> section;
    uint32_t names = 8;
    if (data[0] & 0x80) {
        if (size < 2) return 0;
        // Gives 0 to 64 names, never more than RoadNames() holds.
        names = data[1] % (kMostNames + 1);
        section = SoundSectionFor(typeIndex);
        // Keeps only the valid head; everything after it comes from the input.
        section.resize(kHeadBytes);
        section.insert(section.end(), data + 2, data + size);
    } else {
        section = SoundSectionFor(typeIndex);
        // Three bytes make one patch; an incomplete one at the end of the input is ignored.
        for (size_t k = 1; k + 3 <= size; k += 3) {
            // The offset is little-endian and counted from the end of the head: bytes 0x10 0x00
            // give position 528. The modulo allows up to 63 bytes past the current end, so patches
            // can also lengthen the section.
            const size_t at = kHeadBytes + (data[k] | size_t{data[k + 1]} << 8) % (section.size() - kHeadBytes + 64);
            // The gap up to the new byte is filled with zeros, and later patches are reduced by
            // the new size.
            if (at >= section.size()) section.resize(at + 1);
            section[at] = data[k + 2];
        }
    }
    // Declared before the page, names and table that use its database, so it is destroyed after
    // them.
    StreetMap map;
    if (map.Open(mapType, section) != 0) return 0;
    nav::search::CodePage page;
    nav::RoadNameLayer roads;
    if (page.Open(&map.db, false) != 0 || roads.Open(&map.db) != 0) return 0;
    HouseNumberTable table;
    // A damaged table may be refused here, which is a valid outcome; only an opened table has to
    // keep the promises checked by ReadTable().
    if (table.Open(&map.db, &page, names) == 0) ReadTable(table, roads);
    table.Close();
    return 0;
}
