// The guidance information of an OSM card: speed limits (maxspeed and its
// :forward/:backward forms, conditional limits with time windows), lanes
// (turn:lanes, lanes), signposts (junction:ref, destination:ref,
// destination) and forks.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "nav/cardbuilder/layer_writer.h"
#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

// Lane arrows and the slot each one takes; U-turns take slot 6.
int SlotOfArrow(const std::string& a) {
    static const std::pair<const char*, int> kSlots[] = {
        {"through", 0}, {"none", 0},       {"", 0},           {"left", 1},           {"right", 2},
        {"slight_left", 3}, {"slight_right", 4}, {"sharp_left", 5}, {"reverse", 6}, {"sharp_right", 7},
        {"merge_to_left", 0}, {"merge_to_right", 0},
    };
    for (const auto& [name, slot] : kSlots) {
        if (a == name) return slot;
    }
    return 0;
}

// The turn sector an arrow asks for (0 for none).
int SectorOfSlot(int slot) {
    static const int kSectors[8] = {4, 2, 6, 3, 5, 1, 0, 7};
    return kSectors[slot];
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
    std::vector<uint8_t> masks;
    if (!turn.empty()) {
        for (const std::string& lane : Split(turn, '|')) {
            uint8_t m = 0;
            for (const std::string& arrow : Split(lane, ';')) m = static_cast<uint8_t>(m | (1u << SlotOfArrow(arrow)));
            masks.push_back(m);
        }
    } else {
        const long n = std::strtol(lanes.c_str(), nullptr, 10);
        if (n > 0 && n <= 28) masks.assign(static_cast<size_t>(n), 1);
    }
    if (masks.empty() || masks.size() > 28) return false;
    // Lanes of the backward direction are stored in the way's drawn order
    // (readers mirror them for travel against it).
    if (!forward) std::reverse(masks.begin(), masks.end());
    const PieceTrace& t = trace[static_cast<size_t>(piece)];
    const Piece& pc = graph_->pieces()[static_cast<size_t>(piece)];
    LaneEntry e;
    e.word = WordOf(t, forward);
    e.values.assign(masks.size(), 0);
    if (!turn.empty()) {
        std::map<uint8_t, uint32_t> byMask;
        for (size_t j = 0; j < masks.size(); ++j) byMask[masks[j]] |= 1u << j;
        for (const auto& [mask, laneMask] : byMask) e.directions.push_back({laneMask, static_cast<uint8_t>(forward ? 2 : 1), mask});
    }
    auto linkTo = [&](int q, bool qForward) {
        const Piece& qc = graph_->pieces()[static_cast<size_t>(q)];
        return LaneConnectionLink{static_cast<int8_t>(qc.column - pc.column), static_cast<int8_t>(qc.row - pc.row),
                                  WordOf(trace[static_cast<size_t>(q)], qForward)};
    };
    const int next = forward ? graph_->NextAlongWay(piece) : graph_->PreviousAlongWay(piece);
    const uint32_t all = (masks.size() >= 32 ? 0xFFFFFFFFu : (1u << masks.size()) - 1);
    if (next >= 0 && trace[static_cast<size_t>(next)].tileNo >= 0) {
        e.connections.push_back({all, {linkTo(next, forward)}});
    } else if (!turn.empty()) {
        // At the way's end each arrow leads onto the arm whose turn fits.
        std::map<int, uint32_t> byArm;
        const auto& arms = graph_->ArmsAt(piece, forward);
        for (size_t j = 0; j < masks.size(); ++j) {
            for (int s = 0; s < 8; ++s) {
                if (!(masks[j] & (1u << s)) || SectorOfSlot(s) == 0) continue;
                const int want = SectorOfSlot(s);
                int best = -1, bestScore = 99;
                for (size_t a = 0; a < arms.size(); ++a) {
                    if (arms[a].piece == piece || !graph_->Leaves(arms[a])) continue;
                    const int sector = graph_->Sector(piece, forward, arms[a]);
                    const bool sameSide = want == 4 ? (sector >= 3 && sector <= 5) : want < 4 ? sector < 4 : sector > 4;
                    const int score = std::abs(sector - want);
                    if (sameSide && score < bestScore) {
                        best = static_cast<int>(a);
                        bestScore = score;
                    }
                }
                if (best >= 0) byArm[best] |= 1u << j;
            }
        }
        for (const auto& [a, laneMask] : byArm) {
            const Arm& arm = arms[static_cast<size_t>(a)];
            if (trace[static_cast<size_t>(arm.piece)].tileNo < 0) continue;
            e.connections.push_back({laneMask, {linkTo(arm.piece, arm.atStart)}});
        }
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
