// A voice for the warners' tests: it records what it was asked to say and
// of which sequence type, refuses as many sequences as told, and answers
// the type set in `playing` as the one playing.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "nav/traffic/camera_warner.h"

namespace nav::traffic_test {

class RecordingVoice final : public CameraVoice {
public:
    using Keys = std::vector<std::string>;

    int PlayPrompts(int type, int count, const char* const* keys) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refusals_ > 0) {
            --refusals_;
            return 1;
        }
        said_.emplace_back(keys, keys + count);
        types_.push_back(type);
        return 0;
    }
    int GetPlayingId() override { return playing.load(); }

    std::vector<Keys> said() {
        std::lock_guard<std::mutex> lock(mutex_);
        return said_;
    }
    std::vector<int> types() {
        std::lock_guard<std::mutex> lock(mutex_);
        return types_;
    }
    void Refuse(int n) {
        std::lock_guard<std::mutex> lock(mutex_);
        refusals_ = n;
    }
    std::atomic<int> playing{-1};

private:
    std::mutex mutex_;
    std::vector<Keys> said_;
    std::vector<int> types_;
    int refusals_ = 0;
};

}  // namespace nav::traffic_test
