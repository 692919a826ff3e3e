// The navigation engine as its users inside the program see it: the route
// installer of the client take-up, the route host of the client channel,
// and the voice player as the engine's prompt sink.
//
// Threads: InstallRoute on the user-interface thread; HasRoute, ClearRoute
// and RemainingSeconds also on the client channel's server thread, through
// the engine's own locked operations.
#pragma once

#include <cstdint>

#include "client_take_up.h"
#include "nav/guidance/guide_state.h"
#include "nav/shell/client_queue.h"

namespace nav {
class NaviEngine;
class VoicePlayer;
}  // namespace nav

namespace nav::app {

class EngineClient final : public RouteInstaller, public ClientRouteHost {
public:
    explicit EngineClient(NaviEngine* engine) : engine_(engine) {}

    // Installs the route in place of any other and starts guidance along it.
    bool InstallRoute(Route* route) override;
    bool HasRoute() override;
    void ClearRoute() override;
    // The engine's remaining travel time; -1 without a route.
    int64_t RemainingSeconds() override;

private:
    NaviEngine* engine_;
};

// Hands the engine's prompt lists to the voice player.
class VoicePrompts final : public PromptSink {
public:
    explicit VoicePrompts(VoicePlayer* player) : player_(player) {}
    int PlayPrompts(int type, int count, const char* const* keys) override;

private:
    VoicePlayer* player_;
};

}  // namespace nav::app
