// What follows the choice of a guidance voice, at start-up and on the
// voice page alike: the text language becomes the voice's, the place names
// follow it, and the distance unit is fitted to what the voice can say.
#pragma once

#include "nav/shell/lifecycle_rules.h"

namespace nav {

class Settings;

// `voice` null: no voice archive, the stored text language stays. Stores
// the language byte (and the unit when it changes) without saving; tells
// the phone link and the shell of the new language.
void SwitchLanguageToVoice(const VoiceCodes* voice, Settings& settings);

}  // namespace nav
