/*
 * Checks the rules that settle what the program uses at start and after a language change:
 * position, voice, text language, distance unit, backlight, edition bytes, splash text, TMC ids
 * and sizes. Tables of inputs with their wanted results cover the limits and fallbacks of most
 * rules, and each function is called directly, without a fixture. The language switch is the
 * exception in that its result is read from the global gMapLanguage, so that test ends by setting
 * the text language back to 0.
 */
#include "nav/shell/lifecycle_rules.h"

#include <gtest/gtest.h>

#include "nav/shell/platform_profile.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/voice_language.h"
#include "nav/text/text_table.h"
#include "nav/userdata/settings.h"

namespace nav {
namespace {

// The limits themselves count as inside. A value beyond them is replaced by the middle of the
// range and not by the nearer limit: -10 in -3 to -1 becomes -2.
TEST(LifecycleRules, DefaultPositionMovesOnlyTheAxisOutsideTheBounds) {
    struct Case {
        double value, min, max, want;
    };
    const Case cases[] = {
        {1.5, 1.0, 2.0, 1.5},  {1.0, 1.0, 2.0, 1.0}, {2.0, 1.0, 2.0, 2.0},
        {0.5, 1.0, 2.0, 1.5},  {2.5, 1.0, 2.0, 1.5}, {-10, -3.0, -1.0, -2.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(DefaultPositionAxis(c.value, c.min, c.max), c.want) << c.value;
}

TEST(LifecycleRules, VoiceChoice) {
    // Two voices match gb, one of them in capitals, so a single lookup shows both that case is
    // ignored and that the first match wins.
    const std::vector<VoiceCodes> voices = {{"fr", "fr", 1}, {"en", "GB", 4}, {"en", "gb", 1}};
    EXPECT_EQ(ChooseVoice(true, 2, voices, "fr"), 2);     // the user's
    EXPECT_EQ(ChooseVoice(true, 3, voices, "gb"), 1);     // gone: the region's first, case ignored
    EXPECT_EQ(ChooseVoice(false, 2, voices, "gb"), 1);    // never chosen
    EXPECT_EQ(ChooseVoice(false, 0, voices, "de"), 0);    // no voice of the region
    EXPECT_EQ(ChooseVoice(false, 0, {}, "gb"), 0);        // an archive without voices
    // A negative index is treated like one past the end, even though the user's choice is marked
    // as valid.
    EXPECT_EQ(ChooseVoice(true, -1, voices, "xx"), 0);
}

// A match of language and region wins over an earlier match of the language alone, so en with gb
// gives 2 and not 1. With no such pair the first entry of the language is taken, and with no entry
// at all index 0.
TEST(LifecycleRules, TextLanguageForAVoice) {
    const std::vector<LanguageCodes> langs = {{"de", "de"}, {"en", "us"}, {"EN", "GB"}, {"fr", "fr"}};
    EXPECT_EQ(ChooseUiLanguage({"en", "gb", 0}, langs), 2);
    EXPECT_EQ(ChooseUiLanguage({"en", "ie", 0}, langs), 1);
    EXPECT_EQ(ChooseUiLanguage({"nl", "nl", 0}, langs), 0);
    EXPECT_EQ(UiToPlaceNameLanguage(0), 0);
    EXPECT_EQ(UiToPlaceNameLanguage(4), 16);
    EXPECT_EQ(UiToPlaceNameLanguage(12), 5);
    // 12 is the last index with an entry of its own; beyond it the result is 0.
    EXPECT_EQ(UiToPlaceNameLanguage(13), 0);
}

// The text language chosen with the voice also chooses the language the
// map's names, signposts and search lists come in first.
TEST(LifecycleRules, TheTextLanguageBecomesTheMapsLanguage) {
    Settings settings{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    settings.SetDefaults();
    for (const auto& [ui, language] : {std::pair{2, 9}, std::pair{1, 7}, std::pair{0, 0}}) {
        SCOPED_TRACE(ui);
        settings.SetLanguage(static_cast<uint8_t>(ui));
        SwitchLanguageToVoice(nullptr, settings);
        EXPECT_EQ(gMapLanguage, language);
    }
    SetUiLanguage(0);
}

// Region codes are compared without regard to case, and a region without an entry gets unit 0.
TEST(LifecycleRules, DistanceUnitTable) {
    EXPECT_EQ(RegionDistanceUnit("GB"), 1);
    EXPECT_EQ(RegionDistanceUnit("eu"), 1);
    EXPECT_EQ(RegionDistanceUnit("Na"), 2);
    EXPECT_EQ(RegionDistanceUnit("fr"), 0);
    struct Case {
        uint8_t unit, flags, want;
    };
    // Flag 1 allows unit 0, flag 4 unit 1 and flag 2 unit 2. A unit that is allowed stays.
    // Otherwise 4 is tried before 2 and 2 before 1, so unit 0 with flags 6 becomes 1 and unit 1
    // with flags 3 becomes 2. With no flags at all, unit 0 becomes 2 and the others 0.
    const Case cases[] = {
        {0, 1, 0}, {0, 4, 1}, {0, 2, 2}, {0, 6, 1},
        {1, 4, 1}, {1, 2, 2}, {1, 1, 0}, {1, 3, 2},
        {2, 2, 2}, {2, 4, 1}, {2, 1, 0}, {2, 5, 1},
        {0, 0, 2}, {1, 0, 0}, {2, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitDistanceUnit(c.unit, c.flags), c.want) << int(c.unit) << " flags " << int(c.flags);
    }
}

// In a valid byte the low bits are the mode and bit 7 means night, which matters in mode 2 alone.
// An older byte is converted first: 1 - 0xFD is -252, which is 4 as a byte, and 1 - 0x82 gives
// 0x7F, a value without a mode of its own that gets the night level.
TEST(LifecycleRules, BacklightAndDayFlagAtStartFollowTheDisplayMode) {
    struct Case {
        uint8_t modeByte;
        bool valid;
        int mode, level, day;  // day level 80, night level 25; day -1: left as it is
    };
    const Case cases[] = {
        {0x02, true, 2, 80, 1},     // automatic by day
        {0x82, true, 2, 25, 0},     // automatic, the byte says night
        {0x03, true, 3, 80, 1},     {0x83, true, 3, 80, 1},  // day mode ignores the night bit
        {0x04, true, 4, 25, 0},     {0x84, true, 4, 25, 0},
        {0x00, true, 0, 25, -1},    // no mode: night level, flag untouched
        // The older on/off value: 1 minus the byte, as a byte; the night
        // bit means nothing there.
        {0xFF, false, 2, 80, 1},    {0xFE, false, 3, 80, 1}, {0xFD, false, 4, 25, 0},
        {0x00, false, 1, 25, -1},   {0x82, false, 0x7F, 25, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.modeByte} << " valid " << c.valid);
        EXPECT_EQ(StartDisplayMode(c.modeByte, c.valid), c.mode);
        EXPECT_EQ(StartBacklightLevel(c.modeByte, c.valid, 80, 25), c.level);
        EXPECT_EQ(StartDayFlag(c.modeByte, c.valid), c.day);
    }
}

TEST(LifecycleRules, MapFeatureFlagsClearEditionBytes) {
    FeatureBytes all;
    all.editionQumar = all.guideA = all.guideB = all.editionZevrik = all.editionCaravan = 1;
    // Each call works on a fresh copy, because the function clears bytes in its argument.
    FeatureBytes b = all;
    MapEditionFlags m = ApplyMapFeatureFlags(0, b);
    EXPECT_EQ(b.editionQumar, 1);
    EXPECT_EQ(b.guideA, 1);
    EXPECT_EQ(b.guideB + b.editionZevrik + b.editionCaravan, 0);
    EXPECT_TRUE(m.extended && m.g1 && m.g2);
    EXPECT_FALSE(m.g3 || m.g4 || m.g5);
    b = all;
    m = ApplyMapFeatureFlags(0xDC000000u, b);  // bits 31, 30, 28, 27, 26
    // The flags work in opposite senses: bits 31 and 30 take away these two bytes, while the three
    // bytes below survive only if bits 28 to 26 are set.
    EXPECT_EQ(b.editionQumar + b.guideA, 0);
    EXPECT_EQ(b.guideB + b.editionZevrik + b.editionCaravan, 3);
    EXPECT_TRUE(m.g3 && m.g4 && m.g5);
    FeatureBytes none;
    m = ApplyMapFeatureFlags(0xC0000000u, none);
    EXPECT_FALSE(m.extended);
    none.tmc = 1;
    // The tmc byte by itself is enough for extended, even with both high bits set.
    EXPECT_TRUE(ApplyMapFeatureFlags(0xC0000000u, none).extended);
}

// Font size 16 is used while the lines together stay below height - 148, else that room is divided
// among them. The block is centred on height / 2 + 66: for 272 this is 202, so three lines of 16
// begin at 202 - 24 = 178. No lines give zeros.
TEST(LifecycleRules, SplashTextGeometry) {
    struct Case {
        int height, lines, size, top;
    };
    const Case cases[] = {
        {272, 3, 16, 178},  // 48 is below 124
        {272, 1, 16, 194},
        {240, 6, 15, 141},  // 96 is not below 92: 92 / 6
        {480, 2, 16, 290},
        {272, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SplashTextLayout l = LayoutSplashText(c.height, c.lines);
        EXPECT_EQ(l.fontSize, c.size) << c.height << "/" << c.lines;
        EXPECT_EQ(l.firstTop, c.top) << c.height << "/" << c.lines;
    }
    // The newline at the end opens a third, empty line.
    EXPECT_EQ(SplitLines("a\nbb\n").size(), 3u);
    EXPECT_EQ(SplitLines("one").front(), "one");
}

// Each record takes 16 bytes and starts with its id, low byte first. The low six bits are the
// table and the four above them the country: 337 is 5 * 64 + 17, so it becomes 5 and 17.
TEST(LifecycleRules, TmcServiceIdsBecomeCountryAndTablePairs) {
    uint8_t tables[48] = {};
    const uint16_t ids[3] = {0x0000, (5 << 6) | 17, 0x03FF};
    for (int i = 0; i < 3; ++i) {
        tables[16 * i] = static_cast<uint8_t>(ids[i]);
        tables[16 * i + 1] = static_cast<uint8_t>(ids[i] >> 8);
    }
    uint8_t out[6] = {};
    ASSERT_EQ(CopyTmcServiceIds(tables, sizeof tables, 3, out, sizeof out), 3u);
    const uint8_t want[6] = {0, 0, 5, 17, 15, 63};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
    // Three pairs need six bytes. With five the function copies nothing and returns 0 instead of a
    // shortened list.
    EXPECT_EQ(CopyTmcServiceIds(tables, sizeof tables, 3, out, 5), 0u);   // too small
    EXPECT_EQ(CopyTmcServiceIds(tables, 40, 3, out, sizeof out), 0u);     // list shorter than its count
    EXPECT_EQ(CopyTmcServiceIds(tables, sizeof tables, 0, out, sizeof out), 0u);
}

// The row height is not in proportion to the screen: 240 and 272 share 30, while 480 has 51.
TEST(LifecycleRules, SizesByScreenAndPlatform) {
    EXPECT_EQ(GetUiRowHeight(480), 51);
    EXPECT_EQ(GetUiRowHeight(272), 30);
    EXPECT_EQ(GetUiRowHeight(240), 30);
    EXPECT_FALSE(UseLargeArenas(2));
    EXPECT_FALSE(UseLargeArenas(3));
    EXPECT_FALSE(UseLargeArenas(4));
    EXPECT_TRUE(UseLargeArenas(1));
    EXPECT_TRUE(UseLargeArenas(-5));
}

}  // namespace
}  // namespace nav
