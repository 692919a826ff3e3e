/*
 * Answers map queries as single text lines of tab-separated key=value fields, with "-" standing
 * for a value that is absent. DescribeRoad gathers one link's facts from several layer readers
 * into a RoadAtInfo, and FormatRoadAt turns that into text without touching the map. The TMC
 * functions print the location the table currently stands on and its link lists, while
 * FormatAddressAt starts from a bare point and finds the link itself. The readers keep state: a
 * tile is loaded before links are asked for by index, and a name record is read before its text or
 * class.
 */
#include "nav/mapdump/text_dump.h"

#include <cmath>
#include <cstdio>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/search/address_text.h"
#include "nav/text/text.h"

namespace nav {

namespace {

std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

// Zero is a real value and prints as "0"; only negatives count as absent.
std::string Number(int64_t v) { return v < 0 ? "-" : std::to_string(v); }

}  // namespace

RoadAtInfo DescribeRoad(search::MapReaders& r, LinkRefLayer& refs, const LinkRef& at, int language) {
    RoadAtInfo info;
    const uint32_t i = at.index();
    uint16_t dir = kDirStartToEnd;
    // Start to end is the default, also when the tile does not load. A link whose one-way bits
    // lack that direction is described end to start, so the speed limit and lanes below are looked
    // up for a direction it allows.
    if (r.roads.LoadTile(at.column, at.row) == 0 && !(r.roads.GetLinkOneWay(i) & kDirStartToEnd)) dir = kDirEndToStart;
    info.link = {at.column, at.row, static_cast<uint16_t>(i | dir)};

    uint32_t way = 0xFFFFFFFFu;
    if (refs.LoadTile(at) == 0 && refs.GetRef(i, &way) && way != 0xFFFFFFFFu) info.way = way;

    const int64_t id = GetLinkNameId(r.linkNames, at, std::max<int>(r.linkNames.maxNames(), 1), true);
    if (id >= 0 && id != kNoNameId && r.roadNames.ReadAt(static_cast<uint32_t>(id)) == 0) {
        info.name = Utf16ToUtf8String(r.roadNames.Text());
    }
    if (r.linkNames.LoadTile(at) == 0) {
        std::vector<LinkName> names(static_cast<size_t>(std::max<int>(r.linkNames.CountNames(i), 1)));
        const int n = r.linkNames.GetNames(i, names.data(), static_cast<int>(names.size()));
        for (int k = 0; k < n; ++k) {
            const LinkName& name = names[static_cast<size_t>(k)];
            // The order matters: ReadAt must succeed before nameClass and Text, which refer to the
            // record just read.
            if (name.label || name.id == kNoNameId || r.roadNames.ReadAt(name.id) != 0) continue;
            if (r.roadNames.nameClass() == 1) info.refs.push_back(Utf16ToUtf8String(r.roadNames.Text()));
        }
    }

    int32_t first = -1, second = -1;
    if (r.places.LoadTile(at) == 0) r.places.GetPlaces(i, &first, &second);
    // The second place serves only when the first is negative.
    const int32_t place = first >= 0 ? first : second;
    bool mph = false;
    if (place >= 0) {
        const int32_t entry = r.placeTable.GetValue32(place);
        std::u16string text;
        if (entry >= 0 && r.placeNames.ReadName(static_cast<uint32_t>(entry), language, 256, &text) > 0) {
            info.place = Utf16ToUtf8String(text);
        }
        const uint8_t top = GetTopPlace(r.placeTable, place);
        if (top < r.placeTable.countryCount()) {
            info.country = r.placeTable.CountryCode(top);
            // Bits 10 and 11 equal to 2 mark limits stored in mph: flags 0x0800 give 2, 0x0C00
            // give 3 and stay km/h. Without a known country the limit is taken as km/h.
            mph = ((r.placeTable.CountryFlags(top) >> 10) & 3) == 2;
        }
    }
    if (r.guidance.LoadTile(at) == 0) {
        const uint8_t v = r.guidance.GetSpeedLimit(i, dir);
        // 255 becomes -1, which FormatRoadAt prints as "none"; 0 and 254 leave the field as it was
        // constructed.
        if (v == 255) {
            info.maxspeedKmh = -1;
        } else if (v != 0 && v != 254) {
            // A stored 30 in an mph country gives 48.28, rounded to 48.
            info.maxspeedKmh = mph ? static_cast<int>(std::lround(v * 1.609344)) : v;
        }
        // GetMatchInfo reports on the link the search has just found, so it is called only after a
        // hit.
        if (r.guidance.SearchLinkLanes(info.link.word)) info.lanes = r.guidance.GetMatchInfo(nullptr);
    }
    return info;
}

std::string FormatRoadAt(const RoadAtInfo& info) {
    char link[48];
    std::snprintf(link, sizeof link, "%d,%d,0x%04X", info.link.column, info.link.row, info.link.word);
    std::string refs;
    for (const auto& ref : info.refs) refs += (refs.empty() ? "" : ";") + ref;
    const std::string speed = info.maxspeedKmh < 0 ? "none" : info.maxspeedKmh == 0 ? "-" : std::to_string(info.maxspeedKmh);
    return std::string("link=") + link + "\tway=" + Number(info.way) + "\tname=" + OrDash(info.name) +
           "\tref=" + OrDash(refs) + "\tmaxspeed_kmh=" + speed + "\tlanes=" + (info.lanes ? std::to_string(info.lanes) : "-") +
           "\tplace=" + OrDash(info.place) + "\tcountry=" + Number(info.country) + "\n";
}

std::string FormatTmcLocation(TmcLocationTable& t, int language) {
    const TmcLocation& l = t.current();
    static const char* const kKinds[] = {"point", "linear", "area"};
    const char* kind = l.kind >= 0 && l.kind <= 2 ? kKinds[l.kind] : "-";
    // An area has one name only, so its ref2 keeps this no-name value.
    uint32_t ref1 = 0xFFFFFFFFu, ref2 = 0xFFFFFFFFu;
    if (l.kind == 0) {
        ref1 = l.firstName;
        ref2 = l.secondName;
    } else if (l.kind == 1) {
        ref1 = l.linear.firstName;
        ref2 = l.linear.secondName;
    } else if (l.kind == 2) {
        ref1 = l.areaName;
    }
    std::u16string text;
    // The same buffer serves all three lookups, so each text is converted before the next call
    // overwrites it.
    const std::string name1 = t.GetText(ref1, language, &text) > 0 ? Utf16ToUtf8String(text) : "";
    const std::string name2 = t.GetText(ref2, language, &text) > 0 ? Utf16ToUtf8String(text) : "";
    const std::string road = t.GetLinearRoadName(language, &text) > 0 ? Utf16ToUtf8String(text) : "";
    std::string number;
    t.GetRoadNumber(&number);
    size_t links = 0;
    for (const auto& g : t.LinkGroups()) links += g.words.size();
    // Neighbour codes are printed for points only.
    auto code = [&](uint16_t c) { return l.kind == 0 && c != kTmcNone ? std::to_string(c) : std::string("-"); };
    return std::string("kind=") + kind + "\tname1=" + OrDash(name1) + "\tname2=" + OrDash(name2) + "\troad=" +
           OrDash(road) + "\troadnum=" + OrDash(number) + "\tneg=" + code(l.negative) + "\tpos=" + code(l.positive) +
           "\tlinks=" + std::to_string(links) + "\n";
}

std::string FormatTmcLinkLists(const TmcLocationTable& t) {
    std::string out;
    // All of list 1 comes out before list 0, and a group with no words in a list gets no line
    // there.
    for (int list = 1; list >= 0; --list) {
        for (const auto& g : t.LinkGroups()) {
            std::string words;
            for (size_t k = 0; k < g.words.size(); ++k) {
                // directions runs parallel to words, one entry for each.
                if (g.directions[k] != list) continue;
                char w[8];
                std::snprintf(w, sizeof w, "0x%04X", g.words[k]);
                words += (words.empty() ? "" : ",") + std::string(w);
            }
            if (!words.empty()) out += "list=" + std::to_string(list) + "\ttile=" + std::to_string(g.tile) + "\twords=" + words + "\n";
        }
    }
    return out;
}

bool FormatAddressAt(search::MapReaders& readers, MapPoint p, int language, std::string* line) {
    LinkRef link;
    // On failure the caller's line is left untouched.
    if (SnapToRoad(readers.roads, p, &link) != 0) return false;
    const int percent = LinkPercentOfPoint(readers.roads, link, p);
    uint16_t segment = 0;
    MapPoint snapped = p;
    // The printed position is recomputed from the whole percentage, so it moves in steps of a
    // hundredth of the link: 10 m on a 1000 m road.
    MeasureAlongLink(readers.roads, link, percent, &segment, &snapped);
    double lon = 0, lat = 0;
    MapToDegrees(snapped, &lon, &lat);
    search::AddressRequest request;
    request.fallback = "-";
    request.language = language;
    search::AddressText address;
    search::GetLinkAddressText(readers, link, request, &address);
    std::u16string shown;
    for (const char16_t c : address.first) {
        // Carriage returns part the address lines; replacing them keeps the output on one line.
        if (c == 13) {
            shown += u" | ";
        } else {
            shown += c;
        }
    }
    const std::string text = shown.empty() ? "-" : Utf16ToUtf8String(shown);
    char head[128];
    std::snprintf(head, sizeof head, "link=%d,%d,0x%04X\tpct=%d\tsnap=%.6f,%.6f\taddress=", link.column, link.row,
                  link.word, percent, lat, lon);
    *line = head + text + "\n";
    return true;
}

}  // namespace nav
