// The TMC sections of an OSM card: the location tables of the plan
// (tmc_plan.cpp) with each point's links, and the event texts.
//
// A point's links come in two lists, for a message's extent reaching
// upstream from its primary location: list 1 holds the links driven from
// the positive neighbour to the point, list 0 those driven from the
// negative neighbour, each found along the road between the two (on the
// point's nodes whose Direction allows that travel). Without the
// neighbour on the card the list holds the road's links arriving from
// that side, up to 2 km or the next point. Every word carries its
// direction of travel (0x8000 start to end, 0x4000 end to start) and bit
// 15, which marks a link a message on the point itself takes.
//
// Event texts: tmc/events.<lang>.txt, lines "<code>\t<text>" and
// "class <n>\t<text>" ('#' starts a comment); an event without a text of
// its own takes the text of its update class. One slot per language,
// English first, in the order of the event table.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <queue>
#include <set>

#include "model/text_layers.h"
#include "nav/traffic/alertc_events.h"

#ifndef NAV_TMC_EVENTS_DIR
#define NAV_TMC_EVENTS_DIR "tmc"
#endif

namespace nav::cardbuilder {

namespace {

constexpr double kFallbackMetres = 2000;
constexpr double kOtherRoadFactor = 5;     // a detour off the road costs this much more
constexpr double kMaxSearchMetres = 60000;

// A link driven in one direction: into the node it arrives at.
struct Drive {
    int piece = 0;
    bool along = true;  // from the piece's start to its end
};

struct Lists {
    std::vector<Drive> list[2];
};

std::string Utf8Cut(std::string s, size_t max) {
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

// The texts of one language: by event code, by update class.
struct EventTexts {
    std::map<int, std::string> events;
    std::map<int, std::string> classes;
};

bool ReadEventTexts(const std::string& path, EventTexts* out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos) continue;
        std::string key = line.substr(start, tab - start);
        const size_t textAt = line.find_first_not_of(" \t", tab);
        if (textAt == std::string::npos) continue;
        const std::string text = Utf8Cut(line.substr(textAt), 255);
        bool isClass = false;
        if (key.rfind("class ", 0) == 0) {
            isClass = true;
            key = key.substr(6);
        }
        char* end = nullptr;
        const long n = std::strtol(key.c_str(), &end, 10);
        if (end == key.c_str() || *end != 0 || n < 1 || n > 2047) continue;
        (isClass ? out->classes : out->events)[static_cast<int>(n)] = text;
    }
    return true;
}

}  // namespace

void TextLayers::BuildTmc(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    TmcSpec spec;
    std::map<std::string, uint16_t> roadNumbers;
    // Link ends: the pieces at each end key.
    std::map<EndKey, std::vector<std::pair<int, bool>>> at;  // piece, at its start
    for (size_t p = 0; p < pieces_->size(); ++p) {
        const Piece& pc = (*pieces_)[p];
        at[pc.start].push_back({static_cast<int>(p), true});
        at[pc.end].push_back({static_cast<int>(p), false});
    }
    auto road = [&](int piece) -> const OsmRoad& {
        return roads_.roads[static_cast<size_t>((*pieces_)[static_cast<size_t>(piece)].road)];
    };
    // The pieces driven into a node: arriving along a piece that ends
    // there, or against one that starts there.
    auto arriving = [&](const EndKey& node) {
        std::vector<Drive> out;
        const auto it = at.find(node);
        if (it == at.end()) return out;
        for (const auto& [p, atStart] : it->second) {
            const OsmRoad& r = road(p);
            if (atStart ? r.backward : r.forward) out.push_back({p, !atStart});
        }
        return out;
    };
    auto fromNode = [&](const Drive& d) {
        const Piece& pc = (*pieces_)[static_cast<size_t>(d.piece)];
        return d.along ? pc.start : pc.end;
    };
    auto intoNode = [&](const Drive& d) {
        const Piece& pc = (*pieces_)[static_cast<size_t>(d.piece)];
        return d.along ? pc.end : pc.start;
    };
    // Shortest drive from a node of `to` into a node of `from`, keeping to
    // the road: searched upstream from the point.
    auto pathBetween = [&](const std::set<EndKey>& from, const std::set<EndKey>& to, const std::string& key,
                           std::vector<Drive>* out) {
        std::map<EndKey, double> dist;
        std::map<EndKey, Drive> via;  // the drive leaving a node towards the point
        using Item = std::pair<double, EndKey>;
        auto later = [](const Item& a, const Item& b) { return a.first > b.first || (a.first == b.first && b.second < a.second); };
        std::priority_queue<Item, std::vector<Item>, decltype(later)> q(later);
        for (const EndKey& k : from) {
            dist[k] = 0;
            q.push({0, k});
        }
        while (!q.empty()) {
            const auto [d, node] = q.top();
            q.pop();
            if (d > dist[node]) continue;
            if (to.count(node) && !from.count(node)) {
                out->clear();
                EndKey k = node;
                while (!from.count(k)) {
                    const Drive dr = via.at(k);
                    out->push_back(dr);
                    k = intoNode(dr);
                }
                return true;
            }
            for (const Drive& dr : arriving(node)) {
                const Piece& pc = (*pieces_)[static_cast<size_t>(dr.piece)];
                const double cost = pc.metres * (TmcRoadKey(road(dr.piece)) == key && !key.empty() ? 1 : kOtherRoadFactor);
                const EndKey prev = fromNode(dr);
                const double nd = d + std::max(cost, 0.1);
                if (nd > kMaxSearchMetres) continue;
                const auto it = dist.find(prev);
                if (it == dist.end() || nd < it->second) {
                    dist[prev] = nd;
                    via[prev] = dr;
                    q.push({nd, prev});
                }
            }
        }
        return false;
    };
    // The road's links arriving at the point from one side, upstream up
    // to the fallback length or a node of another point.
    auto walkUpstream = [&](const std::set<EndKey>& from, const std::string& key, const std::set<int>& exclude,
                            bool preferAgainst, const std::set<EndKey>& stops, std::vector<Drive>* out) {
        std::vector<Drive> first;
        for (const EndKey& k : from) {
            for (const Drive& d : arriving(k)) {
                if (exclude.count(d.piece) || key.empty() || TmcRoadKey(road(d.piece)) != key) continue;
                first.push_back(d);
            }
        }
        if (first.empty()) return;
        std::stable_sort(first.begin(), first.end(), [&](const Drive& a, const Drive& b) {
            return (a.along != preferAgainst) > (b.along != preferAgainst);
        });
        Drive cur = first[0];
        std::set<int> used{cur.piece};
        double run = 0;
        for (int guard = 0; guard < 1000; ++guard) {
            out->push_back(cur);
            run += (*pieces_)[static_cast<size_t>(cur.piece)].metres;
            const EndKey node = fromNode(cur);
            if (run >= kFallbackMetres || stops.count(node)) break;
            // The straightest continuation of the road behind.
            const Piece& pc = (*pieces_)[static_cast<size_t>(cur.piece)];
            const double back = ArmBearing(pc, cur.along, originLat_);
            bool found = false;
            Drive best;
            double bestScore = 1e9;
            for (const Drive& d : arriving(node)) {
                if (used.count(d.piece) || TmcRoadKey(road(d.piece)) != key) continue;
                const Piece& q = (*pieces_)[static_cast<size_t>(d.piece)];
                const double arm = ArmBearing(q, !d.along, originLat_);
                double diff = std::fabs(arm - back);
                if (diff > 180) diff = 360 - diff;
                const double score = std::fabs(180 - diff);
                if (score < bestScore) {
                    bestScore = score;
                    best = d;
                    found = true;
                }
            }
            if (!found) break;
            cur = best;
            used.insert(cur.piece);
        }
    };

    size_t locations = 0, points = 0;
    // Where each road node lies, in map units: a point's position is that of
    // its nodes (the middle of its carriageways), the place its messages are
    // shown at.
    std::map<int64_t, Pt> nodeAt;
    for (const Piece& pc : *pieces_) {
        if (pc.pts.empty()) continue;
        if (pc.start.kind == EndKind::kReal) nodeAt.emplace(pc.start.id, pc.pts.front());
        if (pc.end.kind == EndKind::kReal) nodeAt.emplace(pc.end.id, pc.pts.back());
    }
    const std::vector<TmcPlanTable> noTables;
    for (const TmcPlanTable& pt : tmcPlan_ ? tmcPlan_->tables : noTables) {
        TmcTableSpec tb;
        tb.code = pt.service;
        tb.languages.clear();
        // The table's languages: those of its names, at most four, the
        // plain name standing for the first.
        auto addLanguages = [&](const TagList& tags) {
            for (const auto& [k, v] : tags) {
                const int lang = k == "name" ? -1 : LanguageNumber(k.substr(5));
                if (lang < 0 || v.empty() || tb.languages.size() >= 4 ||
                    std::find(tb.languages.begin(), tb.languages.end(), lang) != tb.languages.end()) {
                    continue;
                }
                tb.languages.push_back(static_cast<uint8_t>(lang));
            }
        };
        // The plain name is the text of the table's first language.
        const uint8_t firstLanguage = 0;
        tb.languages.push_back(firstLanguage);
        for (const TmcPlanLinear& l : pt.linears) addLanguages(l.names);
        for (const TmcPlanPoint& p : pt.points) addLanguages(p.names);
        auto nameRef = [&](const TagList& tags) -> uint32_t {
            uint8_t presence = 0;
            uint32_t first = 0xFFFFFF;
            for (size_t k = 0; k < tb.languages.size(); ++k) {
                std::string text;
                for (const auto& [key, v] : tags) {
                    if (k == 0 ? key == "name" : key.rfind("name:", 0) == 0 && LanguageNumber(key.substr(5)) == tb.languages[k]) {
                        text = v;
                    }
                }
                if (text.empty()) continue;
                text = Utf8Cut(text, 255);
                if (first == 0xFFFFFF) first = static_cast<uint32_t>(spec.stringsB.size());
                presence = static_cast<uint8_t>(presence | (0x80u >> k));
                spec.stringsB.push_back(text);
            }
            return first == 0xFFFFFF ? 0xFFFFFFFFu : TmcNameRef(first, presence);
        };
        for (const TmcPlanLinear& l : pt.linears) {
            uint16_t number = 0xFFFF;
            if (!l.ref.empty()) {
                const std::string ref = Utf8Cut(l.ref, 255);
                const auto [it, isNew] = roadNumbers.emplace(ref, static_cast<uint16_t>(spec.stringsA.size()));
                if (isNew) spec.stringsA.push_back(ref);
                number = it->second;
            }
            TmcLinearSpec ls;
            ls.code = l.code;
            const uint16_t parent = l.parent >= 0 ? static_cast<uint16_t>(l.parent) : 0xFFFF;
            ls.raw = TmcLinearRecord(parent, number, nameRef(l.names), 0xFFFFFFFFu, 0xFFFFFFFFu);
            tb.linears.push_back(ls);
        }
        // Every node of the table's points, for the walks to stop at.
        std::map<uint16_t, const TmcPlanPoint*> byCode;
        std::set<EndKey> allNodes;
        for (const TmcPlanPoint& p : pt.points) {
            byCode[p.code] = &p;
            for (const auto& [n, dir] : p.nodes) allNodes.insert({EndKind::kReal, n});
        }
        // The nodes of a point for travel in the positive direction
        // (towards its positive neighbour) or the negative.
        auto nodesOf = [&](const TmcPlanPoint& p, bool positive) {
            std::set<EndKey> out;
            for (const auto& [n, dir] : p.nodes) {
                if (dir & (positive ? kTmcPositive : kTmcNegative)) out.insert({EndKind::kReal, n});
            }
            return out;
        };
        for (const TmcPlanPoint& p : pt.points) {
            TmcPointSpec ps;
            ps.code = p.code;
            ps.negative = p.negative;
            ps.positive = p.positive;
            ps.firstName = nameRef(p.names);
            ps.linear1 = p.linear >= 0 ? static_cast<uint16_t>(p.linear) : 0xFFFF;
            uint8_t dirs = 0;
            for (const auto& [n, dir] : p.nodes) dirs |= dir;
            ps.byte24 = dirs;
            int64_t sx = 0, sy = 0, at = 0;
            for (const auto& [n, dir] : p.nodes) {
                const auto it = nodeAt.find(n);
                if (it == nodeAt.end()) continue;
                sx += it->second.x;
                sy += it->second.y;
                ++at;
            }
            if (at > 0) {
                ps.value8 = static_cast<uint32_t>(static_cast<int32_t>(sx / at));
                ps.value12 = static_cast<uint32_t>(static_cast<int32_t>(sy / at));
            }
            // List 1: travel from the positive neighbour, in the negative
            // direction; list 0 from the negative neighbour.
            Lists lists;
            bool reached[2] = {false, false};
            for (int list = 0; list < 2; ++list) {
                const bool positiveTravel = list == 0;
                const uint16_t nb = list == 1 ? p.positive : p.negative;
                const auto it = nb == 0xFFFF ? byCode.end() : byCode.find(nb);
                if (it == byCode.end()) continue;
                const std::set<EndKey> from = nodesOf(p, positiveTravel);
                const std::set<EndKey> to = nodesOf(*it->second, positiveTravel);
                if (from.empty() || to.empty()) continue;
                reached[list] = pathBetween(from, to, p.roadKey, &lists.list[list]);
            }
            for (int list = 0; list < 2; ++list) {
                if (reached[list]) continue;
                std::set<int> exclude;
                // The links the other list arrives on come from the other side.
                for (const Drive& d : lists.list[1 - list]) exclude.insert(d.piece);
                std::set<EndKey> stops = allNodes;
                const std::set<EndKey> from = nodesOf(p, list == 0);
                for (const EndKey& k : from) stops.erase(k);
                // With neither side known, the way's order tells: its later
                // nodes lie on the positive side.
                walkUpstream(from, p.roadKey, exclude, list == 1, stops, &lists.list[list]);
            }
            std::map<int32_t, TmcPointLinks> groups;
            for (int list = 0; list < 2; ++list) {
                std::set<uint16_t> had;
                for (const Drive& d : lists.list[list]) {
                    const PieceTrace& tr = trace[static_cast<size_t>(d.piece)];
                    if (tr.tileNo < 0 || tr.link < 0) continue;
                    const uint16_t word = static_cast<uint16_t>(tr.link | 0x8000 | (d.along ? 0 : 0x4000));
                    TmcPointLinks& g = groups[tr.tileNo];
                    g.tile = static_cast<uint32_t>(tr.tileNo);
                    bool dup = false;
                    for (size_t k = 0; k < g.words.size(); ++k) dup = dup || (g.words[k] == word && g.directions[k] == (list == 1));
                    if (dup) continue;
                    g.words.push_back(word);
                    g.directions.push_back(list == 1);
                }
            }
            for (auto& [tile, g] : groups) {
                if (g.words.size() > 1023) {
                    g.words.resize(1023);
                    g.directions.resize(1023);
                }
                if (ps.groups.size() < 255) ps.groups.push_back(std::move(g));
            }
            tb.points.push_back(std::move(ps));
        }
        locations += tb.linears.size() + tb.points.size();
        points += tb.points.size();
        spec.tables.push_back(std::move(tb));
    }
    writer->SetLayerSection(TextSections::kTmcLocations, BuildTmcLocationSection(spec));

    // Event texts: English, French, German.
    static const std::pair<const char*, uint8_t> kSlots[] = {{"en", 0}, {"fr", 7}, {"de", 9}};
    TmcTextSpec texts;
    const auto events = AlertCEventTable();
    for (const AlertCEventRecord& e : events) texts.codes.push_back(e.code());
    const std::string dir = eventTextsDir_.empty() ? std::string(NAV_TMC_EVENTS_DIR) : eventTextsDir_;
    for (size_t s = 0; s < std::size(kSlots); ++s) {
        if (s > 0) texts.slotLanguages.push_back(kSlots[s].second);
        EventTexts source;
        if (!ReadEventTexts(dir + "/events." + kSlots[s].first + ".txt", &source) && stats) {
            stats->tmcTextFilesMissing.push_back(dir + "/events." + kSlots[s].first + ".txt");
        }
        std::vector<std::string> slot;
        for (const AlertCEventRecord& e : events) {
            const auto own = source.events.find(e.code());
            const auto common = source.classes.find(e.updateClass());
            slot.push_back(own != source.events.end()      ? own->second
                           : common != source.classes.end() ? common->second
                                                            : std::string());
        }
        texts.texts.push_back(std::move(slot));
    }
    writer->SetLayerSection(TextSections::kTmcTexts, BuildTmcTextSection(texts));
    if (stats) {
        stats->tmcLocations = locations;
        stats->tmcPoints = points;
    }
}

}  // namespace nav::cardbuilder
