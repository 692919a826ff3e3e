// The vocabulary of spoken guidance: the keys under which the voice
// archive stores its prompts, and the builders that put an announcement's
// key list together. Every builder writes constant key strings into the
// caller's span and answers how many it wrote; 0 when it has nothing to
// say or when the span cannot hold its keys (nothing is written then).
#pragma once

#include <cstdint>
#include <span>

namespace nav {

struct ManoeuvreRecord;

using PromptKeys = std::span<const char*>;

// The most keys one builder writes (the join form of a road number).
inline constexpr int kMaxBuilderKeys = 10;
// Distance phrases 0..34; 34 is "now".
inline constexpr int kPhraseCount = 35;
inline constexpr int kPhraseNow = 34;

// Voice languages whose grammar differs.
inline constexpr int kVoiceLanguageFollowUpAlt = 3;
inline constexpr int kVoiceLanguageJoinAnd = 5;
inline constexpr int kVoiceLanguageDigits = 14;
inline constexpr int kVoiceLanguageJoinThen = 20;

// The key of a distance phrase in the first or second set; null outside
// 0..34.
const char* DistanceKey(int phrase, bool secondSet);
// The manoeuvre key of an instruction code with its junction data; null
// when the code has none.
const char* ManoeuvreKey(uint8_t code, const uint8_t* junction);
// The direction key of a direction letter ('O' counts as 'W'); null for
// other values.
const char* DirectionKey(char letter);
// "num_1" .. "num_19", "num_20" .. "num_90" (tens), "num_100" ..
// "num_900", "num_1000" .. "num_9000"; null for other values.
const char* NumberKey(int value);
// "alph_a" .. "alph_z" for 'A'..'Z' (either case); null otherwise.
const char* LetterKey(char letter);

int PromptGuidePrefix(PromptKeys out);
int PromptDistance(int phrase, PromptKeys out);
int PromptDistanceAlt(int phrase, uint8_t code, PromptKeys out);
int PromptManoeuvre(const ManoeuvreRecord& record, PromptKeys out);
int PromptNextManoeuvre(const ManoeuvreRecord& record, PromptKeys out);
int PromptForkFollowUp(uint8_t continuation, PromptKeys out);
int PromptForkFollowUpAlt(uint8_t continuation, PromptKeys out);
int PromptJoinMotorway(PromptKeys out);
int PromptJoinMotorwayThen(PromptKeys out);
int PromptJoinMotorwayAnd(PromptKeys out);
// sideSwitch: name the side (1 right, 2 left) of the destination.
int PromptArrival(bool sideSwitch, int side, PromptKeys out);
// Road numbers 1..9999; letter 'A'..'Z' or anything else for none;
// direction one of "ENOSW" or anything else for none.
int PromptRoadNumberDigits(uint32_t number, char letter, char direction, PromptKeys out);
int PromptRoadNumberJoin(uint32_t number, char letter, char direction, PromptKeys out);

// The builder each voice language uses where the grammar differs.
int PromptDistanceFor(int language, int phrase, uint8_t code, PromptKeys out);
int PromptForkFollowUpFor(int language, uint8_t continuation, PromptKeys out);
int PromptJoinMotorwayFor(int language, PromptKeys out);
int PromptRoadNumberFor(int language, uint32_t number, char letter, char direction, PromptKeys out);

}  // namespace nav
