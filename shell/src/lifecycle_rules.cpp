/*
 * Holds the start-up and display decisions as functions of their arguments: start position,
 * display mode, voice and language choice, distance unit, map features and splash text layout.
 * None of them reads shared state, so the same input gives the same result; ApplyMapFeatureFlags
 * and CopyTmcServiceIds also write into buffers their caller passes. StartDisplayMode is the
 * common base of the backlight and day-flag rules, which must agree on how the mode byte is read.
 */
#include "nav/shell/lifecycle_rules.h"

#include <cctype>

#include "nav/shell/platform_profile.h"

namespace nav {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A value outside the range is replaced by the middle, not by the nearer edge: 200 in a range of 0
// to 100 gives 50.
double DefaultPositionAxis(double value, double min, double max) {
    if (value < min || value > max) return (min + max) / 2;
    return value;
}

int StartDisplayMode(uint8_t modeByte, bool modeValid) {
    // A valid byte carries the mode in its low seven bits, so 0x82 is mode 2 with the top bit set.
    // An invalid one is turned round: 0 gives 1, while 2 wraps to 255 and falls into the callers'
    // default case.
    return modeValid ? (modeByte & 0x7F) : static_cast<uint8_t>(1 - modeByte);
}

int StartBacklightLevel(uint8_t modeByte, bool modeValid, uint8_t dayLevel, uint8_t nightLevel) {
    switch (StartDisplayMode(modeByte, modeValid)) {
        // In mode 2 the top bit chooses night; StartDayFlag applies the same test, so change both
        // together.
        case 2: return modeValid && (modeByte & 0x80) != 0 ? nightLevel : dayLevel;
        case 3: return dayLevel;
        default: return nightLevel;
    }
}

int StartDayFlag(uint8_t modeByte, bool modeValid) {
    switch (StartDisplayMode(modeByte, modeValid)) {
        case 2: return modeValid && (modeByte & 0x80) != 0 ? 0 : 1;
        case 3: return 1;
        case 4: return 0;
        default: return -1;
    }
}

int ChooseVoice(bool userChose, int userVoice, const std::vector<VoiceCodes>& voices,
                std::string_view mapRegion) {
    // The user's choice counts only while it still indexes an existing voice. Otherwise the first
    // voice of the map's region is taken, and then 0, which is also the result for an empty list.
    if (userChose && userVoice >= 0 && userVoice < static_cast<int>(voices.size())) return userVoice;
    for (size_t v = 0; v < voices.size(); ++v) {
        if (EqualNoCase(voices[v].region, mapRegion)) return static_cast<int>(v);
    }
    return 0;
}

int ChooseUiLanguage(const VoiceCodes& voice, const std::vector<LanguageCodes>& languages) {
    for (size_t i = 0; i < languages.size(); ++i) {
        if (EqualNoCase(languages[i].language, voice.language) &&
            EqualNoCase(languages[i].region, voice.region)) {
            return static_cast<int>(i);
        }
    }
    // Runs only after no entry matched both language and region, so an exact match wins even when
    // it stands later in the list.
    for (size_t i = 0; i < languages.size(); ++i) {
        if (EqualNoCase(languages[i].language, voice.language)) return static_cast<int>(i);
    }
    return 0;
}

int UiToPlaceNameLanguage(int uiLanguage) {
    static constexpr int kTable[13] = {0, 7, 9, 5, 16, 6, 4, 15, 11, 12, 13, 18, 5};
    return uiLanguage >= 0 && uiLanguage < 13 ? kTable[uiLanguage] : 0;
}

uint8_t RegionDistanceUnit(std::string_view mapRegion) {
    if (EqualNoCase(mapRegion, "gb") || EqualNoCase(mapRegion, "eu")) return 1;
    if (EqualNoCase(mapRegion, "na")) return 2;
    return 0;
}

uint8_t FitDistanceUnit(uint8_t unit, uint8_t voiceUnits) {
    const bool metric = voiceUnits & 1, feet = voiceUnits & 2, yards = voiceUnits & 4;
    switch (unit) {
        // Each unit has its own order of substitutes. With voiceUnits 6, which lacks metric, unit
        // 0 becomes 1 because yards come before feet.
        case 0: return metric ? 0 : (yards ? 1 : 2);
        case 1: return yards ? 1 : (feet ? 2 : 0);
        case 2: return feet ? 2 : (yards ? 1 : 0);
        default: return unit;
    }
}

MapEditionFlags ApplyMapFeatureFlags(uint32_t f, FeatureBytes& b) {
    auto bit = [f](int n) { return (f >> n) & 1u; };
    // Bits 31 and 30 switch a feature off when set, whereas 28, 27 and 26 switch one off when
    // clear. No byte is ever turned on here.
    if (bit(31)) b.editionQumar = 0;
    if (bit(30)) b.guideA = 0;
    if (!bit(28)) b.guideB = 0;
    if (!bit(27)) b.editionZevrik = 0;
    if (!bit(26)) b.editionCaravan = 0;
    MapEditionFlags m;
    // Must follow the clearing above, since it asks whether anything is left.
    m.extended = b.editionQumar || b.guideA || b.guideB || b.editionZevrik || b.editionCaravan || b.tmc;
    m.g1 = !bit(31);
    m.g2 = !bit(30);
    m.g3 = bit(28);
    m.g4 = bit(27);
    m.g5 = bit(26);
    return m;
}

SplashTextLayout LayoutSplashText(int screenHeight, int lineCount) {
    SplashTextLayout l;
    if (lineCount <= 0) return l;
    const int room = screenHeight - 148;
    // With height 480 the room is 332: ten lines keep size 16 and start at (480 - 160 - 148) / 2 +
    // 140 = 226, while thirty lines shrink to 332 / 30 = 11 and start at 141.
    l.fontSize = 16 * lineCount < room ? 16 : room / lineCount;
    l.firstTop = (screenHeight - lineCount * l.fontSize - 148) / 2 + 140;
    return l;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        // The result has at least one entry: empty text gives one empty line, and a trailing
        // newline adds an empty last line.
        lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

size_t CopyTmcServiceIds(const uint8_t* tables, size_t tableBytes, int count, uint8_t* destination,
                         size_t destinationSize) {
    if (count <= 0) return 0;
    const size_t n = static_cast<size_t>(count);
    // Dividing the table size avoids an overflow that multiplying the count could cause. Nothing
    // is copied unless all entries fit.
    if (tables == nullptr || tableBytes / 16 < n || destination == nullptr || destinationSize < 2 * n) {
        return 0;
    }
    for (size_t i = 0; i < n; ++i) {
        // Each 16-byte entry starts with a little-endian id, split into two bytes: 0x0485 gives
        // (0x0485 >> 6) & 0x0F = 2 and 0x0485 & 0x3F = 5.
        const uint16_t id = static_cast<uint16_t>(tables[16 * i] | (tables[16 * i + 1] << 8));
        destination[2 * i] = static_cast<uint8_t>((id >> 6) & 0x0F);
        destination[2 * i + 1] = static_cast<uint8_t>(id & 0x3F);
    }
    return n;
}

int GetUiRowHeight(int screenHeight) { return screenHeight == 480 ? 51 : 30; }

bool UseLargeArenas(int32_t platformCode) {
    // The devices that cannot spare the memory; every other runs a system
    // that can.
    return platformCode != 2 && platformCode != 3 && platformCode != 4;
}

}  // namespace nav
