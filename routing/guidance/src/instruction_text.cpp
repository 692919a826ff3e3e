/*
 * Turns map data into what the driver reads at a manoeuvre: text lines, a junction picture with
 * its signpost texts, lane advice and the road number for the voice prompt. Text work goes through
 * a TextBuilder made for a single call, which looks up names and signs along the route links. The
 * map layers work on a loaded tile and often on a current record, so each query depends on the
 * load or search just before it, and moving such calls apart changes what is read. Results go into
 * records owned by the caller, which are cleared first.
 */
#include "nav/guidance/instruction_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "link_words.h"
#include "nav/mapdb/guidance_info.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/link_places.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/mapdb/road_texts.h"
#include "nav/mapdb/road_view.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/route.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"

namespace nav {
namespace {

// Name classes of a road-name record (top bits of its code-page byte).
constexpr int kClassRoadName = 0;
constexpr int kClassRoadNumber = 1;
constexpr int kClassExitNumber = 2;

// Indexed by the direction code of a road number: 1 gives E, 2 gives N and 5 gives W. Position 0
// is the blank for no direction.
constexpr char kDirectionLetters[] = " ENOSW";
constexpr int kMaxLinkNames = 31;

size_t At(int i) { return static_cast<size_t>(i); }

// The direction code the two nibbles of a road-number name give: both
// equal, or only one of them set; 0 for none.
int NibbleCode(const LinkName& n) {
    // High 2 with low 0 gives 2, and 2 with 2 gives 2, but 2 with 4 contradict each other and give
    // 0.
    if (n.highNibble == n.lowNibble) return n.highNibble;
    if (n.highNibble == 0) return n.lowNibble;
    if (n.lowNibble == 0) return n.highNibble;
    return 0;
}

bool Usable(const LinkName& n) { return n.flag3 != 0 && n.id != kNoNameId && n.label == 0; }

// An unreadable tile gives 0, the same as a link without attributes.
uint8_t AttrByteOf(RoadView& roads, const LinkRef& link) {
    if (roads.LoadTileForLink(link) != 0) return 0;
    return roads.GetLinkAttrByte(link.index());
}

// The text lines of one record as they are filled.
class Lines {
public:
    // Does not clear the record. Counting starts at 0 because BuildInstructionText has emptied the
    // line fields beforehand.
    explicit Lines(ManoeuvreRecord* r) : r_(r) {}

    int count() const { return n_; }
    bool full() const { return n_ >= kManoeuvreLines; }
    bool HasKind(uint8_t kind) const {
        for (int k = 0; k < n_; ++k) {
            if (r_->lineKind[At(k)] == kind) return true;
        }
        return false;
    }
    uint8_t FirstKind() const { return n_ > 0 ? r_->lineKind[0] : 0; }

    // Cut at the line buffer; an empty text makes no line.
    bool Add(uint8_t kind, std::u16string_view text, int namePart, int source, int32_t ref, char direction) {
        // False also means that the record is full, so callers may go on adding without a check of
        // their own.
        if (full() || text.empty()) return false;
        const size_t len = std::min<size_t>(text.size(), kManoeuvreLineChars);
        auto& buf = r_->lineText[At(n_)];
        std::copy_n(text.begin(), len, buf.begin());
        // Clears the rest of the buffer, so nothing of a longer earlier line remains behind the
        // new text.
        std::fill(buf.begin() + static_cast<std::ptrdiff_t>(len), buf.end(), char16_t{0});
        // The length is stored in one byte, so kManoeuvreLineChars must not grow beyond 255.
        r_->lineLength[At(n_)] = static_cast<uint8_t>(len);
        r_->namePartLength[At(n_)] = static_cast<uint8_t>(std::clamp(namePart, 0, static_cast<int>(len)));
        r_->lineKind[At(n_)] = kind;
        r_->lineSource[At(n_)] = static_cast<uint8_t>(std::clamp(source, 0, 255));
        r_->lineRef[At(n_)] = ref;
        r_->lineDirection[At(n_)] = direction;
        ++n_;
        return true;
    }

private:
    ManoeuvreRecord* r_;
    int n_ = 0;
};

std::u16string FromUtf8(std::string_view text) {
    std::array<char16_t, 512> buf{};
    const size_t n = Utf8ToUtf16(text, buf);
    return std::u16string(buf.data(), n);
}

// Holds references to the readers, route and options, so all three must outlive it. ReadNames does
// not use the route, which is why ReadRoadNumber can work with an empty one.
class TextBuilder {
public:
    TextBuilder(const GuidanceReaders& readers, const Route& route, const GuidanceTextOptions& options)
        : rd_(readers), route_(route), opt_(options) {}

    bool IsPlain(int i) { return IsPlainLinkByte(AttrByteOf(*rd_.roads, route_.links[At(i)])); }

    // The names of a link; when it has none, the road is followed (away
    // from the link's end when forward, else back over its start) to the
    // first link that has names. named receives the link they belong to.
    int ReadNames(const LinkRef& start, bool forward, std::vector<LinkName>* names, LinkRef* named) {
        names->clear();
        if (rd_.linkNames == nullptr) return 0;
        LinkRef cur = start;
        bool along = forward;  // the first step backwards turns the walk round
        // Bounded by kMaxNameWalkLinks, and it also ends at a junction or when the road leads back
        // to its start. The tile is loaded in each round because the walk can cross into another
        // one.
        for (int step = 0; step <= kMaxNameWalkLinks; ++step) {
            if (rd_.linkNames->LoadTile(cur) == 0 && rd_.linkNames->CountNames(cur.index()) > 0) {
                names->resize(kMaxLinkNames);
                const int n = rd_.linkNames->GetNames(cur.index(), names->data(), kMaxLinkNames);
                names->resize(At(std::max(n, 0)));
                if (!names->empty()) {
                    *named = cur;
                    return static_cast<int>(names->size());
                }
            }
            LinkRef next;
            if (!NextOnRoad(cur, along, &next) || SameLink(next, start)) break;
            cur = next;
            along = true;
        }
        names->clear();
        return 0;
    }

    // Fills the lines in order of priority and returns their number, or the load error if that is
    // below -1. A source that comes early can use up the space of the later ones. Signposts, when
    // there are any, replace the link's own road numbers and names.
    int Build(ManoeuvreRecord* record) {
        Lines lines(record);
        const int last = route_.linkCount() - 1;
        if (last < 0 || record->linkIndex < 0 || record->linkIndex > last) return 0;
        // The texts describe the road the manoeuvre leads onto.
        const int l = std::min(record->linkIndex + 1, last);
        // With the manoeuvre on link 7 the text describes link 8; on the last link there is no
        // next one, and that link itself is described.
        const LinkRef link = route_.links[At(l)];
        const int err = rd_.roads->LoadTileForLink(link);
        if (err < -1) return err;

        // 1. Roundabout exit ordinal.
        const uint8_t exitNo = record->junction[1];
        // junction[1] is set by the roundabout analysis, so GuideState calls JunctionData before
        // it builds the text.
        if (record->code() == kInstrRoundaboutEnter && exitNo != 0 && exitNo != 50 && exitNo != 51) {
            char text[256];
            // Language 13 puts the word in front of the ordinal, the others behind it.
            if (opt_.textLanguage == 13) {
                std::snprintf(text, sizeof text, "%s %d%s", GetGuidanceTextA(), exitNo, GetTextClamped(exitNo));
            } else {
                std::snprintf(text, sizeof text, "%d%s %s", exitNo, GetTextClamped(exitNo), GetGuidanceTextA());
            }
            lines.Add(kLineExitNumber, FromUtf8(text), 0, 0, -1, 0);
        }

        // 2-4. The names of the link entered, and exit numbers among them.
        std::vector<LinkName> names;
        LinkRef named = link;
        // The name lookup first goes back over the start of the link, towards the manoeuvre. If it
        // finds names on another link, named holds that one, and the lines refer to it.
        const bool haveNames = rd_.linkNames != nullptr && rd_.linkNames->LoadTile(link) == 0 &&
                               ReadNames(link, false, &names, &named) > 0;
        const int32_t namedRef = RefOf(named);
        const int mapType = rd_.roads->mapType();
        // On these map types an exit number can be stored as a name of the link, told apart by its
        // name class.
        if (haveNames && (mapType == 1 || mapType == 4) && rd_.roadNames != nullptr) {
            for (size_t k = 0; k < names.size() && !lines.full(); ++k) {
                if (!Usable(names[k]) || rd_.roadNames->ReadAt(names[k].id) != 0 ||
                    rd_.roadNames->nameClass() != kClassExitNumber) {
                    continue;
                }
                std::u16string text = FromUtf8(GetGuidanceTextA()) + u" ";
                if (opt_.extraWord) text += FromUtf8(GetGuidanceTextB()) + u" ";
                text += Core();
                lines.Add(kLineExitNumber, text, 0, static_cast<int>(k), namedRef, 0);
            }
        }

        // 5. Signposts.
        if (SignpostLines(l, &lines)) {
            // The signs gave lines but no signed route. Space that is left is filled with the
            // names of the next plain road, where the ramps end, or of the last link if there is
            // no plain one.
            if (!lines.HasKind(kLineSignedRoute) && !lines.full()) {
                std::vector<LinkName> after;
                LinkRef afterLink;
                int k = l;
                while (k < last && !IsPlain(k)) ++k;
                if (ReadNames(route_.links[At(k)], true, &after, &afterLink) > 0) {
                    const int32_t ref = RefOf(afterLink);
                    RoadNamePass(after, ref, true, &lines);
                    RoadNamePass(after, ref, false, &lines);
                }
            }
            return lines.count();
        }

        // 6. Road numbers and road names of the link.
        if (haveNames) NamePasses(names, namedRef, &lines);
        // 7. Nothing yet: the next plain link's names.
        if (lines.count() == 0) {
            // Takes the first plain link after the described one, or else the last link. The later
            // check of k against last covers a manoeuvre at the route's end, where l + 1 lies
            // outside it.
            int k = l + 1;
            while (k < last && !IsPlain(k)) ++k;
            if (k <= last && k > l && ReadNames(route_.links[At(k)], false, &names, &named) > 0) {
                NamePasses(names, RefOf(named), &lines);
            }
        }
        return lines.count();
    }

    // Signpost texts for the junction view of the pair (i, i + 1).
    bool JunctionTexts(int i, SignpostTexts* texts) {
        if (rd_.guidance == nullptr || i + 1 >= route_.linkCount()) return false;
        const LinkRef out = route_.links[At(i + 1)];
        if (rd_.guidance->LoadTile(out) != 0 || rd_.guidance->FindRecord(out.index()) == 0) return false;
        // The record hangs on the outgoing link but names the link one arrives from. That link may
        // lie a few before the junction, so earlier route links are tried, up to
        // kJunctionViewLookBack of them. The first that matches settles the result.
        for (int b = i; b >= 0 && b > i - kJunctionViewLookBack; --b) {
            const LinkRef& before = route_.links[At(b)];
            if (rd_.guidance->GetJunctionInfo(out.index(), before.column, before.row, before.word, true) != 1) {
                continue;
            }
            texts->Clear();
            // The junction documents name languages, not character slots.
            const int slot = rd_.guidance->signCodePage();
            texts->language = static_cast<uint8_t>(rd_.header ? rd_.header->CodeProperty(slot) : slot);
            if (rd_.guidance->SignItemCount(1) > 0) {
                const std::u16string t = rd_.guidance->SignItemText(1, 0);
                const size_t n = std::min<size_t>(t.size(), kSignpostExitChars);
                std::copy_n(t.begin(), n, texts->exit.begin());
                texts->exitLength = static_cast<uint8_t>(n);
            }
            // Reports success only if some text is not empty; otherwise the caller drops the
            // junction picture.
            bool any = texts->exitLength != 0;
            // Sign groups 2 to 4 go to text lists 0 to 2, while group 1, the exit, has its own
            // field above.
            for (int g = 2; g <= 4; ++g) {
                const int items = std::min(rd_.guidance->SignItemCount(g), kSignpostItems);
                for (int k = 0; k < items; ++k) {
                    const std::u16string t = rd_.guidance->SignItemText(g, k);
                    const size_t n = std::min<size_t>(t.size(), kSignpostItemChars);
                    auto& buf = texts->text[At(g - 2)][At(k)];
                    std::copy_n(t.begin(), n, buf.begin());
                    texts->length[At(g - 2)][At(k)] = static_cast<uint8_t>(n);
                    any = any || n > 0;
                }
            }
            return any;
        }
        return false;
    }

    // Returns -1 when the layer, the tile or the reference is missing, the same value an unused
    // line carries.
    int32_t RefOf(const LinkRef& link) {
        uint32_t ref = 0xFFFFFFFFu;
        if (rd_.linkRefs == nullptr || rd_.linkRefs->LoadTile(link) != 0 ||
            rd_.linkRefs->GetRef(link.index(), &ref) != 1) {
            return -1;
        }
        return static_cast<int32_t>(ref);
    }

private:
    struct SignRecord {
        int32_t word = -1;
        int language = 0;
        // Per group 1..4: text, direction letter or group-3 flag.
        std::array<std::vector<std::u16string>, 4> texts;
        // Runs parallel to texts: ReadSign pushes to both together, so index k belongs to the same
        // sign item in each.
        std::array<std::vector<int>, 4> extra;
    };

    // One step along the road: the only other arm at the node ahead.
    bool NextOnRoad(const LinkRef& cur, bool forward, LinkRef* next) {
        // Finds the continuation of a road across a node where it does not branch. A dead end, a
        // junction or unreadable data gives false, and the name walk stops there.
        RoadView& roads = *rd_.roads;
        if (roads.LoadTileForLink(cur) != 0) return false;
        LinkStepRecord rec;
        if (roads.NextRoadLink(cur.word, forward, &rec) != 0 || rec.armCount < 2) return false;
        int found = -1;
        for (int k = 0; k < rec.armCount && k < kMaxStepArms; ++k) {
            const uint16_t w = rec.arms[At(k)];
            // Leaves out the arm the walk came from. The index alone is not enough, since another
            // tile can use the same one for a different link.
            if ((w & kLinkIndexMask) == cur.index() && rec.column == cur.column && rec.row == cur.row) continue;
            if (found >= 0) return false;  // a junction: the road ends here
            found = k;
        }
        if (found < 0) return false;
        int32_t tileNo = -1;
        return roads.StepArm(cur, roads.FindTile(cur.column, cur.row), forward, found, next, &tileNo) == 0;
    }

    // Reads from the road name record that ReadAt selected last, so a successful ReadAt must come
    // directly before it. The text is limited to what a line can hold.
    std::u16string Core() {
        int start = 0;
        const int k = rd_.roadNames->GetCoreLength(&start);
        std::array<char16_t, 256> buf{};
        const int n = rd_.roadNames->GetNameText(start, std::min(k, kManoeuvreLineChars), buf.data());
        return std::u16string(buf.data(), At(std::max(n, 0)));
    }

    // Road numbers come first, then names in the text language, then the others. When the lines
    // run out, names in other languages are the first to be lost.
    void NamePasses(const std::vector<LinkName>& names, int32_t ref, Lines* lines) {
        if (rd_.roadNames == nullptr) return;
        for (size_t k = 0; k < names.size() && !lines->full(); ++k) {
            if (!Usable(names[k]) || rd_.roadNames->ReadAt(names[k].id) != 0 ||
                rd_.roadNames->nameClass() != kClassRoadNumber) {
                continue;
            }
            std::u16string text = Core();
            // A code from 1 to 5 adds its letter to the line: A2 with code 2 becomes A2 N. The
            // letter is also stored separately with the line.
            const int code = NibbleCode(names[k]);
            char letter = 0;
            if (code >= 1 && code <= 5) {
                letter = kDirectionLetters[code];
                text += u' ';
                text += static_cast<char16_t>(letter);
            }
            lines->Add(kLineRoadNumber, text, 0, static_cast<int>(k), ref, letter);
        }
        RoadNamePass(names, ref, true, lines);
        RoadNamePass(names, ref, false, lines);
    }

    // Road names (kind 4) whose code page is the text language, or the
    // others.
    void RoadNamePass(const std::vector<LinkName>& names, int32_t ref, bool ownLanguage, Lines* lines) {
        if (rd_.roadNames == nullptr) return;
        for (size_t k = 0; k < names.size() && !lines->full(); ++k) {
            if (!Usable(names[k]) || rd_.roadNames->ReadAt(names[k].id) != 0 ||
                rd_.roadNames->nameClass() != kClassRoadName ||
                (rd_.roadNames->codePage() == opt_.textLanguage) != ownLanguage) {
                continue;
            }
            std::array<char16_t, kManoeuvreLineChars + 1> buf{};
            std::array<uint8_t, 6> parts{};
            const int n = GetRoadNameText(*rd_.roadNames, true, false, false, names[k].id, buf.data(),
                                          static_cast<int>(buf.size()), parts.data());
            // Two of the part values make up the name part of the line; Add clamps their sum to
            // the length after cutting.
            lines->Add(kLineName, std::u16string_view(buf.data(), At(std::max(n, 0))), parts[1] + parts[5],
                       static_cast<int>(k), ref, 0);
        }
    }

    // The signposts at the junction of the manoeuvre and the non-plain
    // links after it; true when they gave lines.
    bool SignpostLines(int l, Lines* lines) {
        if (rd_.guidance == nullptr) return false;
        const int last = route_.linkCount() - 1;
        int a = -1;
        // Looks at the described link and the non-plain links after it, up to the first plain one.
        // A later hit overwrites an earlier one, so the sign record nearest to the end of the
        // ramps is used.
        for (int i = l; i <= last; ++i) {
            if (i > l && IsPlain(i)) break;
            const LinkRef& link = route_.links[At(i)];
            if (rd_.guidance->LoadTile(link) == 0 && rd_.guidance->FindRecord(link.index()) == 1) a = i;
        }
        if (a < 0) return false;
        const LinkRef after = route_.links[At(a)];
        // The search above may have left a different tile loaded, so the tile of the chosen link
        // is loaded again.
        if (rd_.guidance->LoadTile(after) != 0) return false;
        std::vector<SignRecord> records;
        // Tries the route links before the signed one as the arriving link, from the nearest back
        // to the one the manoeuvre lies on. The first that yields records ends the search.
        for (int b = a - 1; b >= l - 1 && b >= 0 && records.empty(); --b) {
            const LinkRef& before = route_.links[At(b)];
            bool first = true;
            // first starts the enumeration and is then switched off to get the following records.
            // ReadSign must run before the next call, as it reads the current record. The limit of
            // 64 bounds the loop.
            while (records.size() < 64 &&
                   rd_.guidance->GetJunctionInfo(after.index(), before.column, before.row, before.word, first) == 1) {
                first = false;
                records.push_back(ReadSign());
            }
        }
        const int before = lines->count();
        for (int g = 0; g < 4 && !lines->full(); ++g) {
            // An exit number is already on the first line, so the one from the sign would repeat
            // it.
            if (g == 0 && lines->FirstKind() == kLineExitNumber) continue;
            // Within each group, signs in the text language come before the others, across all
            // records. The groups themselves keep their order whatever the language.
            for (const bool own : {true, false}) {
                for (const SignRecord& s : records) {
                    if ((s.language == opt_.textLanguage) != own) continue;
                    for (size_t k = 0; k < s.texts[At(g)].size(); ++k) {
                        uint8_t kind = kLineName;
                        char letter = 0;
                        if (g == 0) kind = kLineExitNumber;
                        if (g == 1) kind = kLineSignedRoute;
                        if (g == 2) kind = s.extra[2][k] != 0 ? kLineName : kLineDestination;
                        if (g == 1 || g == 3) letter = static_cast<char>(s.extra[At(g)][k]);
                        // Add refuses lines once the record is full, so the inner loops need no
                        // check; only the group loop stops early.
                        lines->Add(kind, s.texts[At(g)][k], 0, static_cast<int>(k), s.word, letter);
                    }
                }
            }
        }
        // Compares with the count on entry, because a roundabout or exit line may have been there
        // before.
        return lines->count() > before;
    }

    SignRecord ReadSign() {
        GuidanceInfoLayer& gi = *rd_.guidance;
        SignRecord s;
        s.word = static_cast<int32_t>(gi.recordWord());
        s.language = gi.signCodePage();
        for (int g = 1; g <= 4; ++g) {
            // Takes at most three items per group.
            const int n = std::min(gi.SignItemCount(g), 3);
            for (int k = 0; k < n; ++k) {
                std::u16string text = gi.SignItemText(g, k);
                int extra = 0;
                if (g == 1) text = FromUtf8(GetGuidanceTextA()) + u" " + text;
                if (g == 2 || g == 4) {
                    extra = gi.SignItemLetter(g, k);
                    // The letter is added to the text and also kept as a number, from which
                    // SignpostLines fills the line's direction.
                    if (extra != 0) {
                        text += u' ';
                        text += static_cast<char16_t>(extra);
                    }
                }
                if (g == 3) extra = gi.SignItemFlag(k);
                s.texts[At(g - 1)].push_back(std::move(text));
                s.extra[At(g - 1)].push_back(extra);
            }
        }
        return s;
    }

    const GuidanceReaders& rd_;
    const Route& route_;
    const GuidanceTextOptions& opt_;
};

}  // namespace

// Tells ordinary road from ramps, roundabouts and similar links; the walks above use it to find
// where such links end. With bit 4 clear, the masks let only the low nibbles 0, 1 and 4 through,
// less the roundabout kind. 0x21 is plain because bits 5 to 7 are ignored, while 0x05 contains
// mask 5 and is not.
bool IsPlainLinkByte(uint8_t b) {
    if (b & 0x10) return false;
    if ((b & 0x0F) == kKindRoundabout) return false;
    const uint8_t masks[] = {5, 7, 2, 8, 6, 3, 9};
    for (uint8_t m : masks) {
        if ((b & m) == m) return false;
    }
    return true;
}

// Empties the line fields, but unlike ManoeuvreRecord::ClearTexts it keeps distance and flag.
// GuideState sets these before it asks for the text, so they have to survive.
int BuildInstructionText(const GuidanceReaders& readers, const Route& route, const GuidanceTextOptions& options,
                         ManoeuvreRecord* record) {
    if (readers.roads == nullptr || record == nullptr) return 0;
    record->lineLength = {};
    record->namePartLength = {};
    record->lineKind = {};
    record->lineSource = {};
    record->lineRef = {-1, -1, -1};
    record->lineDirection = {};
    TextBuilder b(readers, route, options);
    return b.Build(record);
}

// Leaves the record valid only if both a picture and signpost texts were found for the pair of
// links at the manoeuvre. It needs a link after the manoeuvre, so the last link gives an empty
// record.
void UpdateJunctionView(const GuidanceReaders& readers, const Route& route, int32_t linkIndex, SignpostInfo* info) {
    info->Clear();
    if (readers.guidance == nullptr || linkIndex < 0 || linkIndex + 1 >= route.linkCount()) {
        return;
    }
    const LinkRef in = route.links[At(linkIndex)];
    const LinkRef out = route.links[At(linkIndex + 1)];
    JunctionView view{};
    if (readers.guidance->LoadTile(in) != 0 || readers.guidance->GetJunctionView(in, out, &view) != 0) return;
    info->valid = 1;
    // Bytes 1 to 3 complete the picture name: A, B and C give GJV_ABC.
    std::snprintf(info->picture.data(), info->picture.size(), "GJV_%c%c%c", view[1], view[2], view[3]);
    info->variant = view[4];
    char country[3] = {static_cast<char>(view[5]), static_cast<char>(view[6]), 0};
    // Three country codes are replaced by other letters; the rest are passed on as they are in the
    // map.
    const std::string_view c(country, 2);
    if (c == "UK") {
        country[0] = 'G', country[1] = 'B';
    } else if (c == "SE") {
        country[0] = 'S', country[1] = 'W';
    } else if (c == "PR") {
        country[0] = 'P', country[1] = 'T';
    }
    info->country = {country[0], country[1], 0, 0};
    for (size_t k = 0; k < 8; ++k) info->further[k] = static_cast<char>(view[7 + k]);
    info->further[8] = 0;
    info->further[9] = 0;
    // Default options are enough, because JunctionTexts does not read them.
    GuidanceTextOptions options;
    TextBuilder b(readers, route, options);
    // A junction picture without its signpost texts is not shown.
    if (!b.JunctionTexts(linkIndex, &info->texts)) {
        info->valid = 0;
        info->texts.Clear();
    }
}

// Collects lane sets on the links from the vehicle to the manoeuvre. Each set is a pair of bit
// masks, one for lanes that exist and one for lanes that lead along the route. A new set is opened
// when the road gets wider. The record is left empty when there is no useful advice.
void UpdateLanes(const GuidanceReaders& readers, const Route& route, int32_t currentLink,
                 const ManoeuvreRecord* first, LaneRecord* lanes) {
    lanes->Clear();
    if (first == nullptr || readers.guidance == nullptr || readers.roads == nullptr) return;
    const int count = route.linkCount();
    const int a = currentLink;
    int b = first->linkIndex;
    // The vehicle has passed the manoeuvre's first link, so the walk goes to the last link it
    // spans: link 10 with aux 3 ends at 12. If that is behind the vehicle too, the loop does not
    // run and the record ends up empty.
    if (b < a) b = first->linkIndex + std::max<int>(first->instruction.aux, 1) - 1;
    // A link after the last one examined is required, since lanes are judged by the links they
    // lead to.
    if (a < 0 || b < 0 || b + 1 >= count || b >= count) return;
    if (first->code() >= 21 && first->code() <= 30) return;

    RoadView& roads = *readers.roads;
    GuidanceInfoLayer& gi = *readers.guidance;
    int kept = 0;
    int lastCount = 0;
    std::vector<LaneItem> items;
    std::vector<std::vector<LinkRef>> connections;
    for (int k = a; k <= b; ++k) {
        const LinkRef link = route.links[At(k)];
        if (roads.LoadTileForLink(link) != 0 || (roads.GetLinkAttrByte(link.index()) & kAttrSpecialArm) != 0) {
            continue;
        }
        // A two-way road may carry an entry per direction: take the one for
        // the way the route drives it.
        if (gi.LoadTile(link) != 0 || gi.SearchLinkLanes(link.word) != 1) continue;
        uint16_t dirs = 0;
        const int m = gi.GetMatchInfo(&dirs);
        if (m <= 0) continue;
        items.assign(At(m), LaneItem{});
        if (gi.CopyMatchData(items.data()) != 0) continue;

        bool replacing = false;
        if (kept > 0) {
            // The same number of lanes as before replaces the latest set, as it is closer to the
            // junction. Fewer lanes, or no room for another set, ends the walk. Counts of 2, 2 and
            // 3 on successive links thus leave two sets.
            if (m == lastCount) {
                replacing = true;
            } else if (m < lastCount || kept >= kMaxLaneSets) {
                break;
            }
        }
        const int set = replacing ? kept - 1 : kept;
        // A replaced set still holds the bits of the earlier link, so both masks start again from
        // zero.
        lanes->present[At(set)] = 0;
        lanes->recommended[At(set)] = 0;
        uint16_t marked = 0;
        int skipped = 0;
        bool endWalk = false;
        for (int j = 0; j < m; ++j) {
            // Map type 2 and the direction 0x4000 each reverse the reading order, and together
            // they cancel out: with four lanes, j = 0 reads item 3 in the first case and item 0
            // with both.
            int item = roads.mapType() == 2 ? m - 1 - j : j;
            const bool both = dirs == kDirMask;
            if (dirs == 0x4000 || (both && link.direction() == 0x4000)) item = m - 1 - item;
            // On an entry for both directions, lanes of the opposite direction are skipped and
            // leave no gap: with two skipped, j = 3 becomes position 1.
            if (both && !GuidanceInfoLayer::MatchesDirections(link.word, items[At(item)])) {
                ++skipped;
                continue;
            }
            connections.clear();
            // Without the connections no lane can be judged, so this set is dropped and the walk
            // ends.
            if (gi.GetMatchItems(item, &connections) == 0) {
                endWalk = true;
                break;
            }
            const int pos = j - skipped;
            if (pos >= kMaxLanes) continue;  // no bit left for lanes past the sixteenth
            // The first lane is bit 15, so position 0 is 0x8000 and position 1 is 0x4000. Sets of
            // different widths therefore begin at the same bit.
            const auto bit = static_cast<uint16_t>(1u << (15 - pos));
            lanes->present[At(set)] |= bit;
            for (const auto& links : connections) {
                // A lane is recommended if one of its connections agrees link by link with the
                // route after link k. A connection that reaches beyond the end of the route does
                // not match.
                bool match = !links.empty() && k + static_cast<int>(links.size()) < count;
                for (size_t q = 0; match && q < links.size(); ++q) {
                    match = SameLink(links[q], route.links[At(k + 1) + q]);
                }
                if (match) {
                    lanes->recommended[At(set)] |= bit;
                    break;
                }
            }
            if (items[At(item)].value & 1) marked |= bit;
        }
        if (endWalk) {
            lanes->present[At(set)] = 0;
            lanes->recommended[At(set)] = 0;
            break;
        }
        const int effective = std::min(m - skipped, kMaxLanes);
        int shift = 0;
        if (marked != 0) {
            // Counts the marked lanes in an unbroken row from the first one. These are lanes added
            // on that side, so the earlier sets have to move over by as many places.
            for (int bit = 15; bit >= 0 && (marked & (1u << bit)); --bit) ++shift;
        } else {
            // Without marked lanes, the link's level bit together with a higher lane count says
            // the same: from 2 to 3 lanes gives a shift of 1.
            const RoadNetLevel* level = roads.NetLevelForLink(link.index());
            if (level != nullptr && level->GetLinkLevelBit(link.index()) == 1 && lastCount > 0 &&
                lastCount < effective) {
                shift = effective - lastCount;
            }
        }
        // Lines the older sets up with the wider one: two lanes, 0xC000, moved by one place become
        // 0x6000. Presence and recommendation must move together to stay in step.
        for (int s = 0; s < set && shift > 0; ++s) {
            lanes->present[At(s)] = static_cast<uint16_t>(lanes->present[At(s)] >> shift);
            lanes->recommended[At(s)] = static_cast<uint16_t>(lanes->recommended[At(s)] >> shift);
        }
        if (lanes->present[At(set)] != 0) {
            // Ends up as the farthest link that gave lanes, to which the distance below is
            // measured.
            lanes->link = k;
            if (replacing) {
                lastCount = effective;
            } else if (effective != lastCount) {
                ++kept;
                lastCount = effective;
            }
            lanes->maxLanes = static_cast<uint8_t>(std::max<int>(lanes->maxLanes, effective));
        }
    }
    lanes->setCount = static_cast<uint8_t>(kept);
    bool anyRecommended = false;
    for (int s = 0; s < kept; ++s) anyRecommended = anyRecommended || lanes->recommended[At(s)] != 0;
    // Advice is of use only if there is a choice to make. With no set, no recommended lane, or a
    // last set in which all present lanes are recommended, the record is cleared.
    if (kept == 0 || !anyRecommended ||
        lanes->recommended[At(kept - 1)] == lanes->present[At(kept - 1)]) {
        lanes->Clear();
        return;
    }
    const LinkRef laneLink = route.links[At(lanes->link)];
    lanes->motorway = roads.LoadTileForLink(laneLink) == 0 && roads.IsLinkFlag0(laneLink.index()) ? 1 : 0;
    int32_t distance = 0;
    // Counts from the end of the current link through the lane link, the same measure GuideState
    // uses for the first manoeuvre and renews on each link change.
    for (int k = a + 1; k <= lanes->link; ++k) distance += route.instructions[At(k)].length;
    lanes->distance = distance;
}

// Finds the number, suffix letter and direction of the road being joined for the voice prompt. A
// number of 0 means there is nothing to say, and it is left so whenever a step fails.
void ReadRoadNumber(const GuidanceReaders& readers, const LinkRef& manoeuvreLink, const LinkRef& joinedLink,
                    RoadNumberRecord* number) {
    number->Clear();
    if (readers.linkNames == nullptr || readers.roadNames == nullptr || readers.roads == nullptr) return;
    Route none;
    GuidanceTextOptions options;
    TextBuilder b(readers, none, options);
    std::vector<LinkName> names;
    LinkRef named;
    // The joined link starts at the junction, where the walk back ends at
    // once; then the road ahead is followed.
    if (b.ReadNames(joinedLink, false, &names, &named) == 0 && b.ReadNames(joinedLink, true, &names, &named) == 0) {
        return;
    }
    const LinkName* pick = nullptr;
    for (const LinkName& n : names) {
        // Takes the first name that carries a direction; names without one are not announced.
        if (Usable(n) && n.kind != 1 && (n.highNibble != 0 || n.lowNibble != 0)) {
            pick = &n;
            break;
        }
    }
    if (pick == nullptr) return;
    // If both nibbles are set, the high one wins, unlike NibbleCode, which rejects two different
    // values.
    const int code = pick->highNibble != 0 ? pick->highNibble : pick->lowNibble;
    // Already on that road in that direction: nothing to announce.
    std::vector<LinkName> own(kMaxLinkNames);
    if (readers.linkNames->LoadTile(manoeuvreLink) == 0) {
        const int n = readers.linkNames->GetNames(manoeuvreLink.index(), own.data(), kMaxLinkNames);
        for (int k = 0; k < n; ++k) {
            const LinkName& o = own[At(k)];
            if (o.id == pick->id && (o.highNibble == code || o.lowNibble == code)) return;
        }
    }
    // Selects the record that the two text calls below read from.
    if (readers.roadNames->ReadAt(pick->id) != 0) return;
    int start = 0;
    const int len = readers.roadNames->GetCoreLength(&start);
    std::array<char16_t, 256> core{};
    const int got = readers.roadNames->GetNameText(start, std::min(len, 255), core.data());
    int k = 0;
    while (k < got && !(core[At(k)] >= u'0' && core[At(k)] <= u'9')) ++k;
    uint32_t value = 0;
    int digits = 0;
    for (; k < got && core[At(k)] >= u'0' && core[At(k)] <= u'9'; ++k) {
        // Nine digits are the most that surely fit into 32 bits. Further ones are passed over but
        // still counted, so that k stops behind the number.
        if (digits < 9) value = value * 10 + static_cast<uint32_t>(core[At(k)] - u'0');
        ++digits;
    }
    auto isLetter = [&](int i) {
        return i < got && ((core[At(i)] >= u'A' && core[At(i)] <= u'Z') || (core[At(i)] >= u'a' && core[At(i)] <= u'z'));
    };
    char letter = 0;
    // A single letter directly after the number is its suffix: A61b gives 61 and B. In A61bis
    // another letter follows, so there is no suffix. The bound in isLetter covers k + 1 at the end
    // of the text.
    if (digits > 0 && isLetter(k) && !isLetter(k + 1)) {
        letter = static_cast<char>(core[At(k)] >= u'a' ? core[At(k)] - (u'a' - u'A') : core[At(k)]);
    }
    number->number = value;
    // A letter without a number would mean nothing, so it is dropped with a value of 0.
    number->letter = value != 0 ? letter : 0;
    number->direction = code >= 1 && code <= 5 ? kDirectionLetters[code] : ' ';
}

}  // namespace nav
