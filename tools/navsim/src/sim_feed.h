// What a warner on a simulated drive is fed with and speaks through: the
// tracker's latest position, kept for the drive to hand on once every
// thread has finished the fix, and the drive's voice player, recording the
// keys of each sequence it accepted.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "nav/positioning/position_tracker.h"
#include "nav/traffic/camera_warner.h"

namespace nav {

class VoicePlayer;

namespace navsim {

// Keeps the tracker's latest position.
class TrackedPosition final : public PositionListener {
public:
    void SetPosition(const MatchedPosition& position, int real) override;
    // The position told since the last call; false when none.
    bool Take(MatchedPosition* out, int* real);

private:
    std::mutex mutex_;
    MatchedPosition position_;
    int real_ = 0;
    bool fresh_ = false;
};

// The drive's player, with the keys of each sequence it accepted.
class KeyedVoice final : public CameraVoice {
public:
    explicit KeyedVoice(VoicePlayer& player) : player_(player) {}
    int PlayPrompts(int type, int count, const char* const* keys) override;
    int GetPlayingId() override;
    // The keys of the sequences accepted since the last call, each joined
    // with commas.
    std::vector<std::string> Take();

private:
    VoicePlayer& player_;
    std::mutex mutex_;
    std::vector<std::string> accepted_;
};

}  // namespace navsim
}  // namespace nav
