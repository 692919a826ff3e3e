/*
 * Turns guidance values into lists of voice prompt keys. The lookup functions map a phrase number,
 * manoeuvre code, number or letter to one key, or to null where there is none; the Prompt
 * functions string such keys together through KeyList and return how many they wrote. A result of
 * 0 means no prompt, with the output untouched. The functions ending in For choose the wording by
 * language and hand over to the others. The tables are constant and the keys are string literals,
 * so no key has to be freed and calls share no changing state.
 */
#include "nav/guidance/voice_keys.h"

#include <array>
#include <initializer_list>

#include "nav/guidance/guide_types.h"

namespace nav {
namespace {

// Indexed by phrase number: 0 to 9 are miles and yards, 10 to 19 metric, 20 to 33 fractions of a
// mile and feet, 34 is now. Inserting a key shifts every later phrase, and kDistanceKeys2 must
// keep the same order.
constexpr std::array<const char*, kPhraseCount> kDistanceKeys = {
    "after_2mile",    "after_1mile",    "after_900yard",  "after_800yard",  "after_700yard",
    "after_600yard",  "after_500yard",  "after_400yard",  "after_300yard",  "after_200yard",
    "after_2km",      "after_1km",      "after_900meter", "after_800meter", "after_700meter",
    "after_600meter", "after_500meter", "after_400meter", "after_300meter", "after_200meter",
    "after_p9mile",   "after_p8mile",   "after_p7mile",   "after_p6mile",   "after_halfmile",
    "after_p4mile",   "after_p3mile",   "after_quartermile", "after_p2mile", "after_900feet",
    "after_800feet",  "after_700feet",  "after_600feet",  "after_500feet",  "now"};

constexpr std::array<const char*, kPhraseCount> kDistanceKeys2 = {
    "after_2mile_2",    "after_1mile_2",    "after_900yard_2",  "after_800yard_2",
    "after_700yard_2",  "after_600yard_2",  "after_500yard_2",  "after_400yard_2",
    "after_300yard_2",  "after_200yard_2",  "after_2km_2",      "after_1km_2",
    "after_900meter_2", "after_800meter_2", "after_700meter_2", "after_600meter_2",
    "after_500meter_2", "after_400meter_2", "after_300meter_2", "after_200meter_2",
    "after_p9mile_2",   "after_p8mile_2",   "after_p7mile_2",   "after_p6mile_2",
    "after_halfmile_2", "after_p4mile_2",   "after_p3mile_2",   "after_quartermile_2",
    "after_p2mile_2",   "after_900feet_2",  "after_800feet_2",  "after_700feet_2",
    "after_600feet_2",  "after_500feet_2",  "now"};

// Codes 0..31; null where a code has no key of its own.
constexpr std::array<const char*, 32> kCodeKeys = {
    nullptr,       "sharp_left",   "turn_left",     "slight_left",  "go_straight",   "slight_right",
    "turn_right",  "sharp_right",  "uturn",         "uturn_dead",   "keep_left",     "keep_center",
    "keep_right",  "exit_left",    "exit_right",    "follow_left",  "follow_right",  "prepare_left",
    "prepare_right", "ramp_left",  "ramp_right",    nullptr,        nullptr,         nullptr,
    "boat_ferry",  "rail_ferry",   nullptr,         nullptr,        nullptr,         nullptr,
    "destination", "join_motorway"};

constexpr std::array<const char*, 12> kRoundaboutKeys = {
    "roundabout_1", "roundabout_2", "roundabout_3",  "roundabout_4",  "roundabout_5",  "roundabout_6",
    "roundabout_7", "roundabout_8", "roundabout_9", "roundabout_10", "roundabout_11", "roundabout_12"};

constexpr std::array<const char*, 19> kUnitKeys = {
    "num_1",  "num_2",  "num_3",  "num_4",  "num_5",  "num_6",  "num_7",  "num_8",  "num_9", "num_10",
    "num_11", "num_12", "num_13", "num_14", "num_15", "num_16", "num_17", "num_18", "num_19"};
constexpr std::array<const char*, 9> kTensKeys = {"num_10", "num_20", "num_30", "num_40", "num_50",
                                                  "num_60", "num_70", "num_80", "num_90"};
constexpr std::array<const char*, 9> kHundredsKeys = {"num_100", "num_200", "num_300",
                                                      "num_400", "num_500", "num_600",
                                                      "num_700", "num_800", "num_900"};
constexpr std::array<const char*, 9> kThousandsKeys = {"num_1000", "num_2000", "num_3000",
                                                       "num_4000", "num_5000", "num_6000",
                                                       "num_7000", "num_8000", "num_9000"};
constexpr std::array<const char*, 26> kLetterKeys = {
    "alph_a", "alph_b", "alph_c", "alph_d", "alph_e", "alph_f", "alph_g", "alph_h", "alph_i",
    "alph_j", "alph_k", "alph_l", "alph_m", "alph_n", "alph_o", "alph_p", "alph_q", "alph_r",
    "alph_s", "alph_t", "alph_u", "alph_v", "alph_w", "alph_x", "alph_y", "alph_z"};

// Collects keys and writes them out only when all of them fit.
class KeyList {
public:
    void Add(const char* key) {
        // Null keys are skipped, which lets builders add an optional part without a test. Keys
        // past the capacity are dropped silently; the road number prompts can reach 8 keys, so
        // kMaxBuilderKeys must not be smaller.
        if (key != nullptr && count_ < keys_.size()) keys_[count_++] = key;
    }
    int WriteTo(PromptKeys out) const {
        // All or nothing: a cut-off prompt could say something else, so too small an output gets 0
        // keys rather than the first few.
        if (count_ == 0 || count_ > out.size()) return 0;
        for (size_t i = 0; i < count_; ++i) out[i] = keys_[i];
        return static_cast<int>(count_);
    }

private:
    std::array<const char*, kMaxBuilderKeys> keys_{};
    size_t count_ = 0;
};

int Write(PromptKeys out, std::initializer_list<const char*> keys) {
    KeyList list;
    for (const char* k : keys) list.Add(k);
    return list.WriteTo(out);
}

// Numbers below 100 as one key below 20, else tens and units.
void AddBelowHundred(KeyList& list, int n) {
    // Zero adds nothing. Callers keep n at 99 or below: 47 gives num_40 and num_7, while 100 would
    // index past kTensKeys.
    if (n <= 0) return;
    if (n < 20) {
        list.Add(kUnitKeys[static_cast<size_t>(n - 1)]);
        return;
    }
    list.Add(kTensKeys[static_cast<size_t>(n / 10 - 1)]);
    if (n % 10 != 0) list.Add(kUnitKeys[static_cast<size_t>(n % 10 - 1)]);
}

}  // namespace

const char* DistanceKey(int phrase, bool secondSet) {
    if (phrase < 0 || phrase >= kPhraseCount) return nullptr;
    return (secondSet ? kDistanceKeys2 : kDistanceKeys)[static_cast<size_t>(phrase)];
}

const char* ManoeuvreKey(uint8_t code, const uint8_t* junction) {
    // Codes 21 and 23 need junction detail: byte 1 holds the exit for 21, byte 0 the side for 23.
    // A null junction reads as 0, so 21 then has no key while 23 gives roundabout_exit.
    if (code == 21) {
        const uint8_t exit = junction != nullptr ? junction[1] : 0;
        if (exit >= 1 && exit <= 12) return kRoundaboutKeys[exit - 1u];
        if (exit == 50) return "roundabout_left";
        if (exit == 51) return "roundabout_right";
        return nullptr;
    }
    if (code == 23) {
        const uint8_t side = junction != nullptr ? junction[0] : 0;
        if (side == 50) return "turn_left";
        if (side == 51) return "turn_right";
        return "roundabout_exit";
    }
    if (code >= kCodeKeys.size()) return nullptr;
    return kCodeKeys[code];
}

const char* DirectionKey(char letter) {
    switch (letter) {
        case 'E': return "dironsign_e";
        case 'N': return "dironsign_n";
        case 'S': return "dironsign_s";
        case 'W':
        // O shares the key of W; lower-case letters have none.
        case 'O': return "dironsign_w";
        default: return nullptr;
    }
}

// Finds only numbers with a key of their own: 15 gives num_15 and 300 gives num_300, but 25 and
// 110 give null and have to be built from parts.
const char* NumberKey(int value) {
    if (value >= 1 && value <= 19) return kUnitKeys[static_cast<size_t>(value - 1)];
    if (value >= 20 && value <= 90 && value % 10 == 0) return kTensKeys[static_cast<size_t>(value / 10 - 1)];
    if (value >= 100 && value <= 900 && value % 100 == 0) {
        return kHundredsKeys[static_cast<size_t>(value / 100 - 1)];
    }
    if (value >= 1000 && value <= 9000 && value % 1000 == 0) {
        return kThousandsKeys[static_cast<size_t>(value / 1000 - 1)];
    }
    return nullptr;
}

const char* LetterKey(char letter) {
    if (letter >= 'A' && letter <= 'Z') return kLetterKeys[static_cast<size_t>(letter - 'A')];
    if (letter >= 'a' && letter <= 'z') return kLetterKeys[static_cast<size_t>(letter - 'a')];
    return nullptr;
}

int PromptGuidePrefix(PromptKeys out) { return Write(out, {"guide_prefix"}); }

int PromptDistance(int phrase, PromptKeys out) {
    const char* key = DistanceKey(phrase, false);
    return key != nullptr ? Write(out, {key}) : 0;
}

int PromptDistanceAlt(int phrase, uint8_t code, PromptKeys out) {
    // Roundabout entry and the two U-turn codes take the second key set: phrase 10 is after_2km_2
    // with code 8, but after_2km with code 2.
    const char* key = DistanceKey(phrase, code == 21 || code == 8 || code == 9);
    return key != nullptr ? Write(out, {key}) : 0;
}

int PromptManoeuvre(const ManoeuvreRecord& record, PromptKeys out) {
    const char* key = ManoeuvreKey(record.code(), record.junction.data());
    return key != nullptr ? Write(out, {key}) : 0;
}

int PromptNextManoeuvre(const ManoeuvreRecord& record, PromptKeys out) {
    const char* key = ManoeuvreKey(record.code(), record.junction.data());
    // The null test is needed because KeyList would drop the missing key and leave next_prefix
    // standing alone.
    return key != nullptr ? Write(out, {"next_prefix", key}) : 0;
}

int PromptForkFollowUp(uint8_t continuation, PromptKeys out) {
    if (continuation == 1) return Write(out, {"and", "go_straight"});
    if (continuation == 2) return Write(out, {"and", "motorway_exit"});
    return 0;
}

// Differs from PromptForkFollowUp() only for continuation 1, where the leading "and" is left out.
int PromptForkFollowUpAlt(uint8_t continuation, PromptKeys out) {
    if (continuation == 1) return Write(out, {"go_straight"});
    if (continuation == 2) return Write(out, {"and", "motorway_exit"});
    return 0;
}

int PromptJoinMotorway(PromptKeys out) { return Write(out, {"next_prefix", "join_motorway"}); }
int PromptJoinMotorwayThen(PromptKeys out) { return Write(out, {"and_then", "join_motorway"}); }
int PromptJoinMotorwayAnd(PromptKeys out) { return Write(out, {"and", "join_motorway"}); }

int PromptArrival(bool sideSwitch, int side, PromptKeys out) {
    const char* key = "destination";
    // The side counts only with sideSwitch set; a side other than 1 or 2 keeps the plain
    // destination.
    if (sideSwitch && side == 1) key = "right_destination";
    if (sideSwitch && side == 2) key = "left_destination";
    return Write(out, {"guide_prefix", key});
}

int PromptRoadNumberDigits(uint32_t number, char letter, char direction, PromptKeys out) {
    if (number < 1 || number > 9999) return 0;
    const int n = static_cast<int>(number);
    KeyList list;
    // One key goes out for each non-zero digit, so teens are split: 1215 gives num_1000, num_200,
    // num_10, num_5.
    if (n / 1000 != 0) list.Add(kThousandsKeys[static_cast<size_t>(n / 1000 - 1)]);
    if (n / 100 % 10 != 0) list.Add(kHundredsKeys[static_cast<size_t>(n / 100 % 10 - 1)]);
    if (n / 10 % 10 != 0) list.Add(kTensKeys[static_cast<size_t>(n / 10 % 10 - 1)]);
    if (n % 10 != 0) list.Add(kUnitKeys[static_cast<size_t>(n % 10 - 1)]);
    if (letter >= 'A' && letter <= 'Z') list.Add(LetterKey(letter));
    list.Add("num");
    // An unknown direction letter adds no key, but the closing direction key still follows. 305
    // with A and N gives num_300, num_5, alph_a, num, dironsign_n, direction.
    list.Add(DirectionKey(direction));
    list.Add("direction");
    return list.WriteTo(out);
}

int PromptRoadNumberJoin(uint32_t number, char letter, char direction, PromptKeys out) {
    if (number < 1 || number > 9999) return 0;
    // The number is read in pairs: 1215 splits into 12 and 15, giving num_12 and num_15 after
    // next_prefix and join.
    const int hi = static_cast<int>(number / 100);
    const int lo = static_cast<int>(number % 100);
    KeyList list;
    list.Add("next_prefix");
    list.Add("join");
    if (hi != 0) {
        // A multiple of 100 takes one hundreds key up to 900. From 1000 up there is no prompt at
        // all, for 1500 (hi 15) as well as for 2000.
        if (lo == 0) {
            // Whole thousands have no spoken form in this grammar.
            if (hi >= 10) return 0;
            list.Add(kHundredsKeys[static_cast<size_t>(hi - 1)]);
        } else {
            AddBelowHundred(list, hi);
        }
    }
    if (lo != 0) {
        // The zero in the middle is spoken as a letter: 405 gives num_4, alph_o, num_5. Without hi
        // there is no gap to fill, so 7 is just num_7.
        if (lo < 10 && hi != 0) list.Add("alph_o");
        AddBelowHundred(list, lo);
    }
    if (letter >= 'A' && letter <= 'Z') list.Add(LetterKey(letter));
    list.Add(DirectionKey(direction));
    return list.WriteTo(out);
}

int PromptDistanceFor(int language, int phrase, uint8_t code, PromptKeys out) {
    // Only this language looks at the code; the others use the first key set throughout.
    if (language == kVoiceLanguageDigits) return PromptDistanceAlt(phrase, code, out);
    return PromptDistance(phrase, out);
}

int PromptForkFollowUpFor(int language, uint8_t continuation, PromptKeys out) {
    if (language == kVoiceLanguageFollowUpAlt) return PromptForkFollowUpAlt(continuation, out);
    return PromptForkFollowUp(continuation, out);
}

int PromptJoinMotorwayFor(int language, PromptKeys out) {
    // kVoiceLanguageJoinThen shares this wording but keeps the usual fork follow-up, as
    // PromptForkFollowUpFor() tests only for kVoiceLanguageFollowUpAlt.
    if (language == kVoiceLanguageFollowUpAlt || language == kVoiceLanguageJoinThen) {
        return PromptJoinMotorwayThen(out);
    }
    if (language == kVoiceLanguageJoinAnd) return PromptJoinMotorwayAnd(out);
    return PromptJoinMotorway(out);
}

int PromptRoadNumberFor(int language, uint32_t number, char letter, char direction, PromptKeys out) {
    // The choice also decides whether there is a prompt: for 1500 the digits builder starts with
    // num_1000 and num_500, while the join builder returns 0.
    if (language == kVoiceLanguageDigits) return PromptRoadNumberDigits(number, letter, direction, out);
    return PromptRoadNumberJoin(number, letter, direction, out);
}

}  // namespace nav
