/*
 * Two mutex-guarded hand-over points between threads: a position slot that holds only the newest
 * value, and a voice wrapper that forwards prompts and logs the accepted ones until taken.
 */
#include "sim_feed.h"

#include <utility>

#include "nav/sound/voice_player.h"

namespace nav::navsim {

void TrackedPosition::SetPosition(const MatchedPosition& position, int real) {
    std::lock_guard lk(mutex_);
    position_ = position;
    real_ = real;
    fresh_ = true;
}

bool TrackedPosition::Take(MatchedPosition* out, int* real) {
    std::lock_guard lk(mutex_);
    if (!fresh_) return false;
    fresh_ = false;
    *out = position_;
    *real = real_;
    return true;
}

int KeyedVoice::PlayPrompts(int type, int count, const char* const* keys) {
    const int r = player_.PlayPrompts(type, count, keys);
    // A sequence the player refuses is not recorded.
    if (r != 0) return r;
    std::string joined;
    // A null key leaves its place empty: a, null, b becomes "a,,b".
    for (int i = 0; i < count; ++i) joined += (i ? "," : "") + std::string(keys[i] ? keys[i] : "");
    std::lock_guard lk(mutex_);
    accepted_.push_back(std::move(joined));
    return 0;
}

int KeyedVoice::GetPlayingId() { return player_.GetPlayingId(); }

std::vector<std::string> KeyedVoice::Take() {
    std::lock_guard lk(mutex_);
    return std::exchange(accepted_, {});
}

}  // namespace nav::navsim
