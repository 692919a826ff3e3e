// The guidance information of an OSM card: speed limits (maxspeed and its
// :forward/:backward forms, conditional limits with time windows), lanes
// (turn:lanes, lanes), signposts (junction:ref, destination:ref,
// destination) and forks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "nav/cardbuilder/layer_writer.h"
#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

// Lane arrows and the slot each one takes; U-turns take slot 6. Lanes
// without an arrow (none, empty, merge_to_*, unknown words) take slot 0
// and are told apart as unmarked.
int SlotOfArrow(const std::string& a, bool* marked) {
    static const std::pair<const char*, int> kSlots[] = {
        {"through", 0},      {"left", 1},        {"right", 2},   {"slight_left", 3},
        {"slight_right", 4}, {"sharp_left", 5},  {"reverse", 6}, {"sharp_right", 7},
    };
    for (const auto& [name, slot] : kSlots) {
        if (a == name) {
            *marked = true;
            return slot;
        }
    }
    return 0;
}

// The turn each arrow slot asks for, in degrees (negative to the left).
constexpr double kSlotAngle[8] = {0, -90, 90, -35, 35, -150, 180, 150};

// The lanes that lead onto each leaving arm of a junction. angles: the
// turn into each arm; through: the arm straight on (-1 none); per lane
// (left to right as driven) its arrow slots and whether it has an arrow
// at all. Every lane leads somewhere when an arm leaves: a lane whose
// arrows fit no arm on their side takes the arm nearest its arrow.
std::vector<uint32_t> FitLanesToArms(const std::vector<uint8_t>& slots, const std::vector<bool>& marked,
                                     const std::vector<double>& angles, int through) {
    const size_t n = slots.size();
    std::vector<uint32_t> armsOf(n, 0);
    if (angles.empty()) return armsOf;
    const double ref = through >= 0 ? angles[static_cast<size_t>(through)] : 0.0;
    // side -1: arms left of the way straight on, +1 right of it, 0 any arm.
    auto nearest = [&](double target, int side) {
        int best = -1;
        double bestScore = 1e9;
        for (size_t a = 0; a < angles.size(); ++a) {
            if (side != 0 && (static_cast<int>(a) == through || (side < 0 ? angles[a] >= ref : angles[a] <= ref))) {
                continue;
            }
            const double score = target == 180 ? 180 - std::fabs(angles[a]) : std::fabs(angles[a] - target);
            if (score < bestScore) {
                best = static_cast<int>(a);
                bestScore = score;
            }
        }
        return best;
    };
    uint32_t claimed = 0;
    for (size_t j = 0; j < n; ++j) {
        if (!marked[j]) continue;
        for (int s = 0; s < 8; ++s) {
            if (!(slots[j] & (1u << s)) || s == 6) continue;
            const int a = s == 0 ? through : nearest(kSlotAngle[s], kSlotAngle[s] < 0 ? -1 : 1);
            if (a >= 0) armsOf[j] |= 1u << a;
        }
        claimed |= armsOf[j];
    }
    if (through >= 0) claimed |= 1u << through;
    for (size_t j = 0; j < n; ++j) {
        if (armsOf[j] != 0) continue;
        if (!marked[j]) {
            if (through >= 0) armsOf[j] = 1u << through;
            continue;
        }
        // An arrow with nothing on its side (a U-turn, a turn the junction
        // does not offer): the arm nearest the turn it shows.
        for (int s = 0; s < 8 && armsOf[j] == 0; ++s) {
            if (!(slots[j] & (1u << s))) continue;
            const int a = nearest(kSlotAngle[s], 0);
            if (a >= 0) armsOf[j] = 1u << a;
        }
    }
    // Arms no arrow shows are reached from the outer lane on their side
    // when that lane is unmarked; a lane still without an arm takes the
    // arm nearest straight on.
    for (size_t a = 0; a < angles.size(); ++a) {
        if (claimed & (1u << a)) continue;
        const size_t outer = angles[a] < ref ? 0 : n - 1;
        if (!marked[outer]) armsOf[outer] |= 1u << a;
    }
    for (size_t j = 0; j < n; ++j) {
        if (armsOf[j] == 0) armsOf[j] = 1u << nearest(0, 0);
    }
    return armsOf;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t k = s.find(sep, at);
        out.push_back(s.substr(at, k == std::string::npos ? std::string::npos : k - at));
        if (k == std::string::npos) break;
        at = k + 1;
    }
    return out;
}

uint16_t WordOf(const PieceTrace& t, bool forward) {
    return static_cast<uint16_t>(t.link | (forward ? 0x8000 : 0x4000));
}

SignItem Item(const CharacterTable& chars, int slot, const std::u16string& text, uint8_t code) {
    SignItem it;
    it.text = chars.Encode(slot, text);
    if (it.text.size() > 63) it.text.resize(63);
    it.length = static_cast<int>(it.text.size());
    it.high = static_cast<uint8_t>(code & 3);
    it.third = (code & 4) != 0;
    return it;
}

}  // namespace

bool TextLayers::LaneEntryFor(int piece, bool forward, const std::vector<PieceTrace>& trace, LaneEntry* out) const {
    const OsmRoad& r = graph_->RoadOf(piece);
    if (!(forward ? r.forward : r.backward)) return false;
    const bool oneway = forward ? !r.backward : !r.forward;
    const std::string suffix = forward ? ":forward" : ":backward";
    std::string turn = TagValue(r.tags, "turn:lanes" + suffix);
    if (turn.empty() && oneway) turn = TagValue(r.tags, "turn:lanes");
    std::string lanes = TagValue(r.tags, "lanes" + suffix);
    if (lanes.empty() && oneway) lanes = TagValue(r.tags, "lanes");
    if (turn.empty() && lanes.empty()) return false;
    // Arrow slots and marks per lane, left to right as driven.
    std::vector<uint8_t> masks;
    std::vector<bool> marked;
    if (!turn.empty()) {
        for (const std::string& lane : Split(turn, '|')) {
            uint8_t m = 0;
            bool any = false;
            for (const std::string& arrow : Split(lane, ';')) {
                m = static_cast<uint8_t>(m | (1u << SlotOfArrow(arrow, &any)));
            }
            masks.push_back(m);
            marked.push_back(any);
        }
    } else {
        const long n = std::strtol(lanes.c_str(), nullptr, 10);
        if (n > 0 && n <= 28) masks.assign(static_cast<size_t>(n), 1);
        marked.assign(masks.size(), false);
    }
    if (masks.empty() || masks.size() > 28) return false;
    const size_t n = masks.size();
    // Lanes of the backward direction are stored in the way's drawn order
    // (readers mirror them for travel against it).
    auto stored = [&](size_t j) { return forward ? j : n - 1 - j; };
    const PieceTrace& t = trace[static_cast<size_t>(piece)];
    const Piece& pc = graph_->pieces()[static_cast<size_t>(piece)];
    LaneEntry e;
    e.word = WordOf(t, forward);
    e.values.assign(n, 0);
    if (!turn.empty()) {
        std::map<uint8_t, uint32_t> byMask;
        for (size_t j = 0; j < n; ++j) byMask[masks[j]] |= 1u << stored(j);
        for (const auto& [mask, laneMask] : byMask) e.directions.push_back({laneMask, static_cast<uint8_t>(forward ? 2 : 1), mask});
    }
    auto linkTo = [&](int q, bool qForward) {
        const Piece& qc = graph_->pieces()[static_cast<size_t>(q)];
        return LaneConnectionLink{static_cast<int8_t>(qc.column - pc.column), static_cast<int8_t>(qc.row - pc.row),
                                  WordOf(trace[static_cast<size_t>(q)], qForward)};
    };
    auto onCard = [&](int q) {
        const Piece& qc = graph_->pieces()[static_cast<size_t>(q)];
        return trace[static_cast<size_t>(q)].tileNo >= 0 && std::abs(qc.column - pc.column) <= 127 &&
               std::abs(qc.row - pc.row) <= 127;
    };
    const uint32_t all = (1u << n) - 1;
    const int next = forward ? graph_->NextAlongWay(piece) : graph_->PreviousAlongWay(piece);
    if (next >= 0 && onCard(next)) {
        // Inside the way its arrows are not yet meant: every lane goes on,
        // and at a junction on the way every lane may turn off as well, so
        // that a turn there finds its lanes (and no advice).
        e.connections.push_back({all, {linkTo(next, forward)}});
        for (const Arm& a : graph_->ArmsAt(piece, forward)) {
            if (a.piece == piece || a.piece == next || !graph_->Leaves(a) || !onCard(a.piece) ||
                e.connections.size() >= 32) {
                continue;
            }
            e.connections.push_back({all, {linkTo(a.piece, a.atStart)}});
        }
        *out = std::move(e);
        return true;
    }
    // The lanes at the way's end belong to the next junction that offers a
    // choice: over nodes where the road only goes on (a way split for a
    // bridge or a new name) they lead along the links that follow.
    constexpr size_t kMostLinksOn = 14;  // a connection holds at most 15 links
    constexpr double kFurthestOn = 1000;
    std::vector<LaneConnectionLink> lead;
    std::vector<Arm> leaving;
    int at = piece;
    bool atForward = forward;
    double run = 0;
    for (;;) {
        leaving.clear();
        const auto& arms = graph_->ArmsAt(at, atForward);
        const int along = atForward ? graph_->NextAlongWay(at) : graph_->PreviousAlongWay(at);
        if (arms.empty() && along >= 0) {
            // A cut inside a way (a tile edge, a long link's cut).
            leaving.push_back({along, atForward, 0});
        }
        for (const Arm& a : arms) {
            if (a.piece == at || !graph_->Leaves(a) || !onCard(a.piece)) continue;
            leaving.push_back(a);
        }
        if (leaving.size() != 1 || lead.size() >= kMostLinksOn || run > kFurthestOn) break;
        const Arm only = leaving.front();
        lead.push_back(linkTo(only.piece, only.atStart));
        run += graph_->pieces()[static_cast<size_t>(only.piece)].metres;
        at = only.piece;
        atForward = only.atStart;
    }
    if (leaving.size() < 2) {
        // A dead end, or no junction near: the lanes lead on as far as known.
        if (lead.empty()) return false;
        e.connections.push_back({all, lead});
        *out = std::move(e);
        return true;
    }
    if (leaving.size() > 32) leaving.resize(32);
    std::vector<double> angles;
    int through = -1;
    for (size_t a = 0; a < leaving.size(); ++a) {
        angles.push_back(graph_->TurnAngleTo(at, atForward, leaving[a]));
        // Straight on: the arm nearest ahead, within 45 degrees, of the
        // arriving road's kind (a motorway before a ramp leaving it).
        if (std::fabs(angles[a]) > 45) continue;
        const bool sameKind = graph_->RoadOf(leaving[a].piece).ramp == graph_->RoadOf(at).ramp;
        if (through < 0) {
            through = static_cast<int>(a);
            continue;
        }
        const bool throughSame =
            graph_->RoadOf(leaving[static_cast<size_t>(through)].piece).ramp == graph_->RoadOf(at).ramp;
        if (sameKind != throughSame ? sameKind
                                    : std::fabs(angles[a]) < std::fabs(angles[static_cast<size_t>(through)])) {
            through = static_cast<int>(a);
        }
    }
    // Without arrows every lane may take every arm.
    const std::vector<uint32_t> armsOf =
        turn.empty() ? std::vector<uint32_t>(n, (leaving.size() >= 32 ? 0xFFFFFFFFu : (1u << leaving.size()) - 1))
                     : FitLanesToArms(masks, marked, angles, through);
    for (size_t a = 0; a < leaving.size(); ++a) {
        uint32_t laneMask = 0;
        for (size_t j = 0; j < n; ++j) {
            if (armsOf[j] & (1u << a)) laneMask |= 1u << stored(j);
        }
        if (laneMask == 0) continue;
        std::vector<LaneConnectionLink> links = lead;
        links.push_back(linkTo(leaving[a].piece, leaving[a].atStart));
        e.connections.push_back({laneMask, std::move(links)});
    }
    *out = std::move(e);
    return true;
}

void TextLayers::BuildGuidance(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    std::vector<GuidanceTile> tiles(tileLinks_.size());
    std::vector<std::map<std::array<uint8_t, 2>, int>> pairs(tileLinks_.size());
    for (size_t t = 0; t < tiles.size(); ++t) {
        tiles[t].links = tileLinks_[t];
        tiles[t].speedOf.assign(tileLinks_[t], -1);
    }
    size_t signposts = 0, laneEntries = 0;
    const auto& pieces = *pieces_;
    for (size_t p = 0; p < pieces.size(); ++p) {
        const PieceTrace& tr = trace[p];
        if (tr.tileNo < 0) continue;
        GuidanceTile& tile = tiles[static_cast<size_t>(tr.tileNo)];
        const OsmRoad& r = graph_->RoadOf(static_cast<int>(p));
        const bool mph = ((CountryFlagsOf(static_cast<int>(p)) >> 10) & 3) == 2;
        std::string fwd = TagValue(r.tags, "maxspeed:forward");
        std::string bwd = TagValue(r.tags, "maxspeed:backward");
        if (fwd.empty()) fwd = TagValue(r.tags, "maxspeed");
        if (bwd.empty()) bwd = TagValue(r.tags, "maxspeed");
        const std::array<uint8_t, 2> pair = {SpeedInUnit(fwd, mph), SpeedInUnit(bwd, mph)};
        if (pair[0] || pair[1]) {
            auto& known = pairs[static_cast<size_t>(tr.tileNo)];
            auto it = known.find(pair);
            if (it == known.end() && tile.speedPairs.size() < 255) {
                it = known.emplace(pair, static_cast<int>(tile.speedPairs.size())).first;
                tile.speedPairs.push_back(pair);
            }
            if (it != known.end()) tile.speedOf[static_cast<size_t>(tr.link)] = it->second;
        }
        const auto clauses = ParseConditionalValues(TagValue(r.tags, "maxspeed:conditional"));
        for (size_t k = 0; k < clauses.size() && k < tr.domains.size(); ++k) {
            const uint8_t v = SpeedInUnit(clauses[k].first, mph);
            if (v == 0) continue;
            GuidanceConditionSpec c;
            c.link = static_cast<uint16_t>(tr.link);
            c.descriptor = 0x2200;  // kind 2, subtype 4: a speed limit
            c.valueA = c.valueB = v;
            c.timeDomain = tr.domains[k];
            tile.conditions.push_back(c);
        }
        for (const bool forward : {true, false}) {
            LaneEntry e;
            if (LaneEntryFor(static_cast<int>(p), forward, trace, &e)) {
                tile.lanes.push_back(std::move(e));
                ++laneEntries;
            }
        }
        // Signposts where the way begins, for every way that arrives there.
        const RoadTexts& texts = roadTexts_[static_cast<size_t>(pieces[p].road)];
        const bool first = pieces[p].start.kind == EndKind::kReal && pieces[p].start.id == r.nodes.front();
        if (texts.sign >= 0 && first) {
            const int slot = chars_.SlotOf(texts.sign);
            for (const Arm& a : graph_->ArmsAt(static_cast<int>(p), false)) {
                if (a.piece == static_cast<int>(p)) continue;
                const OsmRoad& ar = graph_->RoadOf(a.piece);
                const bool arrives = a.atStart ? ar.backward : ar.forward;
                const PieceTrace& at = trace[static_cast<size_t>(a.piece)];
                if (!arrives || at.tileNo < 0 || pieces[static_cast<size_t>(a.piece)].road == pieces[p].road) continue;
                Signpost sp;
                sp.linkAfter = static_cast<uint16_t>(tr.link);
                sp.columnOffset = static_cast<int8_t>(pieces[static_cast<size_t>(a.piece)].column - pieces[p].column);
                sp.rowOffset = static_cast<int8_t>(pieces[static_cast<size_t>(a.piece)].row - pieces[p].row);
                sp.wordBefore = WordOf(at, !a.atStart);
                sp.codePage = static_cast<uint8_t>(slot);
                for (const auto& text : texts.signExit) sp.groups[0].push_back(Item(chars_, slot, text, 0));
                for (size_t k = 0; k < texts.signRefs.size(); ++k) {
                    sp.groups[1].push_back(Item(chars_, slot, texts.signRefs[k], texts.signRefCodes[k]));
                }
                for (const auto& text : texts.signDestinations) sp.groups[2].push_back(Item(chars_, slot, text, 0));
                for (size_t k = 0; k < texts.signTo.size(); ++k) {
                    sp.groups[3].push_back(Item(chars_, slot, texts.signTo[k], texts.signToCodes[k]));
                }
                tile.signposts.push_back(std::move(sp));
                ++signposts;
                JunctionViewRecord view;
                if (stats && JunctionViewFor(static_cast<int>(p), a, trace, &stats->junctions, &view)) {
                    tiles[static_cast<size_t>(at.tileNo)].views.push_back(std::move(view));
                    ++stats->junctions.views;
                }
            }
        }
    }
    for (const ForkSpec& f : forks_) {
        const PieceTrace& in = trace[static_cast<size_t>(f.piece)];
        if (in.tileNo < 0) continue;
        for (const Arm& a : f.outs) {
            tiles[static_cast<size_t>(in.tileNo)].pairs.push_back(
                {WordOf(in, f.forward), WordOf(trace[static_cast<size_t>(a.piece)], a.atStart), 0});
        }
    }
    BlockLayerWriter layer("guidance", 0x2004);
    for (size_t t = 0; t < tiles.size(); ++t) {
        layer.SetBlock(static_cast<uint32_t>(t), BuildGuidanceBlock(tiles[t], 0x2004, 1, 4));
    }
    writer->SetLayerSection(TextSections::kGuidance, layer.Build());
    if (stats) {
        stats->signposts = signposts;
        stats->laneEntries = laneEntries;
    }
}

}  // namespace nav::cardbuilder
