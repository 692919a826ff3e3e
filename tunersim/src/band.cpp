/*
 * Turns band and groups text into memory, and one group back into text. Band::Load reads a file
 * and passes it to Band::Parse, which fetches a station's groups through LoadGroupFile and
 * ParseGroupLines; both parsers share the word, number and time helpers. Each parser builds its
 * result in a local and moves it to the caller at the end, so a failed parse leaves *out as it
 * was. Stations stay sorted by frequency while they are added, and the binary search in Band::At
 * rests on that.
 */
#include "nav/tunersim/band.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim_device.h"

namespace nav::tunersim {

namespace {

// A '#' cuts the line wherever it stands, even inside a word, so a groups file name can hold
// neither a '#' nor a space. Extraction also drops a carriage return at the line's end, so both
// kinds of line ending read alike.
std::vector<std::string> BandWords(const std::string& line) {
    std::string body = line;
    const size_t hash = body.find('#');
    if (hash != std::string::npos) body.resize(hash);
    std::istringstream in(body);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// A whole word as an unsigned number in the base, at most max.
bool BandParseUnsigned(const std::string& s, int base, uint64_t max, uint64_t* out) {
    // Twenty digits is the longest decimal a 64-bit number can need.
    if (s.empty() || s.size() > 20) return false;
    // strtoull alone would also take leading spaces, a sign or a 0x prefix, so each character is
    // checked first.
    for (char c : s) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                   : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) return false;
    }
    // Overflow is reported through errno, which strtoull does not clear on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, base);
    if (errno != 0 || *end != 0 || v > max) return false;
    *out = v;
    return true;
}

// Unix seconds, decimal with an optional fraction.
bool BandParseTime(const std::string& s, double* out) {
    // Digits with at most one dot between them: "5" and "5.25" pass, while ".5", "5." and "1e9" do
    // not.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    size_t dots = 0;
    for (char c : s) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    if (dots > 1 || s.back() == '.') return false;
    const double v = std::strtod(s.c_str(), nullptr);
    // A very long run of digits overflows to infinity; the limit is the largest 32-bit count of
    // seconds.
    if (!std::isfinite(v) || v > 4294967295.0) return false;
    *out = v;
    return true;
}

bool BandReadFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Inserting an empty file sets the fail state on ss, not on in, so an empty file counts as
    // read and gives empty text.
    if (in.bad()) return false;
    *text = ss.str();
    return true;
}

std::string BandLineError(int line, const std::string& what) { return std::to_string(line) + ": " + what; }

}  // namespace

bool ParseGroupLines(const std::string& text, std::vector<GroupLine>* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<GroupLine> lines;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so an error names the line as an editor shows it.
        ++number;
        const std::vector<std::string> w = BandWords(line);
        if (w.empty()) continue;
        GroupLine g;
        if (w[0] == "tune") {
            uint64_t f = 0;
            if (w.size() != 3 || !BandParseTime(w[1], &g.time) || !BandParseUnsigned(w[2], 10, 0xFFFF, &f)) {
                if (error) *error = BandLineError(number, "bad tune line");
                return false;
            }
            g.tune = true;
            g.frequency = static_cast<uint16_t>(f);
        } else {
            // Error levels come as all four or none, hence 5 or 9 words.
            if ((w.size() != 5 && w.size() != 9) || !BandParseTime(w[0], &g.time)) {
                if (error) *error = BandLineError(number, "bad group line");
                return false;
            }
            for (int k = 0; k < 4; ++k) {
                uint64_t v = 0;
                // The length test refuses "00041", whose value alone would fit; fewer than four
                // digits are taken.
                if (w[static_cast<size_t>(1 + k)].size() > 4 ||
                    !BandParseUnsigned(w[static_cast<size_t>(1 + k)], 16, 0xFFFF, &v)) {
                    if (error) *error = BandLineError(number, "bad block");
                    return false;
                }
                g.group.block[k] = static_cast<uint16_t>(v);
            }
            if (w.size() == 9) {
                for (int k = 0; k < 4; ++k) {
                    uint64_t v = 0;
                    if (!BandParseUnsigned(w[static_cast<size_t>(5 + k)], 10, 3, &v)) {
                        if (error) *error = BandLineError(number, "bad error level");
                        return false;
                    }
                    g.group.error[k] = static_cast<uint8_t>(v);
                }
            }
        }
        lines.push_back(g);
    }
    *out = std::move(lines);
    return true;
}

bool LoadGroupFile(const std::string& path, std::vector<GroupLine>* out, std::string* error) {
    std::string text;
    if (!BandReadFile(path, &text)) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return ParseGroupLines(text, out, error);
}

std::string FormatGroupLine(double time, const RdsGroup& group) {
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "%.1f %04X %04X %04X %04X", time, group.block[0], group.block[1],
                          group.block[2], group.block[3]);
    // One non-zero level writes all four, because ParseGroupLines takes four or none: levels
    // 0,0,2,0 add " 0 0 2 0".
    if ((group.error[0] | group.error[1] | group.error[2] | group.error[3]) != 0) {
        std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %u %u %u %u", group.error[0], group.error[1],
                      group.error[2], group.error[3]);
    }
    return buf;
}

// Needs stations sorted by frequency. The pointer leads into the vector, so it holds only until
// stations changes.
const SimStation* Band::At(uint16_t frequency) const {
    auto it = std::lower_bound(stations.begin(), stations.end(), frequency,
                               [](const SimStation& s, uint16_t f) { return s.frequency < f; });
    return it != stations.end() && it->frequency == frequency ? &*it : nullptr;
}

bool Band::Parse(const std::string& text, const std::string& baseDir, Band* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    Band band;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> w = BandWords(line);
        if (w.empty()) continue;
        uint64_t f = 0, level = 0;
        // The upper limits are checked while parsing; the lower limit 875 is tested after, once f
        // is set.
        if (w.size() > 3 || w.size() < 2 || !BandParseUnsigned(w[0], 10, 1080, &f) || f < 875 ||
            !BandParseUnsigned(w[1], 10, 15, &level)) {
            if (error) *error = BandLineError(number, "bad station line");
            return false;
        }
        SimStation s;
        s.frequency = static_cast<uint16_t>(f);
        s.level = static_cast<uint8_t>(level);
        if (w.size() == 3) {
            std::filesystem::path p(w[2]);
            // With an empty baseDir a relative name is left alone and resolves against the working
            // directory.
            if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
            std::vector<GroupLine> lines;
            std::string why;
            if (!LoadGroupFile(p.string(), &lines, &why)) {
                if (error) *error = BandLineError(number, why);
                return false;
            }
            // Times and tune lines are dropped and file order is kept. A file with only tune lines
            // leaves the station without RDS.
            for (const GroupLine& g : lines) {
                if (!g.tune) s.groups.push_back(g.group);
            }
        }
        if (band.At(s.frequency) != nullptr) {
            if (error) *error = BandLineError(number, "second station on " + std::to_string(f));
            return false;
        }
        // Inserting in place keeps the order that At needs for the duplicate check on the next
        // line: 890 after 950 goes in front of it.
        auto it = std::lower_bound(band.stations.begin(), band.stations.end(), s.frequency,
                                   [](const SimStation& a, uint16_t fr) { return a.frequency < fr; });
        band.stations.insert(it, std::move(s));
    }
    *out = std::move(band);
    return true;
}

bool Band::Load(const std::string& path, Band* out, std::string* error) {
    std::string text;
    if (!BandReadFile(path, &text)) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    // A bare file name has an empty parent path, which Parse treats as the working directory,
    // again the band file's own place.
    return Parse(text, std::filesystem::path(path).parent_path().string(), out, error);
}

}  // namespace nav::tunersim
