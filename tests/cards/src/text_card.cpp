/*
 * Builds small map files for tests. A card gathers a header, raw sections and road tiles in
 * memory; Open writes them to one file, then opens that file through the map database and the
 * index on top of it. Tiles and sections added after Open do not reach the file. The text codes
 * and the code page tables made here share one numbering and have to stay in step.
 */
#include "nav/test/text_card.h"

#include "nav/cardbuilder/layer_writer.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/search/code_page.h"

namespace nav::test {

// The table order fixes the codes that FixtureCodes writes: the 95 shared characters have codes 1
// to 95, and a slot table starts at 96. Digits get descriptors 1 to 10 and letters 11 to 36, so
// 'A' is 11.
cardbuilder::CodePageSpec FixtureCodePage(int slots) {
    cardbuilder::CodePageSpec spec;
    spec.tables.clear();
    std::vector<char16_t> shared;
    for (char16_t c = 0x20; c < 0x7F; ++c) shared.push_back(c);
    spec.tables.push_back(shared);
    for (int s = 0; s < slots; ++s) {
        // The end moves back by one to leave out the terminating zero of kSlotChars.
        spec.tables.emplace_back(std::begin(kSlotChars), std::end(kSlotChars) - 1);
    }
    std::vector<cardbuilder::CodePageKey> keys;
    for (char16_t c = u'0'; c <= u'9'; ++c) keys.push_back({c, 0, cardbuilder::CodeDescriptor(1 + (c - u'0'))});
    for (char16_t c = u'A'; c <= u'Z'; ++c) keys.push_back({c, 0, cardbuilder::CodeDescriptor(11 + (c - u'A'))});
    spec.groups = {keys};
    return spec;
}

std::vector<uint8_t> FixtureCodes(std::u16string_view text) {
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<uint8_t>(c - 0x20 + 1));
            continue;
        }
        const std::u16string_view own(kSlotChars);
        const size_t at = own.find(c);
        // A character in neither table is written as '?', code 32.
        out.push_back(at == std::u16string_view::npos ? uint8_t{'?' - 0x20 + 1} : static_cast<uint8_t>(96 + at));
    }
    return out;
}

std::vector<uint8_t> BlockSection(const char* name, uint16_t version, std::vector<uint8_t> specific,
                                  const std::map<uint32_t, std::vector<uint8_t>>& blocks) {
    cardbuilder::BlockLayerWriter w(name, version);
    w.SetSpecificHeader(std::move(specific));
    for (const auto& [tile, bytes] : blocks) w.SetBlock(tile, bytes);
    return w.Build();
}

TextCard::TextCard() {
    header.name = "text card";
    header.mapType = 4;
    header.nameForm = 1;
    header.codeProperties = {0};
    header.featureFlags = cardbuilder::kNoOptionalGroups;
    SetSection(kSecCodePage, cardbuilder::BuildCodePageSection(FixtureCodePage(1)));
}

// Closes in the reverse order of Open: the index works on the database, and the database on the
// file.
TextCard::~TextCard() {
    index_.Close();
    db_.Close();
    file_.Close();
}

void TextCard::AddTile(int16_t column, int16_t row, int links) {
    cardbuilder::RoadTileBlocks t;
    t.record.column = column;
    t.record.row = row;
    t.record.linkCounts = {0, 0, 0, 0, static_cast<uint16_t>(links)};
    t.record.nodeCounts = {0, 0, 0, 0, static_cast<uint16_t>(2 * links)};
    cardbuilder::NetLevelBlock& b = t.net[4];
    // groups[1] takes two entries per link, as many as the nodes counted above. With two links,
    // link 0 runs from node 0 to 1 and link 1 from node 2 to 3.
    b.groups.resize(2);
    for (int k = 0; k < links; ++k) {
        b.lengths.push_back(static_cast<uint16_t>((100 + k) | 0xC000));
        b.startNodes.push_back(static_cast<uint16_t>(2 * k));
        b.endNodes.push_back(static_cast<uint16_t>(2 * k + 1));
        b.attrs.push_back(static_cast<uint8_t>(5 << 5));
        b.groups[1].push_back({});
        b.groups[1].push_back({});
    }
    t.geom[4].shapes.resize(static_cast<size_t>(links));
    for (int k = 0; k < 2 * links; ++k) {
        t.geom[4].nodes.push_back({static_cast<uint16_t>(10 + k), static_cast<uint16_t>(20 + k)});
    }
    tiles_.push_back(std::move(t));
}

int TextCard::Open(bool extended, bool withCodePage) {
    cardbuilder::ContainerOptions container;
    container.pageShift = pageShift;
    cardbuilder::RoadMapWriter writer(header, container);
    for (const auto& t : tiles_) writer.AddTile(t);
    for (const auto& [section, bytes] : sections_) writer.SetLayerSection(section, bytes);
    std::string error;
    const auto path = dir / "text.zfs";
    // -1000 stands for a file that could not be written or opened; other errors come from
    // db_.Open.
    if (!writer.WriteFile(path, &error) || file_.OpenHostFile(path) != 0) return -1000;
    RegisterMapHeaderPart();
    if (withCodePage) {
        search::RegisterCodePagePart();
    } else {
        // The factory is set outside the card, so one left by an earlier card would stay in force
        // unless it is cleared.
        SetMapDbPartFactory(MapDbPartKind::kCodePage, nullptr);
    }
    // Numbered with fixed values first, as no header has been read yet, and again below from the
    // header of the opened map.
    NumberMapLayers(db_.layers(), 4, extended, false, false, false, false, false);
    const int err = db_.Open(&file_, 1 << 20);
    if (err != 0) return err;
    NumberMapLayersFor(db_.layers(), *GetMapHeader(&db_), extended);
    index_.Open(&db_);
    return 0;
}

// Gives the first of two links the name and, on both sides, the place; the second link has
// neither. Call it before Open.
void AddNamedLinkInPlace(TextCard& card, std::u16string_view road, uint32_t place) {
    card.header.codeProperties = {0};
    card.SetSection(kSecCodePage, cardbuilder::BuildCodePageSection(FixtureCodePage(1)));
    cardbuilder::RoadNameRecord street;
    street.text = FixtureCodes(road);
    street.length = static_cast<int>(street.text.size());
    const cardbuilder::RoadNameSection names = cardbuilder::BuildRoadNameSection({street}, 1);
    card.SetSection(kSecRoadNames, names.bytes);
    card.AddTile(0, 0, 2);
    cardbuilder::LinkNameEntry name;
    // The id is the record's offset in the name section, so that section is built first.
    name.id = names.offsets[0];
    name.attributes = cardbuilder::NameAttributes(0, true);
    cardbuilder::LinkNameTile tile;
    tile.links = {{name}, {}};
    card.SetSection(kSecLinkNames, BlockSection("linknames", 0x2000, cardbuilder::LinkNameLayerHeader(1),
                                                {{0, cardbuilder::BuildLinkNameBlock(tile)}}));
    const std::vector<std::vector<uint32_t>> places = {
        {place | cardbuilder::kPlaceFirstSide | cardbuilder::kPlaceSecondSide}, {}};
    card.SetSection(kSecPlaces, BlockSection("places", 0x2000, {},
                                             {{0, cardbuilder::BuildLinkEntryBlock(places, cardbuilder::kNoPlaceId)}}));
}

}  // namespace nav::test
