// The matcher's parameter file: 26 lines in a fixed order, each a key in
// brackets and a value. A file that breaks off or has a wrong key counts
// as absent, so the block never mixes file values with defaults.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nav/positioning/match_params.h"

namespace nav {

namespace {

enum class Kind { kText, kInt, kReal };

struct Line {
    const char* key;
    Kind kind;
};

constexpr Line kLines[26] = {
    {"[DEBUG_GPS_FILE]", Kind::kText}, {"[PDB_LEVEL]", Kind::kInt},
    {"[GET_RANGE]", Kind::kInt},       {"[N_HIS_MAX]", Kind::kInt},
    {"[PASS_LENGTH]", Kind::kInt},     {"[MAX_LENGTH]", Kind::kInt},
    {"[DEBUG_WAYS_NUM]", Kind::kInt},  {"[IDEN_ANGLE_TH]", Kind::kInt},
    {"[IDEN_DIST_TH]", Kind::kInt},    {"[DIST_RATIO]", Kind::kReal},
    {"[ANGLE_RATIO]", Kind::kReal},    {"[OLD_RATIO_HEAD]", Kind::kReal},
    {"[NEW_RATIO_HEAD]", Kind::kReal}, {"[MAX_RANGE]", Kind::kInt},
    {"[MAX_CHECK_TIME]", Kind::kInt},  {"[ABSOLUTE_MAX_AVG]", Kind::kInt},
    {"[ABSOLUTE_MIN_AVG]", Kind::kInt}, {"[SHIFT_MAX_LENGTH]", Kind::kInt},
    {"[SHIFT_MAX_TIME]", Kind::kInt},  {"[SIMILAR_ANGLE]", Kind::kInt},
    {"[BIG_RELATIVE]", Kind::kInt},    {"[MID_RELATIVE]", Kind::kInt},
    {"[SMALL_RELATIVE]", Kind::kInt},  {"[MAX_SHIFT_SAVE]", Kind::kInt},
    {"[STOP_JUDGE]", Kind::kInt},      {"[STOP_LENGTH]", Kind::kInt},
};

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

void Store(MatchParams* p, int line, const std::string& value) {
    const long long v = ParseInteger(value);
    const double r = std::strtod(value.c_str(), nullptr);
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
}

}  // namespace

int ReadMatchConfig(const std::string& path, MatchParams* params) {
    if (path.empty()) return 0;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char buf[256];
    for (int i = 0; i < 26; ++i) {
        if (!std::fgets(buf, sizeof buf, f)) {
            std::fclose(f);
            return 0;
        }
        const std::string line(buf);
        size_t pos = 0;
        std::string key, value;
        if (!NextToken(line, &pos, &key) || key != kLines[i].key || !NextToken(line, &pos, &value)) {
            std::fclose(f);
            return 0;
        }
        Store(params, i + 1, value);
    }
    std::fclose(f);
    return 1;
}

MatchParams LoadMatchParams(const std::string& path, const MatchParams& defaults) {
    MatchParams p = defaults;
    if (ReadMatchConfig(path, &p) != 1) p = defaults;
    return p;
}

}  // namespace nav
