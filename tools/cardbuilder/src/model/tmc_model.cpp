// TMC location tables of an OSM card, from TMC:cid_<C>:tabcd_<T>:* tags:
// a way with a LocationCode is a linear location (the road: its ref the
// road number, its name the road name); a node with one is a point (names
// from the node, neighbours from NextLocationCode and PrevLocationCode,
// Direction in byte 24: 1 positive, 2 negative, 3 both) with the links
// that meet at it and the road of a tagged way through it. The table code
// is C x 64 + T. The text table has one slot and no texts.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "model/text_layers.h"

namespace nav::cardbuilder {

namespace {

struct TmcTag {
    int cid = 0;
    int tabcd = 0;
    std::string field;
};

// "TMC:cid_58:tabcd_1:LocationCode" taken apart.
bool ParseTmcKey(const std::string& key, TmcTag* out) {
    int c = 0, t = 0, used = 0;
    if (std::sscanf(key.c_str(), "TMC:cid_%d:tabcd_%d:%n", &c, &t, &used) != 2 || used <= 0) return false;
    if (c < 0 || c > 1023 || t < 0 || t > 63) return false;
    out->cid = c;
    out->tabcd = t;
    out->field = key.substr(static_cast<size_t>(used));
    return true;
}

// The TMC fields of one table on an element: code -> fields.
std::map<uint16_t, std::map<std::string, std::string>> TmcFields(const TagList& tags) {
    std::map<uint16_t, std::map<std::string, std::string>> out;
    for (const auto& [k, v] : tags) {
        TmcTag t;
        if (ParseTmcKey(k, &t)) out[static_cast<uint16_t>(t.cid * 64 + t.tabcd)][t.field] = v;
    }
    return out;
}

int CodeOf(const std::map<std::string, std::string>& f, const char* field) {
    const auto it = f.find(field);
    if (it == f.end()) return -1;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    return *end == 0 && v >= 0 && v <= 0xFFFE ? static_cast<int>(v) : -1;
}

struct TableBuild {
    TmcTableSpec spec;
    std::map<int64_t, uint16_t> linearOfWay;  // way id -> linear number
};

}  // namespace

void TextLayers::BuildTmc(const std::vector<PieceTrace>& trace, RoadMapWriter* writer, OsmBuildStats* stats) {
    TmcSpec spec;
    std::map<uint16_t, TableBuild> tables;
    std::map<std::string, uint16_t> roadNumbers;
    // The names of an element in a table's languages: the table's language
    // list grows as names in new languages come (at most four).
    auto languagesOf = [&](TableBuild& tb, const TagList& tags) {
        for (const auto& [k, v] : tags) {
            if (k.rfind("name:", 0) != 0 || v.empty()) continue;
            const int lang = LanguageNumber(k.substr(5));
            auto& langs = tb.spec.languages;
            if (lang < 0 || std::find(langs.begin(), langs.end(), lang) != langs.end() || langs.size() >= 4) continue;
            langs.push_back(static_cast<uint8_t>(lang));
        }
    };
    auto nameRef = [&](const TableBuild& tb, const TagList& tags) -> uint32_t {
        uint8_t presence = 0;
        uint32_t first = 0xFFFFFF;
        for (size_t k = 0; k < tb.spec.languages.size(); ++k) {
            std::string text;
            if (k == 0) {
                text = TagValue(tags, "name");
            } else {
                for (const auto& [key, v] : tags) {
                    if (key.rfind("name:", 0) == 0 && LanguageNumber(key.substr(5)) == tb.spec.languages[k]) text = v;
                }
            }
            if (text.empty()) continue;
            if (text.size() > 255) text.resize(255);
            if (first == 0xFFFFFF) first = static_cast<uint32_t>(spec.stringsB.size());
            presence = static_cast<uint8_t>(presence | (0x80u >> k));
            spec.stringsB.push_back(text);
        }
        return first == 0xFFFFFF ? 0xFFFFFFFFu : TmcNameRef(first, presence);
    };
    for (const OsmRoad& r : roads_.roads) {
        for (const auto& [code, f] : TmcFields(r.tags)) {
            TableBuild& tb = tables[code];
            tb.spec.code = code;
            languagesOf(tb, r.tags);
        }
    }
    for (const OsmTmcNode& n : placeSet_.tmcNodes) {
        for (const auto& [code, f] : TmcFields(n.tags)) {
            TableBuild& tb = tables[code];
            tb.spec.code = code;
            languagesOf(tb, n.tags);
        }
    }
    // Roads first, so that points find their linear locations.
    for (const OsmRoad& r : roads_.roads) {
        for (const auto& [code, f] : TmcFields(r.tags)) {
            const int lcd = CodeOf(f, "LocationCode");
            if (lcd < 0) continue;
            TableBuild& tb = tables[code];
            // A way cut by the extract's edge is several roads: one linear.
            if (tb.linearOfWay.count(r.wayId)) continue;
            uint16_t number = 0xFFFF;
            const auto refs = SplitList(TagValue(r.tags, "ref"));
            if (!refs.empty()) {
                const auto [it, isNew] = roadNumbers.emplace(refs[0], static_cast<uint16_t>(spec.stringsA.size()));
                if (isNew) spec.stringsA.push_back(refs[0]);
                number = it->second;
            }
            TmcLinearSpec l;
            l.code = static_cast<uint16_t>(lcd);
            l.raw = TmcLinearRecord(0xFFFF, number, nameRef(tb, r.tags), 0xFFFFFFFFu, 0xFFFFFFFFu);
            tb.linearOfWay[r.wayId] = static_cast<uint16_t>(tb.spec.linears.size());
            tb.spec.linears.push_back(l);
        }
    }
    // The links at each node and the ways through it.
    std::map<int64_t, std::vector<std::pair<int, bool>>> linksAt;
    for (size_t p = 0; p < pieces_->size(); ++p) {
        const Piece& pc = (*pieces_)[p];
        if (pc.start.kind == EndKind::kReal) linksAt[pc.start.id].push_back({static_cast<int>(p), true});
        if (pc.end.kind == EndKind::kReal) linksAt[pc.end.id].push_back({static_cast<int>(p), false});
    }
    size_t locations = 0;
    for (const OsmTmcNode& n : placeSet_.tmcNodes) {
        for (const auto& [code, f] : TmcFields(n.tags)) {
            const int lcd = CodeOf(f, "LocationCode");
            if (lcd < 0) continue;
            TableBuild& tb = tables[code];
            TmcPointSpec pt;
            pt.code = static_cast<uint16_t>(lcd);
            const int next = CodeOf(f, "NextLocationCode");
            const int prev = CodeOf(f, "PrevLocationCode");
            pt.positive = next >= 0 ? static_cast<uint16_t>(next) : 0xFFFF;
            pt.negative = prev >= 0 ? static_cast<uint16_t>(prev) : 0xFFFF;
            const auto dir = f.find("Direction");
            if (dir != f.end()) {
                pt.byte24 = dir->second == "positive" ? 1 : dir->second == "negative" ? 2 : dir->second == "both" ? 3 : 0;
            }
            pt.firstName = nameRef(tb, n.tags);
            for (const OsmRoad& r : roads_.roads) {
                const auto it = tb.linearOfWay.find(r.wayId);
                if (it == tb.linearOfWay.end()) continue;
                if (std::find(r.nodes.begin(), r.nodes.end(), n.id) != r.nodes.end()) {
                    pt.linear1 = it->second;
                    break;
                }
            }
            std::map<int32_t, TmcPointLinks> groups;
            const auto at = linksAt.find(n.id);
            if (at != linksAt.end()) {
                for (const auto& [p, atStart] : at->second) {
                    const PieceTrace& tr = trace[static_cast<size_t>(p)];
                    if (tr.tileNo < 0) continue;
                    TmcPointLinks& g = groups[tr.tileNo];
                    g.tile = static_cast<uint32_t>(tr.tileNo);
                    // Links leaving the node, each with its direction bit.
                    g.words.push_back(static_cast<uint16_t>(tr.link | (atStart ? 0x8000 : 0x4000)));
                    g.directions.push_back(atStart);
                }
            }
            for (auto& [tile, g] : groups) pt.groups.push_back(std::move(g));
            tb.spec.points.push_back(std::move(pt));
        }
    }
    for (auto& [code, tb] : tables) {
        // Codes are unique within a table: a repeated code keeps its first.
        std::set<uint16_t> seen;
        auto keep = [&](uint16_t c) { return seen.insert(c).second; };
        std::vector<TmcLinearSpec> linears;
        for (const auto& l : tb.spec.linears) {
            if (keep(l.code)) linears.push_back(l);
        }
        std::vector<TmcPointSpec> points;
        for (const auto& p : tb.spec.points) {
            if (keep(p.code)) points.push_back(p);
        }
        if (linears.size() != tb.spec.linears.size()) {
            // Point references to dropped linear records would be wrong.
            for (auto& p : points) p.linear1 = 0xFFFF;
        }
        tb.spec.linears = std::move(linears);
        tb.spec.points = std::move(points);
        locations += tb.spec.linears.size() + tb.spec.points.size();
        spec.tables.push_back(std::move(tb.spec));
    }
    writer->SetLayerSection(TextSections::kTmcLocations, BuildTmcLocationSection(spec));
    writer->SetLayerSection(TextSections::kTmcTexts, BuildTmcTextSection({}));
    if (stats) stats->tmcLocations = locations;
}

}  // namespace nav::cardbuilder
