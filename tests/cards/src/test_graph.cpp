/*
 * Answers tile and link queries from a graph held in plain vectors. A link's id is its position in
 * the vector, while a tile is merely a filter on column, row and level. LoadTile chooses the
 * current tile, and the queries that take a bare link index answer for that tile, so it must be
 * called first. StepArm loads the tile itself and leaves it current.
 */
#include "nav/test/test_graph.h"

#include <algorithm>

namespace nav::test {

int TestGraph::AddLink(GraphLink l) {
    const int id = static_cast<int>(links.size());
    links.push_back(l);
    for (int n : {l.start, l.end}) {
        // A link that starts and ends at the same node becomes one arm, not two.
        if (n == l.end && l.start == l.end) break;
        // The three vectors run in parallel, and the position in them is the arm number that keys
        // the turn table.
        nodes[n].arms.push_back(id);
        nodes[n].uTurn.push_back(false);
        nodes[n].sequenceMark.push_back(false);
    }
    return id;
}

static int ArmOf(const GraphNode& node, int link) {
    for (size_t k = 0; k < node.arms.size(); ++k)
        if (node.arms[k] == link) return static_cast<int>(k);
    return -1;
}

// Covers just the arms present now, so it belongs after the last AddLink at the node. Three arms
// give six entries; turning back on the same arm is held in uTurn instead.
void TestGraph::SetAllTurns(int node, uint8_t code) {
    GraphNode& n = nodes[node];
    for (size_t i = 0; i < n.arms.size(); ++i)
        for (size_t j = 0; j < n.arms.size(); ++j)
            if (i != j) n.turn[{static_cast<int>(i), static_cast<int>(j)}] = code;
}

void TestGraph::SetTurn(int node, int fromLink, int toLink, uint8_t code) {
    GraphNode& n = nodes[node];
    n.turn[{ArmOf(n, fromLink), ArmOf(n, toLink)}] = code;
}

void TestGraph::SetUTurn(int node, int link, bool allowed) {
    GraphNode& n = nodes[node];
    // The link must already be an arm of the node, as its position is used directly as an index.
    n.uTurn[ArmOf(n, link)] = allowed;
}

int TestGraph::LinkId(int16_t column, int16_t row, uint16_t index) const {
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].column == column && links[i].row == row && links[i].index == index)
            return static_cast<int>(i);
    return -1;
}

int TestGraph::LoadTile(int16_t column, int16_t row, int maxLevel, int32_t* tileNo) {
    if (column < 0 || row < 0 || column >= tilesPerRow || TileNo(column, row) >= tileCount) return -1;
    // Loading the same tile at the same level again does not count as a load.
    if (column != curColumn_ || row != curRow_ || maxLevel != curLevel_) ++loadCount;
    curColumn_ = column;
    curRow_ = row;
    curLevel_ = maxLevel;
    *tileNo = TileNo(column, row);
    // A tile without links up to this level fails, yet it has already become the current one.
    return LinksLoaded() > 0 ? 0 : -1;
}

uint32_t TestGraph::LinksLoaded() {
    // Links are numbered by level inside a tile, as on the map.
    uint32_t n = 0;
    // The result is the highest index plus one, not a count: indices 0, 1 and 5 give 6.
    for (const GraphLink& l : links)
        if (l.column == curColumn_ && l.row == curRow_ && l.level <= curLevel_) n = std::max<uint32_t>(n, l.index + 1u);
    return n;
}

int TestGraph::LevelOfLink(uint16_t index) {
    int id = LinkId(curColumn_, curRow_, index & kLinkIndexMask);
    // A link above the loaded level is treated like one that does not exist.
    if (id < 0 || links[id].level > curLevel_) return -1;
    return links[id].level;
}

void TestGraph::GetLinkAttributes(uint16_t index, LinkAttributes* out) {
    *out = LinkAttributes();
    int id = LinkId(curColumn_, curRow_, index & kLinkIndexMask);
    if (id < 0) return;
    const GraphLink& l = links[id];
    // Length and permissions share one word, so the length must not reach into the permission
    // bits.
    out->lengthWord = static_cast<uint16_t>(l.length | l.permissions);
    out->endNodeBits = l.endNodeBits;
    out->attrByte = l.attrByte;
    out->levelBit = l.levelBit;
    out->bitD = l.bitD;
}

int TestGraph::NextRoadLink(uint16_t w, bool forward, LinkStepRecord* out) {
    *out = LinkStepRecord();
    const int c = LinkId(curColumn_, curRow_, w & kLinkIndexMask);
    if (c < 0) return -1;
    const GraphLink& cl = links[c];
    // A forward step leaves by the end the link's direction points to, a backward step by the
    // opposite one. Going backward on a start-to-end link therefore looks at the start node.
    const bool atEnd = ((w & kDirStartToEnd) && forward) || (!(w & kDirStartToEnd) && !forward);
    const int node = atEnd ? cl.end : cl.start;
    const GraphNode& n = nodes[node];
    out->node = static_cast<uint16_t>(node);
    out->column = curColumn_;
    out->row = curRow_;
    out->tileNo = TileNo(curColumn_, curRow_);
    const uint16_t back = (w & kDirStartToEnd) ? kDirEndToStart : kDirStartToEnd;
    if (n.edgeLink >= 0) {
        const GraphLink& e = links[n.edgeLink];
        // An arm count of 0 marks a tile edge, but slot 0 still holds the continuing link in the
        // other tile; StepArm counts this as one arm.
        out->armCount = 0;
        out->column = e.column;
        out->row = e.row;
        out->tileNo = TileNo(e.column, e.row);
        out->arms[0] = static_cast<uint16_t>((w & kDirMask) | e.index);
        out->turnCodes[0] = kTurnTileEdge;
        return 0;
    }
    if (n.arms.size() == 1) {
        // At a dead end the sole arm is the link itself, reversed, and its code is 0 unless the
        // permissions include that direction.
        out->armCount = 1;
        out->arms[0] = static_cast<uint16_t>(back | cl.index);
        out->turnCodes[0] = (cl.permissions & back) ? kTurnDeadEnd : 0;
        return 0;
    }
    out->armCount = static_cast<uint8_t>(std::min<size_t>(n.arms.size(), kMaxStepArms));
    const int h = ArmOf(n, c);
    for (int k = 0; k < out->armCount; ++k) {
        const GraphLink& a = links[n.arms[k]];
        if (k == h) {
            out->arms[k] = static_cast<uint16_t>(back | a.index);
            out->turnCodes[k] = n.uTurn[k] ? kTurnUTurn : 0;
            continue;
        }
        uint16_t dir;
        // Forward arms lead away from the node and backward arms lead into it, so the same link
        // gets opposite directions in the two searches.
        if (forward) dir = a.start == node ? kDirStartToEnd : kDirEndToStart;
        else dir = a.end == node ? kDirStartToEnd : kDirEndToStart;
        // An arm above the loaded level is listed without direction bits.
        out->arms[k] = a.level <= curLevel_ ? static_cast<uint16_t>(dir | a.index) : a.index;
        // Turns are keyed in driving order, from arm to arm, so a backward step swaps the pair.
        auto key = forward ? std::make_pair(h, k) : std::make_pair(k, h);
        auto it = n.turn.find(key);
        // A turn that was never set counts as code 4.
        out->turnCodes[k] = it == n.turn.end() ? 4 : it->second;
    }
    if (out->armCount == 2) {
        // At a two-arm node the only way on is marked as such.
        int nonZero = (out->turnCodes[0] != 0) + (out->turnCodes[1] != 0);
        // Codes 0 and 4 turn the 4 into the only way on. With a U-turn allowed as well, both are
        // nonzero and stay as they are.
        for (int k = 0; k < 2 && nonZero == 1; ++k)
            if (out->turnCodes[k] != 0 && out->turnCodes[k] != kTurnUTurn) {
                out->turnCodes[k] = kTurnOnlyWayOn;
                break;
            }
    }
    return 0;
}

int TestGraph::StepArm(const LinkRef& link, int32_t, bool forward, int arm, LinkRef* out,
                       int32_t* outTileNo) {
    int32_t t;
    if (LoadTile(link.column, link.row, 4, &t) != 0) return -1;
    LinkStepRecord rec;
    if (NextRoadLink(link.word, forward, &rec) != 0) return -1;
    const int count = rec.armCount == 0 ? 1 : rec.armCount;
    if (arm >= count) return -1;
    *out = LinkRef{rec.column, rec.row, rec.arms[arm]};
    *outTileNo = rec.tileNo;
    return 0;
}

}  // namespace nav::test
