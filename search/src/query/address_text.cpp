/*
 * Builds the address text of a road link or a map point from its street name, house number,
 * postcode and the chain of places above it. The street is settled first, since that step may move
 * to another link, and place and postcode are then looked up on the link it settled on. Layout
 * flags of the country decide the order of the parts. The result is one text with line breaks or,
 * when split, the street apart from a comma-separated list of places.
 */
#include "nav/search/address_text.h"

#include <algorithm>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"

namespace nav::search {

namespace {

constexpr char16_t kLineBreak = 13;
constexpr uint16_t kLayoutHouseFirst = 0x1000;
constexpr uint16_t kLayoutPlacesFirst = 0x0004;
constexpr uint16_t kLayoutPostcodeAtEnd = 0x0008;

std::u16string FromUtf8(std::string_view text) {
    char16_t buf[kAddressTextMax + 1];
    const size_t n = Utf8ToUtf16(text, std::span<char16_t>(buf, kAddressTextMax + 1));
    return std::u16string(buf, n);
}

// Replaces named with the link the name was found on. chosen is written only when the link has
// several names and a match text was given; otherwise the first name that is not a label is taken.
// Without a usable name the fallback text is returned.
std::u16string StreetText(MapReaders& r, LinkRef* named, const AddressRequest& q, int64_t* chosen) {
    // The starting link is passed as a copy because named also receives the result.
    const int c = FindNamedLink(r.linkNames, r.roads, LinkRef{named->column, named->row, named->word}, named);
    if (c <= 0 || r.linkNames.LoadTile(*named) != 0) return FromUtf8(q.fallback);
    std::vector<LinkName> names(static_cast<size_t>(c));
    const int n = r.linkNames.GetNames(named->index(), names.data(), c);
    char16_t buf[kRoadTextMax];
    auto text = [&](const LinkName& name) {
        const int k = q.keepCase < 0
                          ? GetRoadNameText(r.roadNames, true, false, false, name.id, buf, kRoadTextMax)
                          : GetRoadNameTextKeepCase(q.keepCase != 0, r.roadNames, true, false, false, name.id, buf,
                                                    kRoadTextMax);
        return std::u16string(buf, static_cast<size_t>(k));
    };
    if (n > 1 && !q.match.empty()) {
        for (int k = 0; k < n; ++k) {
            const LinkName& name = names[static_cast<size_t>(k)];
            if (name.label) continue;
            const std::u16string t = text(name);
            if (t.size() >= q.match.size() && std::u16string_view(t).substr(0, q.match.size()) == q.match) {
                *chosen = name.id;
                return t;
            }
        }
        // No name begins with the match text, so the first one that is not a label stands in and
        // is reported as chosen.
        for (int k = 0; k < n; ++k) {
            const LinkName& name = names[static_cast<size_t>(k)];
            if (name.label) continue;
            *chosen = name.id;
            return text(name);
        }
        return FromUtf8(q.fallback);
    }
    for (int k = 0; k < n; ++k) {
        const LinkName& name = names[static_cast<size_t>(k)];
        if (!name.label) return text(name);
    }
    return FromUtf8(q.fallback);
}

// The postcode of the link's side (the first for direction 0x4000), empty
// when postcodes are not shown or the link has none.
std::u16string PostcodeOf(MapReaders& r, const LinkRef& link) {
    if (!r.showPostcodes || r.postcodes.LoadTile(link) != 0) return {};
    int32_t firstSide = -1, secondSide = -1;
    r.postcodes.GetPlaces(link.index(), &firstSide, &secondSide);
    // The number runs across all regions of the postcode table, so GetNumberedCodeText has to find
    // the region; a negative one means no postcode on this side.
    const int32_t number = (link.direction() & kDirEndToStart) ? firstSide : secondSide;
    if (number < 0) return {};
    char16_t buf[kAddressTextMax];
    const int n = r.postcodeTable.GetNumberedCodeText(static_cast<uint32_t>(number), kAddressTextMax, buf);
    return std::u16string(buf, static_cast<size_t>(n));
}

}  // namespace

int GetLinkAddressText(MapReaders& r, const LinkRef& link, const AddressRequest& q, AddressText* out) {
    *out = AddressText{};
    // Works on a copy, so the caller's link stays as it was while StreetText moves this one.
    LinkRef named = link;
    std::u16string street = StreetText(r, &named, q, &out->chosenId);

    int32_t firstSide = -1, secondSide = -1;
    if (r.places.LoadTile(named) == 0) r.places.GetPlaces(named.index(), &firstSide, &secondSide);
    // With no place on either side the result is the street alone, without house number or
    // postcode.
    if (firstSide < 0 && secondSide < 0) {
        out->first = std::move(street);
        return 0;
    }
    // Can still be negative when only the other side has a place; then no layout flag applies and
    // the loop over places does not run.
    const int32_t h = named.direction() == kDirStartToEnd ? secondSide : firstSide;
    uint16_t f = 0;
    if (h >= 0) {
        const uint8_t top = GetTopPlace(r.placeTable, h);
        if (top < r.placeTable.countryCount()) f = r.placeTable.CountryFlags(top);
    }
    if (!q.house.empty()) {
        const std::u16string house = FromUtf8(q.house);
        // Gives "12 Main Street" only when the house-first flag stands without the places-first
        // flag, otherwise "Main Street 12".
        street = (f & kLayoutHouseFirst) && !(f & kLayoutPlacesFirst) ? house + u' ' + street : street + u' ' + house;
        street.resize(std::min(street.size(), kAddressTextMax));
    }
    std::u16string text;
    if (q.split) {
        out->first = street;
    } else {
        text = street;
    }

    // A postcode goes in only where it fits in the text's limit.
    const std::u16string postcodeText = PostcodeOf(r, named);
    const std::u16string_view postcode = postcodeText;
    bool pending = false;
    // The plain layout puts the postcode ahead of the first place name; the two flagged layouts
    // wait until the names are in, because their insertion point depends on line breaks.
    if (!postcode.empty() && !(f & (kLayoutPostcodeAtEnd | kLayoutPlacesFirst))) {
        // Counts the line break, which split text does not have, and the two characters of the
        // separator.
        const size_t add = (q.split ? 0 : 1) + postcode.size() + 2;
        if (text.size() + add <= kAddressTextMax) {
            if (!q.split) text += kLineBreak;
            text += postcode;
            text += u", ";
            // Tells the loop that the line is already begun, so the next name follows the postcode
            // directly, as in "12345, City".
            pending = true;
        }
    }

    // A damaged table whose parents form a cycle ends after its place count.
    bool passOn = false;
    int32_t place = h;
    for (uint32_t step = 0; place >= 0 && step <= r.placeTable.placeCount(); ++step) {
        const int32_t e = r.placeTable.GetValue32(place);
        const int32_t parent = r.placeTable.GetParent(place);
        uint16_t nameFlags = 0;
        r.placeTable.GetValue16(e, &nameFlags);
        uint8_t placeByte = 0;
        r.placeTable.GetByte(r.placeTable.GetIndirect(e), &placeByte);
        // A place is shown only if flag 0x40 is set or the place below it passed its turn on.
        if (!passOn && !(nameFlags & 0x40)) {
            place = parent;
            continue;
        }
        // Such a place is left out and hands its turn to its parent, which is then shown even
        // without 0x40, unless it carries this bit as well and passes the turn further up.
        if (placeByte & 0x10) {
            passOn = true;
            place = parent;
            continue;
        }
        passOn = false;
        // A name goes in with its separator only while one character of it
        // still fits; it is cut to the room left.
        std::u16string name;
        if (e >= 0 && r.placeNames.ReadName(static_cast<uint32_t>(e), q.language, kAddressTextMax, &name) > 0 &&
            text.size() + 2 < kAddressTextMax) {
            // The check above leaves room for at least one character here, so the new length
            // cannot wrap below zero.
            if (text.size() + name.size() + 2 >= kAddressTextMax) name.resize(kAddressTextMax - 2 - text.size());
            FoldRoadName(name.data(), name.size(), false);
            if (q.split) {
                text += name;
                text += u',';
            } else if (f & kLayoutPlacesFirst) {
                // The walk goes from the smallest place upwards, so putting each name in front
                // leaves the largest on the first line.
                text = name + kLineBreak + text;
            } else {
                if (!pending) text += kLineBreak;
                text += name;
            }
            pending = false;
        }
        place = parent;
    }

    // Runs for just one of the two flags; with neither, the postcode was handled before the loop,
    // and with both it is left out.
    if (!postcode.empty() && text.size() + postcode.size() + 2 <= kAddressTextMax) {
        const bool atEnd = (f & kLayoutPostcodeAtEnd) != 0, placesFirst = (f & kLayoutPlacesFirst) != 0;
        if (atEnd && !placesFirst) {
            // Puts the postcode at the end of the last line but one: "Street", "City", "Country"
            // becomes "Street", "City, 12345", "Country". A break at index 0 is not considered, as
            // no line stands before it.
            for (size_t k = text.size(); k-- > 1;) {
                if (text[k] == kLineBreak) {
                    text.insert(k, std::u16string(u", ") + std::u16string(postcode));
                    break;
                }
            }
        } else if (placesFirst && !atEnd) {
            // Puts the postcode at the start of the second line: "Country", "City", "Street"
            // becomes "Country", "12345, City", "Street".
            const size_t k = text.find(kLineBreak);
            if (k != std::u16string::npos) text.insert(k + 1, std::u16string(postcode) + u", ");
        }
    }
    // In split text each name brings its own comma, so the last one is left over.
    if (!text.empty() && text.back() == u',') text.pop_back();
    if (q.split) {
        out->second = std::move(text);
    } else {
        out->first = std::move(text);
    }
    return 0;
}

// Returns -1 when the roads are not open or no link was given and the point cannot be snapped to a
// road. The result is always split.
int GetPointAddressText(MapReaders& r, MapPoint point, const LinkRef* link, int64_t nameId, std::string_view house,
                        std::string_view fallback, AddressText* out) {
    *out = AddressText{};
    if (!r.roads.isOpen()) return -1;
    LinkRef road;
    if (link != nullptr) {
        road = *link;
    } else if (SnapToRoad(r.roads, point, &road) != 0) {
        return -1;
    }
    std::u16string match;
    // The name's text, not its id, goes on as the match, so StreetText prefers the first of
    // several names that begins with it. A negative id means no preference.
    if (nameId >= 0) {
        char16_t text[kRoadTextMax];
        const int n = GetRoadNameText(r.roadNames, false, false, false, nameId, text, kRoadTextMax);
        if (n > 0) match.assign(text, static_cast<size_t>(n));
    }
    AddressRequest ask;
    ask.house = house;
    ask.fallback = fallback;
    ask.match = match;
    ask.split = true;
    return GetLinkAddressText(r, road, ask, out);
}

}  // namespace nav::search
