/*
 * Picks one name out of a map link's name records and writes it as UTF-16 text, and finds the link
 * or links from which a route can start. Both name functions ask FindNamedLink for the link that
 * carries the names, load that link's tile, filter the records by class and language, and fetch
 * the text by name id. The readers are shared and answer for the record read last, so ReadAt has
 * to come before the class and language queries. Both return the text's length and add no
 * terminator.
 */
#include "nav/screens/map/widgets/road_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/map_queries.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/text/text_table.h"
#include "nav/text/text.h"

namespace nav {

namespace {

constexpr char16_t kDirectionLetters[] = u" ENOSW";

// Stricter than Named by the flag3 test alone: the normal selection loops use this check, and
// LastResort drops the flag.
bool Usable(const LinkName& n) { return n.flag3 != 0 && n.id != kNoNameId && n.kind != 255 && !n.label; }
bool Named(const LinkName& n) { return n.id != kNoNameId && n.kind != 255 && !n.label; }

// Class and language of a name record; class -1 when it cannot be read.
struct NameInfo {
    int nameClass = -1;
    int language = -1;
};

// A failed ReadAt leaves nameClass at -1, which matches none of the classes the callers look for,
// so an unreadable record is skipped. Without a header the language stays -1.
NameInfo Info(const RoadTextReaders& r, uint32_t id) {
    NameInfo out;
    if (r.roadNames->ReadAt(id) != 0) return out;
    out.nameClass = r.roadNames->nameClass();
    out.language = r.header ? r.header->CodeProperty(r.roadNames->codePage()) : -1;
    return out;
}

// Name 0 of class 2 or 3 on maps of type 1 or 4 is no road name to show.
bool FirstIsMinorClass(const RoadTextReaders& r, const LinkName* refs) {
    if (r.roadNames->ReadAt(refs[0].id) != 0) return false;
    return IsNameClass2(*r.roadNames) || IsNameClass3(*r.roadNames);
}

// Adds a blank and a letter, so code 4 turns "A7" into "A7 S" and returns 4. With a code outside
// 1..5, or a text that would reach the capacity, nothing is added.
int AppendLetter(char16_t* out, int length, int code) {
    if (code < 1 || code > 5 || length + 2 >= kRoadTextCapacity) return length;
    out[length] = u' ';
    out[length + 1] = kDirectionLetters[code];
    return length + 2;
}

int LastResort(const LinkName* refs, int n) {
    for (int k = 0; k < n; ++k)
        if (Named(refs[k])) return k;
    return -1;
}

}  // namespace

int GetCurrentRoadText(const RoadTextReaders& r, const LinkRef& link, char16_t* out, int widthLimit,
                       const TextWidthFn& width, uint8_t parts[6]) {
    std::fill(parts, parts + 6, uint8_t{0});
    LinkRef named;
    const int n = FindNamedLink(*r.linkNames, *r.roads, link, &named);
    if (n <= 0 || n >= 255) return 0;
    // The named link may lie in a different tile from the given one, so both layers are loaded for
    // it before its index is used.
    if (r.linkNames->LoadTile(named) != 0 || r.roads->LoadTile(named.column, named.row) != 0) return 0;
    std::array<LinkName, kMaxLinkNameRefs> refs;
    const int count = r.linkNames->GetNames(named.index(), refs.data(), std::min(n, kMaxLinkNameRefs));

    int chosen = -1;
    // Links with flag 0 accept a class 1 name or a class 0 name in the map language, whichever
    // comes first. Other links take class 0 alone, first in the map language and then in any
    // language.
    if (r.roads->IsLinkFlag0(named.index())) {
        for (int k = 0; k < count && chosen < 0; ++k) {
            if (!Usable(refs[static_cast<size_t>(k)])) continue;
            const NameInfo i = Info(r, refs[static_cast<size_t>(k)].id);
            if (i.nameClass == 1 || (i.nameClass == 0 && i.language == r.mapLanguage)) chosen = k;
        }
    } else {
        for (const bool ownLanguage : {true, false}) {
            for (int k = 0; k < count && chosen < 0; ++k) {
                if (!Usable(refs[static_cast<size_t>(k)])) continue;
                const NameInfo i = Info(r, refs[static_cast<size_t>(k)].id);
                if (i.nameClass == 0 && (!ownLanguage || i.language == r.mapLanguage)) chosen = k;
            }
        }
    }
    if (chosen < 0) chosen = LastResort(refs.data(), count);
    if (chosen < 0) return 0;
    if (chosen == 0 && FirstIsMinorClass(r, refs.data())) return 0;

    const LinkName& ref = refs[static_cast<size_t>(chosen)];
    char16_t text[kRoadTextCapacity];
    int length = GetRoadNameText(*r.roadNames, true, false, false, ref.id, text, kRoadTextCapacity, parts);
    if (length <= 0) return 0;
    // A name too wide for the bar gets its street-type word shortened.
    if (width && width(std::u16string_view(text, static_cast<size_t>(length))) > widthLimit)
        length = GetRoadNameText(*r.roadNames, true, true, false, ref.id, text, kRoadTextCapacity, parts);
    std::copy(text, text + length, out);

    return AppendLetter(out, length, BarDirectionCode(ref.highNibble, ref.lowNibble));
}

// Two different non-zero nibbles cancel out: (4, 4) gives 4 and (0, 2) gives 2, but (4, 2) gives 0
// and AppendLetter then adds nothing.
int BarDirectionCode(int high, int low) {
    if (high != 0 && low != 0) return high == low ? high : 0;
    return high != 0 ? high : low;
}

int NameDirectionCode(int high, int low) { return high != 0 ? high : low; }

std::u16string UnnamedRoadText() {
    const char* utf8 = GetTextB(0);
    std::u16string s(kRoadTextCapacity, u'\0');
    const size_t n = Utf8ToUtf16(utf8 ? std::string_view(utf8) : std::string_view(), s);
    s.resize(std::min<size_t>(n, kRoadTextCapacity));
    return s;
}

// Selects like the flag 0 branch of GetCurrentRoadText, whatever the link's flag, and returns the
// fallback text where that function returns 0. When nameId is given it receives the chosen
// record's id, or -1 if the fallback, cut to the capacity, was used.
int GetLinkName(const RoadTextReaders& r, const LinkRef& link, char16_t* out, uint8_t* parts, int64_t* nameId,
                bool shortForm, bool direction, std::u16string_view fallback) {
    (void)shortForm;  // street-type words are stored as written: one form
    if (parts) std::fill(parts, parts + 6, uint8_t{0});
    auto useFallback = [&]() {
        const size_t k = std::min<size_t>(fallback.size(), kRoadTextCapacity);
        std::copy(fallback.begin(), fallback.begin() + static_cast<std::ptrdiff_t>(k), out);
        if (nameId) *nameId = -1;
        return static_cast<int>(k);
    };
    LinkRef named;
    const int n = FindNamedLink(*r.linkNames, *r.roads, link, &named);
    if (n <= 0) return useFallback();
    if (r.linkNames->LoadTile(named) != 0) return useFallback();
    std::array<LinkName, kMaxLinkNameRefs> refs;
    const int count = r.linkNames->GetNames(named.index(), refs.data(), std::min(n, kMaxLinkNameRefs));
    int chosen = -1;
    for (int k = 0; k < count && chosen < 0; ++k) {
        if (!Usable(refs[static_cast<size_t>(k)])) continue;
        const NameInfo i = Info(r, refs[static_cast<size_t>(k)].id);
        if (i.nameClass == 1 || (i.nameClass == 0 && i.language == r.mapLanguage)) chosen = k;
    }
    if (chosen < 0) chosen = LastResort(refs.data(), count);
    if (chosen < 0) return useFallback();
    if (chosen == 0 && FirstIsMinorClass(r, refs.data())) return useFallback();

    const LinkName& ref = refs[static_cast<size_t>(chosen)];
    char16_t text[kRoadTextCapacity];
    int length = GetRoadNameText(*r.roadNames, true, false, false, ref.id, text, kRoadTextCapacity, parts);
    if (nameId) *nameId = ref.id;
    std::copy(text, text + length, out);
    if (direction) length = AppendLetter(out, length, NameDirectionCode(ref.highNibble, ref.lowNibble));
    return length;
}

// Returns how many entries of out and percent are filled: 0, 1 or 2. A matched position gives one
// candidate with its link word unchanged; otherwise the point is snapped, and a road that is not
// one-way yields both directions.
int GetRouteStartLink(RoadView& view, const VehiclePosition& pos, LinkRef out[2], uint8_t percent[2]) {
    if ((pos.matchType == 1 || pos.matchType == 2) && !pos.candidates.empty()) {
        const LinkRef* pick = &pos.candidates.front();
        // The first candidate off the top level whose tile loads wins; if there is none, the front
        // candidate stays picked.
        for (const LinkRef& c : pos.candidates) {
            if (view.LoadTile(c.column, c.row) == 0 && view.LevelOfLink(c.index()) != kTopRoadLevel) {
                pick = &c;
                break;
            }
        }
        out[0] = *pick;
        percent[0] = kStartPercent;
        return 1;
    }
    LinkRef snapped;
    if (SnapToRoad(view, pos.point, &snapped) != 0) return 0;
    if (view.LoadTile(snapped.column, snapped.row) != 0) return 0;
    const uint16_t index = snapped.index();
    const uint16_t oneWay = view.GetLinkOneWay(index);
    if (oneWay == kDirStartToEnd || oneWay == kDirEndToStart) {
        // The one-way value doubles as the direction bits of the link word, so it can be OR-ed
        // straight onto the index.
        out[0] = LinkRef{snapped.column, snapped.row, static_cast<uint16_t>(index | oneWay)};
        percent[0] = kStartPercent;
        return 1;
    }
    out[0] = LinkRef{snapped.column, snapped.row, static_cast<uint16_t>(index | kDirStartToEnd)};
    out[1] = LinkRef{snapped.column, snapped.row, static_cast<uint16_t>(index | kDirEndToStart)};
    percent[0] = percent[1] = kStartPercent;
    return 2;
}

}  // namespace nav
