// The rules the application thread applies while it starts: the map's
// default position, the voice, text language and distance unit it picks,
// the edition bytes the map may switch off, the splash text's layout, the
// TMC service pairs and a few sizes. Kept apart from the thread so each
// rule can be checked on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nav {

struct FeatureBytes;

// One axis of the map's default position: kept inside the bounds, else
// the middle of them.
double DefaultPositionAxis(double value, double min, double max);

// What the choices need of a voice of the voice archive.
struct VoiceCodes {
    std::string language;  // "en"
    std::string region;    // "gb"
    uint8_t units = 0;     // bit 0 metric, bit 1 miles and feet, bit 2 miles and yards
};

// The voice to use: the user's when chosen and present, else the first of
// the map's region (case ignored), else 0.
int ChooseVoice(bool userChose, int userVoice, const std::vector<VoiceCodes>& voices,
                std::string_view mapRegion);

// A text language of string.arc as its two codes.
struct LanguageCodes {
    std::string language;
    std::string region;
};
// The text language for a voice: both codes equal (case ignored), else the
// first with the voice's language, else 0.
int ChooseUiLanguage(const VoiceCodes& voice, const std::vector<LanguageCodes>& languages);

// The place-name language of a text language 0..12 (0 beyond the table).
int UiToPlaceNameLanguage(int uiLanguage);

// Distance units: 0 metric, 1 miles and yards, 2 miles and feet.
// The unit a map region suggests when the user never chose one.
uint8_t RegionDistanceUnit(std::string_view mapRegion);
// The unit fitted to what the voice can say.
uint8_t FitDistanceUnit(uint8_t unit, uint8_t voiceUnits);

// The display mode at start (2 automatic, 3 day, 4 night) from the
// settings' mode byte: the byte without its night bit when the byte holds
// a mode, else taken from the older on/off value (1 minus the byte, as a
// byte).
int StartDisplayMode(uint8_t modeByte, bool modeValid);
// The backlight level at start: the night level in night mode and in
// automatic mode while the byte says it is night, the day level in day
// mode and in automatic mode by day; any other mode the night level.
int StartBacklightLevel(uint8_t modeByte, bool modeValid, uint8_t dayLevel, uint8_t nightLevel);
// The shared state's day flag at start: 1 day, 0 night, -1 left as it is.
int StartDayFlag(uint8_t modeByte, bool modeValid);

// The edition bytes 435..439 as the map header's feature flags leave
// them, and the arguments of the layer numbering that follow.
struct MapEditionFlags {
    bool extended = false;
    bool g1 = false, g2 = false, g3 = false, g4 = false, g5 = false;
};
MapEditionFlags ApplyMapFeatureFlags(uint32_t featureFlags, FeatureBytes& features);

// Where the start-up picture's text goes on a screen of that height.
struct SplashTextLayout {
    int fontSize = 0;
    int firstTop = 0;
};
SplashTextLayout LayoutSplashText(int screenHeight, int lineCount);
// Lines of a text, separated by line feeds.
std::vector<std::string> SplitLines(std::string_view text);

// The TMC services of the map's location-table list (16-byte entries, the
// service id in the first 16-bit word) as pairs of bytes: country code
// (bits 6..9), table number (bits 0..5). Answers the pairs written, 0 when
// the destination cannot hold them all or the list is shorter than count.
size_t CopyTmcServiceIds(const uint8_t* tables, size_t tableBytes, int count, uint8_t* destination,
                         size_t destinationSize);

// Row height of the list screens.
int GetUiRowHeight(int screenHeight);
// Whether the route-search arenas are made on this platform.
bool UseLargeArenas(int32_t platformCode);

}  // namespace nav
