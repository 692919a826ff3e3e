// The matcher's parameter file: 26 lines in a fixed order, each a key in
// brackets and a value. A file that breaks off, has a wrong key or a value
// outside its sensible range counts as absent, so the block never mixes
// file values with defaults. The file is a device file: it is opened
// through the device root like every other.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/positioning/match_params.h"

namespace nav {

namespace {

enum class Kind { kText, kInt, kReal };

// The range a value must lie in: what the matcher can work with. Values of
// lines without effect need only fit their field.
struct Line {
    const char* key;
    Kind kind;
    double lowest;
    double highest;
};

constexpr Line kLines[26] = {
    {"[DEBUG_GPS_FILE]", Kind::kText, 0, 0},
    {"[PDB_LEVEL]", Kind::kInt, 0, 4},              // a road level
    {"[GET_RANGE]", Kind::kInt, 1, 10000},          // metres
    {"[N_HIS_MAX]", Kind::kInt, 0, 65535},          // no effect
    {"[PASS_LENGTH]", Kind::kInt, 0, 10000},        // metres
    {"[MAX_LENGTH]", Kind::kInt, 1, 1000000},       // metres
    {"[DEBUG_WAYS_NUM]", Kind::kInt, 0, 65535},     // no effect
    {"[IDEN_ANGLE_TH]", Kind::kInt, 1, 180},        // degrees; divides the heading score
    {"[IDEN_DIST_TH]", Kind::kInt, 1, 10000},       // metres; divides the distance score
    {"[DIST_RATIO]", Kind::kReal, 0, 1},            // weights of the scores
    {"[ANGLE_RATIO]", Kind::kReal, 0, 1},
    {"[OLD_RATIO_HEAD]", Kind::kReal, 0, 1},
    {"[NEW_RATIO_HEAD]", Kind::kReal, 0, 1},
    {"[MAX_RANGE]", Kind::kInt, 1, 1000000},        // metres
    {"[MAX_CHECK_TIME]", Kind::kInt, -2147483648.0, 2147483647.0},  // no effect
    {"[ABSOLUTE_MAX_AVG]", Kind::kInt, 0, 100},     // scores run from 0 to 100
    {"[ABSOLUTE_MIN_AVG]", Kind::kInt, 0, 100},
    {"[SHIFT_MAX_LENGTH]", Kind::kInt, 0, 1000000},  // metres
    {"[SHIFT_MAX_TIME]", Kind::kInt, 0, 86400},     // seconds
    {"[SIMILAR_ANGLE]", Kind::kInt, 0, 180},        // degrees
    {"[BIG_RELATIVE]", Kind::kInt, 0, 100},         // score differences
    {"[MID_RELATIVE]", Kind::kInt, 0, 100},
    {"[SMALL_RELATIVE]", Kind::kInt, 0, 100},
    {"[MAX_SHIFT_SAVE]", Kind::kInt, 1, 10000},     // samples
    {"[STOP_JUDGE]", Kind::kInt, 0, 65535},         // held fixes
    {"[STOP_LENGTH]", Kind::kInt, 0, 255},          // metres
};

// Each line is read as a C text line of at most 255 characters would be,
// so the file holds no more bytes that matter than 26 such lines.
constexpr size_t kLineRoom = 255;
constexpr size_t kFileRoom = 26 * kLineRoom;

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cuts the next token at *pos: it ends at the first delimiter, which is
// consumed, so two delimiters in a row give an empty token. False when
// nothing is left.
bool NextToken(const std::string& line, size_t* pos, std::string* token) {
    if (*pos >= line.size()) return false;
    size_t end = *pos;
    while (end < line.size() && !IsDelimiter(line[end])) ++end;
    *token = line.substr(*pos, end - *pos);
    *pos = end < line.size() ? end + 1 : end;
    return true;
}

// Leading decimal digits with an optional sign; 0 when there are none.
long long ParseInteger(const std::string& s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v < 1000000000000LL) v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

// Stores the value of line (1-based); false when it lies outside its range.
bool Store(MatchParams* p, int line, const std::string& value) {
    const Line& spec = kLines[line - 1];
    const long long v = ParseInteger(value);
    const double r = std::strtod(value.c_str(), nullptr);
    if (spec.kind == Kind::kInt && !(static_cast<double>(v) >= spec.lowest && static_cast<double>(v) <= spec.highest)) {
        return false;
    }
    if (spec.kind == Kind::kReal && !(std::isfinite(r) && r >= spec.lowest && r <= spec.highest)) return false;
    switch (line) {
        case 1: p->debugGpsFile = value; break;
        case 2: p->pdbLevel = static_cast<uint8_t>(v); break;
        case 3: p->getRange = static_cast<uint16_t>(v); break;
        case 4: p->nHisMax = static_cast<uint16_t>(v); break;
        case 5: p->passLength = static_cast<int32_t>(v); break;
        case 6: p->maxLength = static_cast<int32_t>(v); break;
        case 7: p->debugWaysNum = static_cast<uint16_t>(v); break;
        case 8: p->idenAngleTh = static_cast<uint16_t>(v); break;
        case 9: p->idenDistTh = static_cast<int32_t>(v); break;
        case 10: p->distRatio = r; break;
        case 11: p->angleRatio = r; break;
        case 12: p->oldRatioHead = r; break;
        case 13: p->newRatioHead = r; break;
        case 14: p->maxRange = static_cast<int32_t>(v); break;
        case 15: p->maxCheckTime = static_cast<int32_t>(v); break;
        case 16: p->absoluteMaxAvg = static_cast<int32_t>(v); break;
        case 17: p->absoluteMinAvg = static_cast<int32_t>(v); break;
        case 18: p->shiftMaxLength = static_cast<int32_t>(v); break;
        case 19: p->shiftMaxTime = static_cast<int32_t>(v); break;
        case 20: p->similarAngle = static_cast<int32_t>(v); break;
        case 21: p->bigRelative = static_cast<int32_t>(v); break;
        case 22: p->midRelative = static_cast<int32_t>(v); break;
        case 23: p->smallRelative = static_cast<int32_t>(v); break;
        case 24: p->maxShiftSave = static_cast<int32_t>(v); break;
        case 25: p->stopJudge = static_cast<uint16_t>(v); break;
        case 26: p->stopLength = static_cast<uint8_t>(v); break;
        default: break;
    }
    return true;
}

// The next line as a C text read of at most 255 characters gives it: up
// to and with its line feed, cut at a NUL byte. False at the end.
bool NextLine(const std::vector<uint8_t>& bytes, size_t* at, std::string* line) {
    if (*at >= bytes.size()) return false;
    const size_t begin = *at;
    size_t end = begin;
    while (end < bytes.size() && end - begin < kLineRoom) {
        if (bytes[end++] == '\n') break;
    }
    *at = end;
    line->assign(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    line->resize(std::strlen(line->c_str()));
    return true;
}

}  // namespace

int ReadMatchConfig(const std::string& path, MatchParams* params) {
    if (path.empty()) return 0;
    const FileHandle f = FileOpen(path, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
    if (f == kInvalidFileHandle) return 0;
    std::vector<uint8_t> bytes(kFileRoom);
    bytes.resize(FileRead(f, bytes.data(), static_cast<uint32_t>(bytes.size())));
    FileClose(f);
    size_t at = 0;
    for (int i = 0; i < 26; ++i) {
        std::string line;
        if (!NextLine(bytes, &at, &line)) return 0;
        size_t pos = 0;
        std::string key, value;
        if (!NextToken(line, &pos, &key) || key != kLines[i].key || !NextToken(line, &pos, &value)) {
            return 0;
        }
        if (!Store(params, i + 1, value)) return 0;
    }
    return 1;
}

MatchParams LoadMatchParams(const std::string& path, const MatchParams& defaults) {
    MatchParams p = defaults;
    if (ReadMatchConfig(path, &p) != 1) p = defaults;
    return p;
}

}  // namespace nav
