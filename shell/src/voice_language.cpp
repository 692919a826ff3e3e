/*
 * Brings the interface language, the place-name language and the distance unit into line with a
 * voice, stores the language and unit in the settings, and passes the language on to the phone
 * link and the shell.
 */
#include "nav/shell/voice_language.h"

#include <string>
#include <vector>

#include "nav/core/sys_helpers.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/userdata/settings.h"

namespace nav {

// Without a voice the stored language is applied again and the unit is not fitted.
void SwitchLanguageToVoice(const VoiceCodes* voice, Settings& settings) {
    std::vector<LanguageCodes> languages;
    if (pgTextTable != nullptr) {
        for (int i = 0; i < pgTextTable->LanguageCount(); ++i) {
            languages.push_back({std::string(pgTextTable->LanguageCode(i)), std::string(pgTextTable->RegionCode(i))});
        }
    }
    const int ui = voice == nullptr ? settings.Main(Settings::kLanguage) : ChooseUiLanguage(*voice, languages);
    settings.SetLanguage(static_cast<uint8_t>(ui));
    SetUiLanguage(ui);
    gMapLanguage = static_cast<uint8_t>(UiToPlaceNameLanguage(ui));

    // The distance unit: the region's when the user never chose one,
    // fitted to what the voice can say.
    const bool unitChosen = settings.Main(Settings::kUnitChosen) != 0;
    uint8_t unit = unitChosen ? settings.Main(Settings::kDistanceUnit) : RegionDistanceUnit(MapRegion());
    if (voice != nullptr) unit = FitDistanceUnit(unit, voice->units);
    DebugPrintf("distance unit %u (%s)", unit, unitChosen ? "kept" : "the map region's");
    // An unchosen unit is written even when it equals the stored value.
    if (unit != settings.Main(Settings::kDistanceUnit) || !unitChosen) settings.SetDistanceUnit(unit);
    // Both callbacks are optional, so an empty one is skipped.
    if (gAppRecord.callbacks.setPhoneLinkLanguage) gAppRecord.callbacks.setPhoneLinkLanguage(ui);
    if (gAppRecord.callbacks.setShellLanguage) gAppRecord.callbacks.setShellLanguage(ui);
}

}  // namespace nav
