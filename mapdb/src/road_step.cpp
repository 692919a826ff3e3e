// Stepping from a link to the arms of the node at its end: tile edges,
// dead ends and junctions with their turn tables.
#include "nav/mapdb/level_tile_view.h"

namespace nav {

namespace {

struct NodeAt {
    RoadNetLevel* inLevel = nullptr;
    RoadNetLevel* nodeLevel = nullptr;
    uint16_t node = 0;
    int group = 0;
};

// The node reached along link word w, or false when the link or its node
// is not loaded.
bool FindNode(RoadNetwork& net, uint16_t w, bool forward, NodeAt* at) {
    const uint32_t c = w & kLinkIndexMask;
    at->inLevel = net.LevelForLink(c);
    if (!at->inLevel) return false;
    const bool toEnd = ((w & kDirMask) == kDirStartToEnd) == forward;
    at->node = toEnd ? at->inLevel->EndNode(c) : at->inLevel->StartNode(c);
    at->nodeLevel = net.LevelForNode(at->node);
    if (!at->nodeLevel) return false;
    at->group = at->nodeLevel->GetNodeGroup(at->node);
    return true;
}

uint16_t Back(uint16_t w) {
    return (w & kDirMask) == kDirStartToEnd ? kDirEndToStart : kDirStartToEnd;
}

// The neighbour that continues a tile-edge entry.
void EdgeNeighbour(uint32_t entry, int16_t* column, int16_t* row) {
    switch (entry & 0xC000) {
        case 0x0000: ++*column; break;
        case 0x4000: --*column; break;
        case 0x8000: --*row; break;
        default: ++*row; break;
    }
}

// The direction of travel away from the node along arm a, or 0 when a's
// level is not loaded; -1 when a is not a link of the tile.
int ArmDirection(RoadNetwork& net, uint32_t a, uint16_t node, bool forward) {
    if (!(net.highestLevel() == 4 || a < net.linksLoaded())) return 0;
    const RoadNetLevel* la = net.LevelForLink(a);
    if (!la) return -1;
    if (forward) return la->StartNode(a) == node ? kDirStartToEnd : kDirEndToStart;
    return la->EndNode(a) == node ? kDirStartToEnd : kDirEndToStart;
}

int Nibble(const uint8_t* table, int g, int i, int j) {
    const int idx = j < i ? i * (g - 1) + j : i * (g - 1) + j - 1;
    return (table[idx >> 1] >> ((idx & 1) * 4)) & 0xF;
}

}  // namespace

int NextRoadLink(RoadNetwork& net, uint16_t w, bool forward, LinkStepRecord* out) {
    *out = LinkStepRecord{};
    NodeAt at;
    if (!FindNode(net, w, forward, &at)) return -1;
    const uint32_t c = w & kLinkIndexMask;
    out->node = at.node;
    out->column = net.tileColumn();
    out->row = net.tileRow();
    out->tileNo = net.currentTile();
    const int g = at.group;

    if (g == 0) {
        const uint32_t e = at.nodeLevel->GetTileEdgeEntry(at.node);
        if (e == 0xFFFF) return -1;
        int16_t column = out->column, row = out->row;
        EdgeNeighbour(e, &column, &row);
        out->column = column;
        out->row = row;
        out->tileNo = net.tileIndex() ? net.tileIndex()->FindTile(column, row) : -1;
        out->arms[0] = static_cast<uint16_t>((e & kLinkIndexMask) | (w & kDirMask));
        out->turnCodes[0] = kTurnTileEdge;
        return 0;
    }
    out->armCount = static_cast<uint8_t>(g);
    if (g == 1) {
        const uint16_t back = Back(w);
        out->arms[0] = static_cast<uint16_t>(c | back);
        out->turnCodes[0] = (at.inLevel->LengthWord(c) & back) ? kTurnDeadEnd : 0;
        return 0;
    }
    // The record holds 14 arms; a larger node would be cut short and send
    // the search down a wrong arm, so it is refused whole.
    if (g > kMaxStepArms) {
        out->armCount = 0;
        return kErrTooManyArms;
    }
    const uint16_t* entries = at.nodeLevel->GetNodeLinks(at.node, g);
    const uint8_t* turns = at.nodeLevel->GetTurnTable(at.node, g);
    if (!entries || !turns) return -1;
    int h = -1;
    for (int k = 0; k < g; ++k) {
        const uint16_t entry = entries[k];
        const uint32_t a = entry & kLinkIndexMask;
        const size_t s = static_cast<size_t>(k);
        if (a == c && h < 0) {
            h = k;
            out->arms[s] = static_cast<uint16_t>(c | Back(w));
            out->turnCodes[s] = (entry & 0x8000) ? kTurnUTurn : 0;
        } else {
            const int dir = ArmDirection(net, a, at.node, forward);
            if (dir < 0) return -1;
            out->arms[s] = static_cast<uint16_t>(a | dir);
        }
        if (entry & 0x4000) out->armFlags[s] |= kArmFlagEntryBit14;
    }
    // The in link must be one of the node's arms.
    if (h < 0) return -1;
    for (int k = 0; k < g; ++k) {
        if (k == h) continue;
        const size_t s = static_cast<size_t>(k);
        out->turnCodes[s] = static_cast<uint8_t>((forward ? Nibble(turns, g, h, k) : Nibble(turns, g, k, h)) & 7);
        if (Nibble(turns, g, h, k) & 8) out->armFlags[s] |= kArmFlagTurnBit3;
    }
    const int from = h == g - 1 ? h - 1 : h + 1;
    if (Nibble(turns, g, from, h) & 8) out->armFlags[static_cast<size_t>(h)] |= kArmFlagTurnBit3;

    if (g == 2) {
        int nonZero = 0;
        for (int k = 0; k < 2; ++k) nonZero += out->turnCodes[static_cast<size_t>(k)] != 0;
        if (nonZero == 1) {
            for (int k = 0; k < 2; ++k) {
                uint8_t& code = out->turnCodes[static_cast<size_t>(k)];
                if (code != 0 && code != kTurnUTurn) {
                    code = kTurnOnlyWayOn;
                    break;
                }
            }
        }
    }
    return 0;
}

int NextRoadLinkEx(RoadNetwork& net, uint16_t w, bool forward, int k, LinkRef* out) {
    NodeAt at;
    if (!FindNode(net, w, forward, &at)) return -1;
    const uint32_t c = w & kLinkIndexMask;
    out->column = net.tileColumn();
    out->row = net.tileRow();
    if (at.group == 0) {
        const uint32_t e = at.nodeLevel->GetTileEdgeEntry(at.node);
        if (e == 0xFFFF) return -1;
        EdgeNeighbour(e, &out->column, &out->row);
        out->word = static_cast<uint16_t>((e & kLinkIndexMask) | (w & kDirMask));
        return 0;
    }
    if (at.group == 1) {
        out->word = static_cast<uint16_t>(c | Back(w));
        return 0;
    }
    if (k < 0 || k >= at.group) return -1;
    const uint32_t a = at.nodeLevel->GetNodeLinkAt(at.node, at.group, k);
    if (a >= net.linksLoaded() && net.highestLevel() < 4) return kErrArmLevelNotLoaded;
    if (a == c) {
        out->word = static_cast<uint16_t>(c | Back(w));
        return 0;
    }
    const int dir = ArmDirection(net, a, at.node, forward);
    if (dir <= 0) return -1;
    out->word = static_cast<uint16_t>(a | dir);
    return 0;
}

}  // namespace nav
