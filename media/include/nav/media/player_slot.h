// The program's one music player as other threads reach it: the main
// window's thread (the graph's notify message) and the sound output's
// playback thread (ducking) call it through WithMediaPlayer, so that the
// application thread can take the player away and delete it at shut-down
// without pulling it from under them.
#pragma once

#include <functional>

namespace nav {

class MediaPlayer;

// Sets pgMediaPlayer. Null takes it away, after waiting for every call
// through WithMediaPlayer that is under way; the caller deletes it then.
void InstallMediaPlayer(MediaPlayer* player);
// Runs f on the player while it cannot be taken away; false when there is
// none.
bool WithMediaPlayer(const std::function<void(MediaPlayer&)>& f);

}  // namespace nav
