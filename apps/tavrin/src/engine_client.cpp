/*
 * Passes route and prompt calls on to the engine and the voice player, and gives a fixed failure
 * answer when the one it needs is null.
 */
#include "engine_client.h"

#include "nav/routing/navi_engine.h"
#include "nav/sound/voice_player.h"

namespace nav::app {

bool EngineClient::InstallRoute(Route* route) {
    if (route == nullptr) return false;
    // Only a result of 1 counts as success. Otherwise the route is freed here, so the caller must
    // not touch it after false.
    if (engine_ == nullptr || engine_->SetRoute(route, true, 0, kSideUnknown, 0, true, true) != 1) {
        FreeRoute(route);
        return false;
    }
    return true;
}

bool EngineClient::HasRoute() { return engine_ != nullptr && engine_->HasRoute(); }

void EngineClient::ClearRoute() {
    if (engine_ != nullptr) engine_->ClearRoute();
}

int64_t EngineClient::RemainingSeconds() {
    if (!HasRoute()) return -1;
    RouteStatus status;
    engine_->GetRouteStatus(&status);
    return status.remainingTime;
}

int VoicePrompts::PlayPrompts(int type, int count, const char* const* keys) {
    return player_ != nullptr ? player_->PlayPrompts(type, count, keys) : -1;
}

}  // namespace nav::app
