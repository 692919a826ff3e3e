/*
 * Turns a text drawing into a road graph for tests: capital letters and digits are junctions, the
 * strokes between them roads, and arrows make a road one-way. SketchRoads first collects the
 * junctions, then follows the roads east and south from each, and finally rejects strokes that
 * were not reached from a junction. A bad drawing throws std::invalid_argument. The lookups on
 * RoadSketch then let a test name nodes, links and directions by their letters.
 */
#include "nav/test/road_sketch.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace nav::test {

namespace {

bool IsJunction(char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)); }
bool IsAcross(char c) { return c == '-' || c == '<' || c == '>'; }
// The lowercase v is an arrow; it cannot be mistaken for a junction, since those letters are
// capitals.
bool IsDown(char c) { return c == '|' || c == '^' || c == 'v'; }

// Takes positions counted from zero and prints them from one. Lines count from the first one kept
// after trimming, not from the start of the text.
[[noreturn]] void Fail(const std::string& what, size_t line, size_t column) {
    throw std::invalid_argument("road sketch: " + what + " at line " + std::to_string(line + 1) + ", column " +
                                std::to_string(column + 1));
}

class Canvas {
public:
    explicit Canvas(std::string_view text) {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = text.find('\n', start);
            const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
            lines_.emplace_back(line);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        // Leading and trailing blank lines are layout, not map.
        while (!lines_.empty() && lines_.back().find_first_not_of(' ') == std::string::npos) lines_.pop_back();
        while (!lines_.empty() && lines_.front().find_first_not_of(' ') == std::string::npos) lines_.erase(lines_.begin());
        // Sized after the trimming, so that both grids share the same coordinates.
        used_.resize(lines_.size());
        for (size_t i = 0; i < lines_.size(); ++i) used_[i].assign(lines_[i].size(), false);
    }
    size_t lines() const { return lines_.size(); }
    size_t width(size_t line) const { return lines_[line].size(); }
    // Anything outside the drawing reads as a space, so a scan that runs off the edge or into a
    // shorter line simply stops. Use and used have no such check and need a position inside.
    char at(size_t line, size_t column) const {
        return line < lines_.size() && column < lines_[line].size() ? lines_[line][column] : ' ';
    }
    void Use(size_t line, size_t column) { used_[line][column] = true; }
    bool used(size_t line, size_t column) const { return used_[line][column]; }

private:
    std::vector<std::string> lines_;
    std::vector<std::vector<bool>> used_;
};

}  // namespace

int RoadSketch::Node(char junction) const {
    const auto it = nodes.find(junction);
    if (it == nodes.end()) throw std::invalid_argument(std::string("road sketch: no junction ") + junction);
    return it->second;
}

// The ends may be given in either order. A missing road throws, so the result is a valid index.
int RoadSketch::Link(char a, char b) const {
    const int na = Node(a), nb = Node(b);
    for (size_t i = 0; i < g.links.size(); ++i) {
        const GraphLink& l = g.links[i];
        if ((l.start == na && l.end == nb) || (l.start == nb && l.end == na)) return static_cast<int>(i);
    }
    throw std::invalid_argument(std::string("road sketch: no road from ") + a + " to " + b);
}

// In a sketch a link starts at its western or northern end, so for "A--B" driving A to B is
// kDirStartToEnd and B to A kDirEndToStart. One-way permissions are not looked at.
LinkRef RoadSketch::Drive(char from, char to) const {
    const int link = Link(from, to);
    return g.Ref(link, g.links[static_cast<size_t>(link)].start == Node(from) ? kDirStartToEnd : kDirEndToStart);
}

Point RoadSketch::On(char from, char to, int32_t percent) const {
    return Point{Link(from, to), Drive(from, to).direction(), percent};
}

RoadSketch SketchRoads(std::string_view drawing, uint16_t metresPerCell) {
    Canvas canvas(drawing);
    RoadSketch s;
    // Positions in map units at half the metres, as the grid fixture has
    // them, so the search's estimate stays below the cost.
    const auto place = [&](size_t line, size_t column, GraphNode* n) {
        // At 100 metres per cell, column 4 lands at 100 + 400 / 2 = 300. Column 77 gives 3950 and
        // is the last that fits, as 78 reaches 4000.
        const size_t x = 100 + column * metresPerCell / 2;
        // Lines count downwards while y grows upwards, so the last line gets y 100.
        const size_t y = 100 + (canvas.lines() - 1 - line) * metresPerCell / 2;
        if (x >= 4000 || y >= 4000) Fail("junction off the tile", line, column);
        n->x = static_cast<int>(x);
        n->y = static_cast<int>(y);
    };
    // Ordered by line, then column, so links are numbered in reading order, a junction's eastward
    // road before its southward one.
    std::map<std::pair<size_t, size_t>, int> nodeAt;
    for (size_t line = 0; line < canvas.lines(); ++line)
        for (size_t column = 0; column < canvas.width(line); ++column) {
            const char c = canvas.at(line, column);
            if (!IsJunction(c)) continue;
            if (s.nodes.count(c)) Fail(std::string("junction ") + c + " drawn twice", line, column);
            const int id = s.g.AddNode();
            place(line, column, &s.g.nodes[static_cast<size_t>(id)]);
            s.nodes[c] = id;
            nodeAt[{line, column}] = id;
        }
    const auto addRoad = [&](int from, int to, size_t cells, int arrows, size_t line, size_t column) {
        GraphLink l;
        l.index = static_cast<uint16_t>(s.g.links.size());
        l.start = from;
        l.end = to;
        // cells is the distance between the two junctions, one more than the strokes between them:
        // "A--B" at 100 metres per cell is 300 long. The limit is tested before the value is
        // narrowed to 16 bits.
        const size_t metres = cells * metresPerCell;
        if (metres > kLinkIndexMask) Fail("road too long", line, column);
        l.length = static_cast<uint16_t>(metres);
        // Bit 1 points to the end of the link (> or v), bit 2 back to its start (< or ^). Without
        // arrows the permissions keep their default.
        if (arrows == (1 | 2)) Fail("arrows both ways on one road", line, column);
        if (arrows == 1) l.permissions = kDirStartToEnd;
        if (arrows == 2) l.permissions = kDirEndToStart;
        s.g.AddLink(l);
    };
    for (const auto& [pos, from] : nodeAt) {
        const auto [line, column] = pos;
        // Eastwards along the line.
        int arrows = 0;
        size_t c = column + 1;
        for (; IsAcross(canvas.at(line, c)); ++c) {
            canvas.Use(line, c);
            if (canvas.at(line, c) == '>') arrows |= 1;
            if (canvas.at(line, c) == '<') arrows |= 2;
        }
        // Junctions drawn side by side, with no stroke between them, get no road.
        if (c > column + 1) {
            // Tested before nodeAt.at, which would throw an error without a position. It also
            // rules out crossings, as a run of dashes that meets a | stops here.
            if (!IsJunction(canvas.at(line, c))) Fail("road ends in nothing", line, c);
            addRoad(from, nodeAt.at({line, c}), c - column, arrows, line, column);
        }
        // Southwards down the column.
        arrows = 0;
        size_t r = line + 1;
        for (; IsDown(canvas.at(r, column)); ++r) {
            canvas.Use(r, column);
            if (canvas.at(r, column) == 'v') arrows |= 1;
            if (canvas.at(r, column) == '^') arrows |= 2;
        }
        if (r > line + 1) {
            if (!IsJunction(canvas.at(r, column))) Fail("road ends in nothing", r, column);
            addRoad(from, nodeAt.at({r, column}), r - line, arrows, line, column);
        }
    }
    for (size_t line = 0; line < canvas.lines(); ++line)
        for (size_t column = 0; column < canvas.width(line); ++column) {
            const char c = canvas.at(line, column);
            if (c == ' ' || IsJunction(c)) continue;
            if (IsAcross(c) || IsDown(c)) {
                // Roads are followed only from their western or northern end, so in "--A" the
                // dashes stay unmarked and the first one is reported.
                if (canvas.used(line, column)) continue;
                Fail("road without a junction at its start", line, column);
            }
            Fail(std::string("'") + c + "' is neither road nor junction", line, column);
        }
    return s;
}

}  // namespace nav::test
