// Junction-view records of an OSM card: one for each signposted junction
// (a way with junction:ref, destination or destination:ref begins there)
// naming the picture of the junction's shape, the side of the branch
// taken, the country and the template of the signposts:
//   EXIT_A_R / EXIT_A_L  the road leaves a motorway or trunk,
//   BIF_A_R / BIF_A_L    the road forks into two such branches,
//   SON_A                any other signposted junction.
// Record (22 bytes): u16 link word (direction of the link before, index
// of the link after), i8 column and i8 row step from the tile of the link
// before to that of the link after, 3 bytes 0, byte 0, the picture code
// (3 characters), the side 'L' or 'R', the country (2 characters) and the
// template name (8 characters, zero-filled).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "nav/cardbuilder/text_countries.h"
#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

bool MainRoad(const OsmRoad& r) {
    return r.highway == "motorway" || r.highway == "trunk";
}

bool MainOrLink(const OsmRoad& r) {
    return MainRoad(r) || r.highway == "motorway_link" || r.highway == "trunk_link";
}

int LanesOf(const OsmRoad& r, int low, int high) {
    std::string v = TagValue(r.tags, "lanes");
    if (v.empty()) v = TagValue(r.tags, "lanes:forward");
    int n = std::atoi(v.c_str());
    if (n <= 0) n = MainRoad(r) ? 2 : 1;
    return std::clamp(n, low, high);
}

}  // namespace

std::string JunctionPictureCode(size_t n) {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code(3, '0');
    for (int k = 2; k >= 0; --k) {
        code[static_cast<size_t>(k)] = kDigits[n % 36];
        n /= 36;
    }
    return code;
}

std::string JunctionDocumentCountry(const std::string& iso) {
    std::string c = iso;
    for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (c == "SE") return "SW";
    if (c == "UK") return "GB";
    if (c == "PR") return "PT";
    return c;
}

std::string JunctionFolderPlan::CodeOf(const JunctionShape& shape) {
    auto it = std::find(shapes.begin(), shapes.end(), shape);
    if (it == shapes.end()) {
        if (shapes.size() >= 36u * 36u * 36u) return {};
        shapes.push_back(shape);
        it = shapes.end() - 1;
    }
    return JunctionPictureCode(static_cast<size_t>(it - shapes.begin()));
}

std::string TextLayers::CountryCodeOf(int piece) const {
    for (int side : sides_[static_cast<size_t>(piece)]) {
        const int c = side >= 0 ? places_.CountryOf(side) : -1;
        if (c < 0) continue;
        const uint16_t numeric = places_.countries()[static_cast<size_t>(c)].code;
        for (const CountryInfo& info : CountryTable()) {
            if (info.numeric == numeric && numeric != 0) {
                std::string code = info.alpha2;
                for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                return code;
            }
        }
    }
    return {};
}

bool TextLayers::JunctionViewFor(int after, const Arm& before, const std::vector<PieceTrace>& trace,
                                 JunctionFolderPlan* plan, JunctionViewRecord* out) const {
    const auto& pieces = *pieces_;
    const PieceTrace& ta = trace[static_cast<size_t>(after)];
    const PieceTrace& tb = trace[static_cast<size_t>(before.piece)];
    if (ta.tileNo < 0 || tb.tileNo < 0) return false;
    const std::string iso = CountryCodeOf(after);
    if (iso.size() != 2) return false;
    const OsmRoad& in = graph_->RoadOf(before.piece);
    const OsmRoad& taken = graph_->RoadOf(after);
    const bool arrivingForward = !before.atStart;
    // The branch taken and the other ways on from the node.
    Arm takenArm{after, true, 0};
    std::vector<Arm> others;
    for (const Arm& a : graph_->ArmsAt(after, false)) {
        if (a.piece == after && a.atStart) takenArm = a;
        if (a.piece == after || a.piece == before.piece || !graph_->Leaves(a)) continue;
        others.push_back(a);
    }
    const int sector = graph_->Sector(before.piece, arrivingForward, takenArm);
    JunctionShape shape;
    std::string tpl = "SON_A";
    char side = sector < 4 ? 'L' : 'R';
    const Arm* straightOn = nullptr;
    for (const Arm& a : others) {
        if (!straightOn || std::abs(graph_->Sector(before.piece, arrivingForward, a) - 4) <
                               std::abs(graph_->Sector(before.piece, arrivingForward, *straightOn) - 4)) {
            straightOn = &a;
        }
    }
    const bool fork = MainOrLink(in) && others.size() == 1 && MainRoad(taken) &&
                      MainRoad(graph_->RoadOf(others[0].piece)) && sector >= 3 && sector <= 5 &&
                      graph_->Sector(before.piece, arrivingForward, others[0]) >= 3 &&
                      graph_->Sector(before.piece, arrivingForward, others[0]) <= 5;
    if (fork) {
        const int other = graph_->Sector(before.piece, arrivingForward, others[0]);
        side = sector < other || (sector == other && takenArm.bearing < others[0].bearing) ? 'L' : 'R';
        shape.kind = 'F';
        tpl = side == 'L' ? "BIF_A_L" : "BIF_A_R";
    } else if (MainRoad(in) && !MainRoad(taken)) {
        shape.kind = 'E';
        tpl = side == 'L' ? "EXIT_A_L" : "EXIT_A_R";
    }
    shape.lanesBefore = LanesOf(in, 1, 4);
    shape.lanesAfter = LanesOf(taken, 1, 3);
    shape.branchLanes = straightOn ? LanesOf(graph_->RoadOf(straightOn->piece), 1, 4) : 0;
    if (shape.kind == 'S') shape.branchLanes = straightOn ? 1 : 0;
    shape.side = side;
    const std::string code = plan->CodeOf(shape);
    if (code.empty()) return false;

    const Piece& pa = pieces[static_cast<size_t>(after)];
    const Piece& pb = pieces[static_cast<size_t>(before.piece)];
    const uint16_t beforeWord = static_cast<uint16_t>(tb.link | (arrivingForward ? 0x8000 : 0x4000));
    const uint16_t word = static_cast<uint16_t>((beforeWord & 0xC000) | (ta.link & 0x3FFF));
    std::vector<uint8_t> raw(22, 0);
    raw[0] = static_cast<uint8_t>(word & 0xFF);
    raw[1] = static_cast<uint8_t>(word >> 8);
    raw[2] = static_cast<uint8_t>(static_cast<int8_t>(pa.column - pb.column));
    raw[3] = static_cast<uint8_t>(static_cast<int8_t>(pa.row - pb.row));
    std::memcpy(&raw[8], code.data(), 3);
    raw[11] = static_cast<uint8_t>(side);
    raw[12] = static_cast<uint8_t>(iso[0]);
    raw[13] = static_cast<uint8_t>(iso[1]);
    std::memcpy(&raw[14], tpl.data(), std::min<size_t>(tpl.size(), 8));
    out->linkBefore = static_cast<uint16_t>(tb.link);
    out->raw = std::move(raw);
    plan->countries.insert(JunctionDocumentCountry(iso));
    return true;
}

}  // namespace nav::cardbuilder
