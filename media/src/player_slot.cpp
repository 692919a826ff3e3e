/*
 * Guards the global player pointer with a reader-writer lock. Calls share it, and a swap waits for
 * them to finish, so a callback must not install a player itself.
 */
#include "nav/media/player_slot.h"

#include <shared_mutex>

#include "nav/media/media_player.h"

namespace nav {

namespace {
std::shared_mutex& PlayerSlotMutex() {
    static std::shared_mutex m;
    return m;
}
}  // namespace

void InstallMediaPlayer(MediaPlayer* player) {
    std::unique_lock lock(PlayerSlotMutex());
    pgMediaPlayer = player;
}

bool WithMediaPlayer(const std::function<void(MediaPlayer&)>& f) {
    std::shared_lock lock(PlayerSlotMutex());
    if (pgMediaPlayer == nullptr) return false;
    f(*pgMediaPlayer);
    return true;
}

}  // namespace nav
