// The program's globals handed to the libraries below it. The libraries
// never read the application record or the map globals themselves: the
// application fills their settings here, once the values are known.
#pragma once

#include "nav/positioning/gps_receiver.h"
#include "nav/sound/sound_imp.h"
#include "nav/sound/voice_player.h"

namespace nav::app {

// After the platform profile is loaded and the data paths are built:
// the text archive's path, the settings' default volume, the last-position
// files and the platform's switches.
void ConfigureLibrariesFromProfile();

// After the map is open and the map globals (region, bounds, default
// position) are set.
void ConfigureLibrariesForMap();

// The receiver settings of the platform profile.
GpsReceiverConfig GpsReceiverConfigFromProfile();

// The sound output's platform, the wave-out volume it applies and the
// host's voice-activity report.
SoundOutputConfig SoundOutputConfigFromProfile();
// The voice player's platform and the host's touch-beep switch.
VoicePlayerConfig VoicePlayerConfigFromProfile();

}  // namespace nav::app
