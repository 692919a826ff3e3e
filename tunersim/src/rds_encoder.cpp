/*
 * Turns a script into a timed list of RDS groups. EncParser checks the text line by line into an
 * EncScript; EncodeRdsScript then builds the items of one cycle once, and plays them as often as
 * asked through an EncWriter, slipping 0A groups in between. The writer alone owns the slot
 * counter and the random state, so times and faults depend on the order of Emit calls. The same
 * script, start and faults therefore give the same lines, and the caller's list is replaced only
 * on success.
 */
#include "nav/tunersim/rds_encoder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "script_numbers.h"

namespace nav::tunersim {

namespace {

constexpr uint16_t kEncTp = 0x0400;         // block 2: traffic programme
constexpr uint16_t kEncMusic = 0x0008;      // block 2 of 0A: music/speech
constexpr uint16_t kEncVersionB = 0x0800;   // block 2: version B
constexpr uint8_t kEncGroup8A = 0x10;       // application group code of 8A
constexpr uint16_t kEncAid = 0xCD46;
// Fills the unused half of a pair of frequency codes; real codes here run from 1 (876) to 204
// (1079), so it cannot be mistaken for one.
constexpr uint8_t kEncAfFiller = 205;
// The code for a list of no frequencies; the list length is added to it, so 226 announces two.
constexpr uint8_t kEncAfNone = 224;
// The 12 low bits of the third block and all 16 of the fourth.
constexpr int kEncBitsPerGroup = 28;
// The groups are counted down in a two-bit field, which holds 3 to 0.
constexpr int kEncMaxExtraGroups = 4;

struct EncStation {
    uint16_t pi = 0;
    int ltn = 0;
    int sid = 0;
    int afi = 0;
    uint16_t frequency = 0;  // 0: no tune line
    int gap = 3;
    std::string ps = "        ";
    // Unset sends no tuning variants 4 and 5; a name given as empty is eight spaces and is sent.
    std::optional<std::string> provider;
    std::vector<uint16_t> afs;
};

struct EncOther {
    uint16_t pi = 0;
    uint16_t frequency = 0;
    // Set when the line gives both ltn and sid, as 0 is a valid value for either.
    bool service = false;
    int ltn = 0;
    int sid = 0;
};

struct EncField {
    int label = 0;
    uint16_t value = 0;
};

struct EncMessage {
    uint16_t location = 0;
    uint16_t event = 0;
    int direction = 0;
    int extent = 0;
    int duration = 0;
    int diversion = 0;
    // Set by the presence of add, even an empty one; it decides the group format, not the number
    // of fields.
    bool multi = false;
    std::vector<EncField> fields;
    int repeat = 2;
};

// A small generator of its own, so that a seed gives the same faults on
// every platform.
class EncRandom {
public:
    explicit EncRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // The state moves by a fixed step and a mixed copy is returned. Unsigned arithmetic wraps
        // by definition, which keeps the sequence equal everywhere.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A percentage of 0 or less draws nothing, so switching one fault on shifts the numbers the
    // other faults get. 100 or more is always true.
    bool Percent(int percent) { return percent > 0 && static_cast<int>(Next() % 100) < percent; }

private:
    uint64_t state_;
};

// Splits a line into words; a double-quoted part keeps its spaces (the
// quotes go). False for an unterminated quote.
bool EncWords(const std::string& line, std::vector<std::string>* out) {
    out->clear();
    std::string word;
    // inWord is kept apart from word being empty, so that a lone "" still gives an empty word.
    bool inWord = false, quoted = false;
    for (char c : line) {
        // Inside quotes '#' and spaces are plain characters. A quote may open mid-word: ps="AB CD"
        // becomes the one word ps=AB CD.
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '#') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) out->push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else {
            word += c;
        }
    }
    if (quoted) return false;
    if (inWord) out->push_back(word);
    return true;
}

// Parses a number within min..max into any integer type; the caller's range must fit T, as the
// cast does not check. *out is untouched on failure, so defaults survive.
template <typename T>
bool EncField16(const std::string& s, uint64_t min, uint64_t max, T* out) {
    uint64_t v = 0;
    if (!ParseScriptNumber(s, max, &v) || v < min) return false;
    *out = static_cast<T>(v);
    return true;
}

std::vector<std::string> EncSplit(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    // getline gives nothing after a final separator; the added empty part makes "950," fail as a
    // bad item instead of passing as "950". An empty string gives no parts at all.
    if (!s.empty() && s.back() == sep) out.push_back("");
    return out;
}

// key=value words after the first; false (with the key) for a word
// without '=' or a key given twice.
bool EncKeyValues(const std::vector<std::string>& w, std::map<std::string, std::string>* out, std::string* bad) {
    out->clear();
    for (size_t k = 1; k < w.size(); ++k) {
        const size_t eq = w[k].find('=');
        // emplace does not overwrite, so its false result reveals a repeated key. An empty value
        // such as "ps=" is accepted here and left to the key's own check.
        if (eq == std::string::npos || eq == 0 || !out->emplace(w[k].substr(0, eq), w[k].substr(eq + 1)).second) {
            *bad = w[k];
            return false;
        }
    }
    return true;
}

// Eight characters, padded with spaces.
bool EncName(const std::string& s, std::string* out) {
    // Later code reads fixed pairs up to index 7, so a name must leave here with exactly eight
    // characters.
    if (s.size() > 8) return false;
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    *out = s + std::string(8 - s.size(), ' ');
    return true;
}

// The script's items, checked.
struct EncScript {
    std::optional<EncStation> station;
    std::vector<EncOther> others;
    std::vector<EncMessage> messages;
};

class EncParser {
public:
    bool Parse(const std::string& text, EncScript* out, std::string* error) {
        std::istringstream in(text);
        std::string line;
        // Copied into each message as it is parsed, so a repeat line affects only the messages
        // below it.
        int repeat = 2;
        while (std::getline(in, line)) {
            ++number_;
            std::vector<std::string> w;
            if (!EncWords(line, &w)) return Fail("unterminated quote", error);
            if (w.empty()) continue;
            // Tested before the key=value split, because here the first word itself holds the '='.
            if (w[0].rfind("repeat=", 0) == 0) {
                if (w.size() != 1 || !EncField16(w[0].substr(7), 1, 100, &repeat)) return Fail("bad repeat", error);
                continue;
            }
            std::map<std::string, std::string> kv;
            std::string bad;
            if (!EncKeyValues(w, &kv, &bad)) return Fail("bad word \"" + bad + "\"", error);
            if (w[0] == "station") {
                if (out->station) return Fail("second station", error);
                EncStation s;
                if (!ParseStation(kv, &s, error)) return false;
                out->station = s;
            } else if (w[0] == "other") {
                EncOther o;
                if (!ParseOther(kv, &o, error)) return false;
                out->others.push_back(o);
            } else if (w[0] == "msg") {
                EncMessage m;
                m.repeat = repeat;
                if (!ParseMessage(kv, &m, error)) return false;
                out->messages.push_back(m);
            } else {
                return Fail("unknown item \"" + w[0] + "\"", error);
            }
        }
        // Checked after the last line since the station may stand anywhere in the script; there is
        // no line to name, so the error has no number.
        if (!out->station) {
            if (error) *error = "no station line";
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& what, std::string* error) const {
        if (error) *error = std::to_string(number_) + ": " + what;
        return false;
    }

    // Takes every key it knows; anything left over is an error.
    bool Rest(const std::map<std::string, std::string>& kv, std::string* error) const {
        if (kv.empty()) return true;
        return Fail("unknown key \"" + kv.begin()->first + "\"", error);
    }

    // Removes the key it returns, so that whatever is still in the map when Rest looks is unknown.
    // The item parsers take the map by value for this reason.
    static std::optional<std::string> Take(std::map<std::string, std::string>& kv, const char* key) {
        auto it = kv.find(key);
        if (it == kv.end()) return std::nullopt;
        std::string v = it->second;
        kv.erase(it);
        return v;
    }

    bool ParseStation(std::map<std::string, std::string> kv, EncStation* s, std::string* error) const {
        const auto pi = Take(kv, "pi"), ltn = Take(kv, "ltn"), sid = Take(kv, "sid");
        if (!pi || !EncField16(*pi, 1, 0xFFFF, &s->pi)) return Fail("station needs pi=1..0xFFFF", error);
        if (!ltn || !EncField16(*ltn, 0, 63, &s->ltn)) return Fail("station needs ltn=0..63", error);
        if (!sid || !EncField16(*sid, 0, 63, &s->sid)) return Fail("station needs sid=0..63", error);
        if (auto v = Take(kv, "afi"); v && !EncField16(*v, 0, 1, &s->afi)) return Fail("bad afi", error);
        if (auto v = Take(kv, "freq"); v && !EncField16(*v, 875, 1080, &s->frequency)) return Fail("bad freq", error);
        if (auto v = Take(kv, "gap"); v && !EncField16(*v, 0, 100, &s->gap)) return Fail("bad gap", error);
        if (auto v = Take(kv, "ps"); v && !EncName(*v, &s->ps)) return Fail("bad ps", error);
        if (auto v = Take(kv, "provider")) {
            std::string name;
            if (!EncName(*v, &name)) return Fail("bad provider", error);
            s->provider = name;
        }
        if (auto v = Take(kv, "af")) {
            for (const std::string& f : EncSplit(*v, ',')) {
                uint16_t freq = 0;
                // Narrower than the 875..1080 of freq, because f - 875 has to stay within the
                // codes 1..204.
                if (!EncField16(f, 876, 1079, &freq)) return Fail("bad af \"" + f + "\"", error);
                s->afs.push_back(freq);
            }
            if (s->afs.size() > 25) return Fail("more than 25 af", error);
        }
        return Rest(kv, error);
    }

    bool ParseOther(std::map<std::string, std::string> kv, EncOther* o, std::string* error) const {
        const auto pi = Take(kv, "pi");
        if (!pi || !EncField16(*pi, 1, 0xFFFF, &o->pi)) return Fail("other needs pi=1..0xFFFF", error);
        if (auto v = Take(kv, "freq"); v && !EncField16(*v, 876, 1079, &o->frequency)) return Fail("bad freq", error);
        const auto ltn = Take(kv, "ltn"), sid = Take(kv, "sid");
        // One of the two without the other is an error, so service never stands with half its
        // numbers.
        if (ltn || sid) {
            if (!ltn || !sid || !EncField16(*ltn, 0, 63, &o->ltn) || !EncField16(*sid, 0, 63, &o->sid)) {
                return Fail("other service needs ltn=0..63 and sid=0..63", error);
            }
            o->service = true;
        }
        return Rest(kv, error);
    }

    bool ParseMessage(std::map<std::string, std::string> kv, EncMessage* m, std::string* error) const {
        const auto loc = Take(kv, "loc"), event = Take(kv, "event");
        if (!loc || !EncField16(*loc, 0, 0xFFFF, &m->location)) return Fail("msg needs loc=0..65535", error);
        if (!event || !EncField16(*event, 0, 2047, &m->event)) return Fail("msg needs event=0..2047", error);
        if (auto v = Take(kv, "dir"); v && !EncField16(*v, 0, 1, &m->direction)) return Fail("bad dir", error);
        if (auto v = Take(kv, "ext"); v && !EncField16(*v, 0, 7, &m->extent)) return Fail("bad ext", error);
        if (auto v = Take(kv, "dur"); v && !EncField16(*v, 0, 7, &m->duration)) return Fail("bad dur", error);
        if (auto v = Take(kv, "div"); v && !EncField16(*v, 0, 1, &m->diversion)) return Fail("bad div", error);
        if (auto v = Take(kv, "add")) {
            m->multi = true;
            for (const std::string& item : EncSplit(*v, ',')) {
                const std::vector<std::string> lv = EncSplit(item, ':');
                EncField f;
                if (lv.size() != 2 || !EncField16(lv[0], 0, 15, &f.label)) {
                    return Fail("bad field \"" + item + "\"", error);
                }
                // The label was checked for 0..15 just above, so the width is never -1. Label 1
                // has 3 bits and takes 0..7; labels 14 and 15 have none and take only 0.
                const uint64_t max = (uint64_t{1} << AlertCLabelBits(f.label)) - 1;
                if (!EncField16(lv[1], 0, max, &f.value)) return Fail("value too wide in \"" + item + "\"", error);
                m->fields.push_back(f);
            }
        }
        // A multi-group message uses the diversion bit of the first group as its first-group mark,
        // so there is no room for div.
        if (m->multi && m->diversion != 0) return Fail("div on a multi-group message (say it with add=1:5)", error);
        // The low bits that carry the duration in a single group hold the continuity index here,
        // so the duration travels as a field. It is added before the size check and counts towards
        // it.
        if (m->multi && m->duration != 0) m->fields.insert(m->fields.begin(), EncField{0, static_cast<uint16_t>(m->duration)});
        // Each field costs its 4 label bits plus its value. Five fields of label 10 take 5 * 20 =
        // 100 of the 112 bits; a sixth makes 120 and is refused.
        int bits = 0;
        for (const EncField& f : m->fields) bits += 4 + AlertCLabelBits(f.label);
        if (bits > kEncBitsPerGroup * kEncMaxExtraGroups) return Fail("fields need more than five groups", error);
        return Rest(kv, error);
    }

    int number_ = 0;
};

RdsGroup EncGroup(uint16_t pi, uint16_t b, uint16_t c, uint16_t d) {
    RdsGroup g;
    g.block[0] = pi;
    g.block[1] = b;
    g.block[2] = c;
    g.block[3] = d;
    return g;
}

// The first character goes in the high byte: "AB" gives 0x4142. Needs at + 1 to be inside the
// string.
uint16_t EncTwoChars(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

// Variant 4 gives 0x8414: group 8A, the traffic programme bit, the tuning bit 0x10 and the variant
// in the low four bits.
uint16_t EncTuning(uint8_t variant) { return static_cast<uint16_t>(0x8000 | kEncTp | kEncGroup8A | variant); }

// The groups of one user message (first group first).
std::vector<RdsGroup> EncMessageGroups(uint16_t pi, const EncMessage& m, uint8_t continuity) {
    // Direction in bit 14, extent in bits 11 to 13, event below: dir=1 ext=2 event=101 gives
    // 0x4000 | 0x1000 | 0x65 = 0x5065. The parser's ranges keep the parts from overlapping.
    const uint16_t content =
        static_cast<uint16_t>(m.direction << 14 | m.extent << 11 | m.event);
    if (!m.multi) {
        // Bit 0x08 marks a single-group message and the low three bits are the duration.
        const uint16_t b = static_cast<uint16_t>(0x8000 | kEncTp | 0x08 | m.duration);
        return {EncGroup(pi, b, static_cast<uint16_t>(m.diversion << 15 | content), m.location)};
    }
    // Without bit 0x08 the low three bits are the continuity index, the same in all groups of the
    // message so that a receiver can join them.
    const uint16_t b = static_cast<uint16_t>(0x8000 | kEncTp | continuity);
    std::vector<RdsGroup> out{EncGroup(pi, b, static_cast<uint16_t>(0x8000 | content), m.location)};
    std::vector<bool> bits;
    // Fields are laid end to end, label then value, highest bit first, with no regard for group
    // limits; one may begin in one group and end in the next.
    for (const EncField& f : m.fields) {
        for (int k = 3; k >= 0; --k) bits.push_back(((f.label >> k) & 1) != 0);
        for (int k = AlertCLabelBits(f.label) - 1; k >= 0; --k) bits.push_back(((f.value >> k) & 1) != 0);
    }
    // Rounds up, so 28 bits take one group and 29 take two. At least one is sent, even for a
    // message without fields.
    const int extra = std::max<int>(1, (static_cast<int>(bits.size()) + kEncBitsPerGroup - 1) / kEncBitsPerGroup);
    // Unused bits at the end are zero.
    bits.resize(static_cast<size_t>(extra * kEncBitsPerGroup), false);
    for (int g = 0; g < extra; ++g) {
        uint32_t word = 0;
        for (int k = 0; k < kEncBitsPerGroup; ++k) {
            word = word << 1 | (bits[static_cast<size_t>(g * kEncBitsPerGroup + k)] ? 1u : 0u);
        }
        // Groups still to come after this one.
        const uint16_t sequence = static_cast<uint16_t>(extra - 1 - g);
        // Bit 14 marks the second group of the message. With add=1:5 alone the bits 0001 101 give
        // word 0x1A00000, so this block is 0x41A0 and the fourth is 0.
        const uint16_t c = static_cast<uint16_t>((g == 0 ? 0x4000 : 0) | sequence << 12 | (word >> 16));
        out.push_back(EncGroup(pi, b, c, static_cast<uint16_t>(word & 0xFFFF)));
    }
    return out;
}

// Writes groups into time slots, with the faults.
class EncWriter {
public:
    EncWriter(double start, const EncodeFaults& faults, std::vector<GroupLine>* out)
        : start_(start), faults_(faults), random_(faults.seed), out_(out) {}

    void Emit(const RdsGroup& group) {
        const bool lost = random_.Percent(faults_.lostPercent);
        if (lost) {
            // The slot passes without a line, so later groups keep their times and a gap shows in
            // the stream. No further draws are made for a lost group.
            ++slot_;
            return;
        }
        GroupLine line;
        line.time = SlotTime();
        line.group = group;
        if (random_.Percent(faults_.errorPercent)) {
            const size_t block = static_cast<size_t>(random_.Next() % 4);
            // Only the level is set, 1 to 3; the block's content stays right.
            line.group.error[block] = static_cast<uint8_t>(1 + random_.Next() % 3);
        }
        out_->push_back(line);
        ++slot_;
        // Drawn after the group has taken its slot: the copy gets the next one and moves
        // everything behind it back by a period. It carries no error level.
        if (random_.Percent(faults_.versionBPercent)) {
            GroupLine copy;
            copy.time = SlotTime();
            copy.group = group;
            copy.group.block[1] |= kEncVersionB;
            // A version B group repeats the PI code in its third block, so the original content
            // there is replaced.
            copy.group.block[2] = group.block[0];
            out_->push_back(copy);
            ++slot_;
        }
    }

    // Uses the start time and no slot, so the line shares its time with slot 0 and must be written
    // before the first Emit.
    void Tune(uint16_t frequency) {
        GroupLine line;
        line.tune = true;
        line.time = start_;
        line.frequency = frequency;
        out_->push_back(line);
    }

private:
    // Worked out from the slot number each time rather than summed, so rounding does not build up:
    // slot 114 is 10 seconds after the start.
    double SlotTime() const { return start_ + static_cast<double>(slot_) / kEncGroupsPerSecond; }

    static constexpr double kEncGroupsPerSecond = 11.4;
    const double start_;
    const EncodeFaults faults_;
    EncRandom random_;
    std::vector<GroupLine>* out_;
    uint64_t slot_ = 0;
};

}  // namespace

// The width of the value alone, without the 4 label bits; -1 for a label outside 0..15.
int AlertCLabelBits(int label) {
    static constexpr int kBits[16] = {3, 3, 5, 5, 5, 8, 8, 8, 8, 11, 16, 16, 16, 16, 0, 0};
    return label >= 0 && label < 16 ? kBits[label] : -1;
}

bool EncodeRdsScript(const std::string& script, int cycles, double startUnix, const EncodeFaults& faults,
                     std::vector<GroupLine>* out, std::string* error) {
    EncScript s;
    if (!EncParser().Parse(script, &s, error)) return false;
    if (cycles < 1) {
        if (error) *error = "cycles must be 1 or more";
        return false;
    }
    const EncStation& st = *s.station;
    const uint16_t pi = st.pi;

    // One cycle's items; a multi-group message is one item.
    std::vector<std::vector<RdsGroup>> items;
    // 3A, with the code of 8A in the low five bits to say which group type the application uses.
    const uint16_t sys = static_cast<uint16_t>(0x3000 | kEncTp | kEncGroup8A);
    // Variant 0, as the top two bits are zero: ltn=1 afi=1 gives 0x0060.
    items.push_back({EncGroup(pi, sys, static_cast<uint16_t>(st.ltn << 6 | st.afi << 5), kEncAid)});
    // The 1 in the top two bits makes it variant 1; sid reaches only bit 11.
    items.push_back({EncGroup(pi, sys, static_cast<uint16_t>(1 << 14 | st.sid << 6), kEncAid)});
    if (st.provider) {
        const std::string& p = *st.provider;
        items.push_back({EncGroup(pi, EncTuning(4), EncTwoChars(p, 0), EncTwoChars(p, 2))});
        items.push_back({EncGroup(pi, EncTuning(5), EncTwoChars(p, 4), EncTwoChars(p, 6))});
    }
    for (const EncOther& o : s.others) {
        if (o.frequency != 0) {
            // One frequency and a filler: 950 is code 75, so the block is 0x4BCD.
            const uint16_t codes = static_cast<uint16_t>((o.frequency - 875) << 8 | kEncAfFiller);
            items.push_back({EncGroup(pi, EncTuning(6), codes, o.pi)});
        }
    }
    // Two PI codes go in one group. With an odd number of networks the last group has 0 as its
    // second code.
    for (size_t k = 0; k < s.others.size(); k += 2) {
        const uint16_t second = k + 1 < s.others.size() ? s.others[k + 1].pi : 0;
        items.push_back({EncGroup(pi, EncTuning(8), s.others[k].pi, second)});
    }
    for (const EncOther& o : s.others) {
        if (o.service) {
            // ltn in the top six bits and sid in the low six, those between left zero: ltn=2 sid=5
            // gives 0x0805.
            items.push_back({EncGroup(pi, EncTuning(9), static_cast<uint16_t>(o.ltn << 10 | o.sid), o.pi)});
        }
    }
    int continuity = 0;
    for (const EncMessage& m : s.messages) {
        // Runs 1 to 6 and round again, moving on only for multi-group messages. Repeats share one
        // index, and since the items are built once, each cycle sends the same ones.
        if (m.multi) continuity = continuity % 6 + 1;
        const std::vector<RdsGroup> groups = EncMessageGroups(pi, m, static_cast<uint8_t>(m.multi ? continuity : 0));
        for (int r = 0; r < m.repeat; ++r) items.push_back(groups);
    }

    // Method A: the count first, then the frequencies in pairs.
    std::vector<uint16_t> afPairs;
    // af=950,1000 gives 226, 75, 125 and the filler 205, hence the pairs 0xE24B and 0x7DCD.
    // Without af it is 224 and 205, so afPairs is never empty and the modulo in basic is valid.
    std::vector<uint8_t> codes{static_cast<uint8_t>(kEncAfNone + st.afs.size())};
    for (uint16_t f : st.afs) codes.push_back(static_cast<uint8_t>(f - 875));
    if (codes.size() % 2 != 0) codes.push_back(kEncAfFiller);
    for (size_t k = 0; k < codes.size(); k += 2) afPairs.push_back(static_cast<uint16_t>(codes[k] << 8 | codes[k + 1]));

    std::vector<GroupLine> lines;
    EncWriter writer(startUnix, faults, &lines);
    if (st.frequency != 0) writer.Tune(st.frequency);
    uint64_t basicCount = 0;
    // Starts at the gap so that the stream opens with a 0A group.
    int sinceBasic = st.gap;
    auto basic = [&] {
        const uint16_t segment = static_cast<uint16_t>(basicCount % 4);
        const uint16_t b = static_cast<uint16_t>(kEncTp | kEncMusic | segment);
        // The name segment and the frequency pair advance together but wrap separately, the name
        // after four 0A groups and the pairs after their own number.
        writer.Emit(EncGroup(pi, b, afPairs[basicCount % afPairs.size()], EncTwoChars(st.ps, segment * 2u)));
        ++basicCount;
        sinceBasic = 0;
    };
    for (int c = 0; c < cycles; ++c) {
        for (const auto& item : items) {
            // Checked only between items, so a 0A group never splits a multi-group message, and a
            // long one may stretch the gap. gap=0 puts a 0A before every item; the count runs on
            // from cycle to cycle.
            if (sinceBasic >= st.gap) basic();
            for (const RdsGroup& g : item) writer.Emit(g);
            // Counts groups handed to the writer, including those it leaves out; version B copies
            // are not counted.
            sinceBasic += static_cast<int>(item.size());
        }
    }
    *out = std::move(lines);
    return true;
}

}  // namespace nav::tunersim
