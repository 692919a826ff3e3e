#include "nav/traffic/restriction_lookahead.h"

#include <algorithm>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/link_names.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/routing/route.h"

namespace nav {

namespace {
namespace restriction_lookahead {

// A road name is looked for over at most this many unnamed links that
// continue one another across tile edges.
constexpr int kNameSteps = 16;
// Names of one link looked at for the road name.
constexpr int kNamesRead = 16;

uint64_t Key(const LinkRef& l) {
    return uint64_t{static_cast<uint16_t>(l.column)} << 32 | uint64_t{static_cast<uint16_t>(l.row)} << 16 | l.word;
}

bool SameLink(const LinkRef& a, const LinkRef& b) { return a.column == b.column && a.row == b.row && a.word == b.word; }

int LoadTile(LevelTileView& view, const LinkRef& l) { return LoadRoadTile(view, l.column, l.row, true); }

// Attribute kind 1 (the low four bits of the geometry's byte) marks the
// links of a roundabout.
bool OnRing(const RoadGeometry& geo, uint32_t link) { return (GetLinkAttrByte(geo, link) & 0x0F) == 1; }

// Turn codes that carry on along the road: the straight-on sectors, a tile
// edge and the only way on.
bool GoesStraightOn(uint8_t code) {
    return code == 3 || code == 4 || code == 5 || code == kTurnTileEdge || code == kTurnOnlyWayOn;
}

std::array<uint16_t, 2> Extra(const RestrictionCondition& c) {
    return {static_cast<uint16_t>(c.first << 8 | c.second), c.third};
}

}  // namespace restriction_lookahead
}  // namespace

namespace rl = restriction_lookahead;

struct RestrictionLookAhead::Frame {
    LinkStepRecord step;
    int arms = 0;          // arms to try; 1 for a plain continuation
    int next = 0;
    bool plain = false;    // the road goes on over a tile edge
    uint16_t inIndex = 0;  // the link arrived on, whose arm leads back
    int32_t distance = 0;  // metres at the junction
    PathFlags flags;
    bool ring = false;     // the link arrived on is a roundabout's
    int level = 0;         // its road level
};

RestrictionLookAhead::RestrictionLookAhead() : entries_(kMaxEntries) {}

RestrictionLookAhead::~RestrictionLookAhead() = default;

void RestrictionLookAhead::Forget() {
    cached_ = false;
    key_ = LinkRef{};
    count_ = 0;
    readPos_ = 0;
}

void RestrictionLookAhead::SetRoute(const Route* route) {
    Forget();
    route_ = route;
}

int RestrictionLookAhead::RoadLevelOf(RoadNetwork& net, const LinkRef& link) {
    if (rl::LoadTile(net, link) != 0) return -1;
    return net.LevelOfLink(link.index());
}

void RestrictionLookAhead::Rebuild(const LinkRef& start, int32_t offset) {
    cached_ = true;
    key_ = start;
    count_ = 0;
    readPos_ = 0;
    offset_ = offset;
    roadName_ = 0;
    visited_.clear();
}

RestrictionLookAhead::RestrictionEntry RestrictionLookAhead::Handed(int k) const {
    RestrictionEntry e = entries_[static_cast<size_t>(k)];
    e.distance += offset_;
    return e;
}

int RestrictionLookAhead::First(RestrictionEntry* out) {
    if (count_ == 0) return 0;
    readPos_ = 0;
    *out = Handed(0);
    return 1;
}

int RestrictionLookAhead::Next(RestrictionEntry* out) {
    if (readPos_ + 1 >= count_) return 0;
    ++readPos_;
    *out = Handed(readPos_);
    return 1;
}

int RestrictionLookAhead::Reuse(int32_t offset, RestrictionEntry* out) {
    if (count_ == 0) return 0;
    offset_ = offset;
    // An entry at 0 still counts: at the end of its link the vehicle is on
    // it, and the same code on the links that follow (a grade, a limit over
    // several links) was merged into it. Dropping it there would end the
    // warning and announce it again on the next link.
    for (int k = 0; k < count_; ++k) {
        if (offset_ + entries_[static_cast<size_t>(k)].distance >= 0) {
            readPos_ = static_cast<uint8_t>(k);
            *out = Handed(k);
            return 1;
        }
    }
    // All passed: Next has nothing more either.
    readPos_ = static_cast<uint8_t>(count_ - 1);
    return 0;
}

bool RestrictionLookAhead::AddEntry(const LinkRef& link, int32_t distance, uint32_t code, uint32_t value,
                                    std::array<uint16_t, 2> extra, uint8_t number) {
    for (int k = 0; k < count_; ++k) {
        if (entries_[static_cast<size_t>(k)].code == code) return true;
    }
    if (!room()) return false;
    RestrictionEntry& e = entries_[count_++];
    e.column = link.column;
    e.row = link.row;
    e.link = link.word;
    e.distance = distance;
    e.code = code;
    e.value = value;
    e.extra = extra;
    e.number = number;
    return true;
}

bool RestrictionLookAhead::AddLinkRestrictions(RoadNetwork& net, const LinkRef& link, int32_t distance) {
    if (rl::LoadTile(net, link) != 0) return room();
    const RoadNetLevel* level = net.LevelForLink(link.index());
    if (level == nullptr || !level->BitF(link.index())) return room();
    ::nav::RestrictionEntry raw[kMaxEntries];
    RestrictionCondition conditions[kMaxEntries];
    // The reader stops at the room given, so a damaged list cannot answer
    // more than the array holds.
    const int n = std::clamp(level->GetLinkRestrictions(link.word, kMaxEntries, raw, conditions), 0, kMaxEntries);
    for (int k = 0; k < n; ++k) {
        if (!AddEntry(link, distance, raw[k].code, raw[k].value, rl::Extra(conditions[k]), static_cast<uint8_t>(k)))
            return false;
    }
    return room();
}

void RestrictionLookAhead::AddCurrentLink(RoadNetwork& net, const LinkRef& link) {
    if (rl::LoadTile(net, link) != 0) return;
    const int32_t length = GetLinkLength(net, link.index());
    AddLinkRestrictions(net, link, offset_ - length < 1 ? 0 : -length);
}

int RestrictionLookAhead::MarkVisited(const LinkRef& link, int32_t distance) {
    const auto [it, fresh] = visited_.try_emplace(rl::Key(link), distance);
    if (fresh) return 0;
    if (it->second <= distance) return 1;
    it->second = distance;
    return 0;
}

uint32_t RestrictionLookAhead::RoadNameOf(LinkNameLayer* names, RoadNetwork& net, const LinkRef& link) {
    if (names == nullptr) return 0;
    LinkRef l = link;
    for (int step = 0; step < rl::kNameSteps; ++step) {
        if (names->LoadTile(l) != 0) return 0;
        LinkName found[rl::kNamesRead];
        const int n = names->GetNames(l.index(), found, rl::kNamesRead);
        if (n > 0) {
            for (int k = 0; k < n; ++k) {
                const LinkName& name = found[k];
                if (name.flag3 != 0 && name.label == 0 && name.id != kNoNameId) return name.id;
            }
            return 0;
        }
        // An unnamed link takes the name of the road it continues into.
        LinkStepRecord next;
        if (rl::LoadTile(net, l) != 0 || NextRoadLink(net, l.word, true, &next) != 0 || next.armCount != 0) return 0;
        l = LinkRef{next.column, next.row, next.arms[0]};
    }
    return 0;
}

void RestrictionLookAhead::ExpandFrom(RoadNetwork& net, RoadGeometry& geo, LinkNameLayer* names,
                                      const LinkRef& link, int32_t distance, PathFlags flags) {
    // The junction at the end of a link, or false when it cannot be read.
    const auto junction = [&](const LinkRef& from, int32_t d, PathFlags f, Frame* out) {
        if (rl::LoadTile(net, from) != 0 || rl::LoadTile(geo, from) != 0) return false;
        out->ring = rl::OnRing(geo, from.index());
        out->level = net.LevelOfLink(from.index());
        if (NextRoadLink(net, from.word, true, &out->step) != 0) return false;
        out->plain = out->step.armCount == 0;
        out->arms = out->plain ? 1 : out->step.armCount;
        out->next = 0;
        out->inIndex = from.index();
        out->distance = d;
        out->flags = f;
        return true;
    };

    // Whether the road goes on along arm k of the junction, and the flags
    // of the path beyond it. The junction's tile is loaded.
    const auto takes = [&](const Frame& f, int k, LinkRef* arm, PathFlags* beyond) {
        const size_t s = static_cast<size_t>(k);
        *arm = LinkRef{f.step.column, f.step.row, f.step.arms[s]};
        *beyond = f.flags;
        if (f.plain) return true;
        // The way back lies behind the vehicle.
        if (arm->index() == f.inIndex) return false;
        const uint32_t a = arm->index();
        const uint8_t code = f.step.turnCodes[s];
        const bool armRing = rl::OnRing(geo, a);
        if (!rl::GoesStraightOn(code) && !(code != 0 && (f.ring || armRing))) return false;
        // At a crossing a minor side road is not the road ahead.
        if (f.step.armCount > 2 && net.LevelOfLink(a) > f.level) return false;
        if (f.step.armCount > 1 && IsLinkAttr10(geo, a)) return false;
        if (armRing && !f.ring) {
            // A path enters one roundabout, never a second one.
            if (f.flags.enteredRing) return false;
            beyond->enteredRing = true;
        }
        if (f.ring && !armRing) beyond->compareNames = true;
        return !beyond->compareNames || RoadNameOf(names, net, *arm) == roadName_;
    };

    frames_.clear();
    Frame first;
    if (!junction(link, distance, flags, &first)) return;
    frames_.push_back(first);
    while (!frames_.empty() && room()) {
        Frame& top = frames_.back();
        if (top.next >= top.arms || top.distance > kSearchMetres) {
            frames_.pop_back();
            continue;
        }
        const int k = top.next++;
        // A deeper path may have moved the views to another tile.
        const LinkRef at{top.step.column, top.step.row, 0};
        if (rl::LoadTile(net, at) != 0 || rl::LoadTile(geo, at) != 0) {
            frames_.pop_back();
            continue;
        }
        LinkRef arm;
        PathFlags beyond;
        if (!takes(top, k, &arm, &beyond)) continue;
        const int32_t d = top.distance;
        if (rl::LoadTile(net, arm) != 0) continue;
        const int32_t end = d + GetLinkLength(net, arm.index());
        // Every link is entered once at its least distance, so a ring of
        // links, even of zero length, ends. A link reached before at no
        // greater distance has its restrictions in the list already.
        if (end <= kSearchMetres && MarkVisited(arm, end)) continue;
        if (!AddLinkRestrictions(net, arm, d)) return;
        if (end > kSearchMetres) continue;
        if (frames_.size() >= static_cast<size_t>(kMaxDepth)) continue;
        Frame deeper;
        if (junction(arm, end, beyond, &deeper)) frames_.push_back(deeper);
    }
}

int RestrictionLookAhead::SearchOnRoute(RoadNetwork& net, RoadGeometry&, uint16_t link, int16_t column, int16_t row,
                                        int32_t routeIndex, int32_t offset, RestrictionEntry* out) {
    if (route_ == nullptr) return 0;
    const LinkRef start{column, row, link};
    offset = std::max(offset, 0);
    if (cached_ && rl::SameLink(key_, start)) return Reuse(offset, out);
    Rebuild(start, offset);
    AddCurrentLink(net, start);
    const std::vector<LinkRef>& links = route_->links;
    int32_t sum = 0;
    for (size_t i = static_cast<size_t>(std::max(routeIndex + 1, 0)); i < links.size() && room(); ++i) {
        const LinkRef& l = links[i];
        // A link whose tile cannot be read ends the walk.
        if (rl::LoadTile(net, l) != 0) break;
        if (!AddLinkRestrictions(net, l, sum)) break;
        sum += GetLinkLength(net, l.index());
        if (sum > kSearchMetres) break;
    }
    return First(out);
}

int RestrictionLookAhead::SearchAhead(RoadNetwork& net, RoadGeometry& geo, LinkNameLayer* names, uint16_t link,
                                      int16_t column, int16_t row, int32_t offset, RestrictionEntry* out) {
    if (route_ != nullptr) SetRoute(nullptr);
    const LinkRef start{column, row, link};
    offset = std::max(offset, 0);
    if (cached_ && rl::SameLink(key_, start)) return Reuse(offset, out);
    Rebuild(start, offset);
    AddCurrentLink(net, start);
    if (!room()) return First(out);
    // The road being followed, whose name a path off a roundabout keeps.
    roadName_ = RoadNameOf(names, net, start);
    MarkVisited(start, 0);
    ExpandFrom(net, geo, names, start, 0, PathFlags{});
    return First(out);
}

}  // namespace nav
