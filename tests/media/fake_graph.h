// A scriptable MediaGraph for the player's tests. One FakeGraphScript makes
// every graph (Factory) and holds what they answer: per-file RenderFile
// results, calls that fail, duration and position, and a log of every call
// ("render \music\a.mp3", "run", "volume -1250", ...). Raise queues an event
// on the live graph (the last one made and not yet destroyed) and calls its
// notify function, as a decoding thread would.
//
// Thread-safe: the player's threads and the test's "graph thread" may use
// it at once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nav/media/media_graph.h"

namespace nav::test {

class FakeGraphScript final {
public:
    // ---- What the graphs answer ----
    // RenderFile's result for a file (kOk when not set).
    void SetRender(const std::string& path, int32_t result) {
        std::lock_guard hold(m_);
        render_[path] = result;
    }
    // Calls by name ("run", "pause", "stop", "state", "volume", "duration",
    // "position", "seek", "notify") that answer kFail from now on.
    void Fail(const std::string& call, bool fail = true) {
        std::lock_guard hold(m_);
        if (fail) {
            failing_.insert(call);
        } else {
            failing_.erase(call);
        }
    }
    // The factory makes no graph at all.
    void FailCreate(bool fail) {
        std::lock_guard hold(m_);
        failCreate_ = fail;
    }
    void SetDuration(int64_t duration) {
        std::lock_guard hold(m_);
        duration_ = duration;
    }
    void SetPosition(int64_t position) {
        std::lock_guard hold(m_);
        position_ = position;
    }

    // ---- Events ----
    // Queues an event on the live graph and calls its notify function
    // (outside the script's lock). False when no graph is live.
    bool Raise(int32_t code) {
        std::function<void()> notify;
        {
            std::lock_guard hold(m_);
            if (live_ == nullptr) return false;
            live_->events.push_back(code);
            notify = live_->notify;
        }
        if (notify) notify();
        return true;
    }

    // ---- What happened ----
    std::vector<std::string> Log() {
        std::lock_guard hold(m_);
        return log_;
    }
    void ClearLog() {
        std::lock_guard hold(m_);
        log_.clear();
    }
    // The log's lines that start with the prefix.
    std::vector<std::string> LogOf(std::string_view prefix) {
        std::lock_guard hold(m_);
        std::vector<std::string> out;
        for (const std::string& line : log_) {
            if (line.starts_with(prefix)) out.push_back(line);
        }
        return out;
    }
    int LiveGraphs() {
        std::lock_guard hold(m_);
        return liveCount_;
    }
    // The state of the live graph (kGraphStopped without one).
    int32_t LiveState() {
        std::lock_guard hold(m_);
        return live_ != nullptr ? live_->state : media::kGraphStopped;
    }
    // The last level a graph was given; 1 when none was.
    int32_t LastLevel() {
        std::lock_guard hold(m_);
        return lastLevel_;
    }

    MediaGraphFactory Factory() {
        return [this]() -> std::unique_ptr<MediaGraph> {
            std::lock_guard hold(m_);
            log_.push_back("create");
            if (failCreate_) return nullptr;
            return std::make_unique<Graph>(this);
        };
    }

private:
    struct Graph;
    struct Shared {
        std::deque<int32_t> events;
        std::function<void()> notify;
        int32_t state = media::kGraphStopped;
    };

    struct Graph final : MediaGraph {
        explicit Graph(FakeGraphScript* s) : script(s) {
            shared = std::make_shared<Shared>();
            script->live_ = shared.get();
            ++script->liveCount_;
        }
        ~Graph() override {
            std::lock_guard hold(script->m_);
            script->log_.push_back("release");
            if (script->live_ == shared.get()) script->live_ = nullptr;
            --script->liveCount_;
        }
        // Logs the call; kFail when it is scripted to fail.
        int32_t Call(const std::string& name, const std::string& line) {
            script->log_.push_back(line.empty() ? name : line);
            return script->failing_.count(name) ? media::kFail : media::kOk;
        }
        int32_t RenderFile(std::string_view devicePath) override {
            std::lock_guard hold(script->m_);
            script->log_.push_back("render " + std::string(devicePath));
            const auto it = script->render_.find(std::string(devicePath));
            return it != script->render_.end() ? it->second : media::kOk;
        }
        int32_t Run() override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("run", "");
            if (r == media::kOk) shared->state = media::kGraphRunning;
            return r;
        }
        int32_t Pause() override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("pause", "");
            if (r == media::kOk) shared->state = media::kGraphPaused;
            return r;
        }
        int32_t Stop() override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("stop", "");
            if (r == media::kOk) shared->state = media::kGraphStopped;
            return r;
        }
        int32_t GetState(uint32_t timeoutMs, int32_t* state) override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("state", "state " + std::to_string(timeoutMs));
            if (r == media::kOk) *state = shared->state;
            return r;
        }
        int32_t PutVolume(int32_t level) override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("volume", "volume " + std::to_string(level));
            if (r == media::kOk) script->lastLevel_ = level;
            return r;
        }
        int32_t GetDuration(int64_t* duration) override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("duration", "");
            if (r == media::kOk) *duration = script->duration_;
            return r;
        }
        int32_t GetCurrentPosition(int64_t* position) override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("position", "");
            if (r == media::kOk) *position = script->position_;
            return r;
        }
        int32_t SetPositions(int64_t current) override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("seek", "seek " + std::to_string(current));
            if (r == media::kOk) script->position_ = current;
            return r;
        }
        int32_t SetNotify(std::function<void()> notify) override {
            std::lock_guard hold(script->m_);
            const int32_t r = Call("notify", "");
            if (r == media::kOk) shared->notify = std::move(notify);
            return r;
        }
        int32_t GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, uint32_t) override {
            std::lock_guard hold(script->m_);
            if (shared->events.empty()) return media::kAbort;
            *code = shared->events.front();
            *param1 = 0;
            *param2 = 0;
            shared->events.pop_front();
            script->log_.push_back("event " + std::to_string(*code));
            return media::kOk;
        }
        int32_t FreeEventParams(int32_t, intptr_t, intptr_t) override { return media::kOk; }
        int32_t WaitForCompletion(uint32_t timeoutMs, int32_t* code) override {
            std::lock_guard hold(script->m_);
            script->log_.push_back("wait " + std::to_string(timeoutMs));
            // This graph never completes: only a bounded wait comes back.
            EXPECT_NE(timeoutMs, 0xFFFFFFFFu) << "an unbounded wait would hang on a graph that never ends";
            *code = 0;
            return media::kTimeout;
        }

        FakeGraphScript* script;
        std::shared_ptr<Shared> shared;
    };

    std::mutex m_;
    std::map<std::string, int32_t> render_;
    std::set<std::string> failing_;
    bool failCreate_ = false;
    int64_t duration_ = 0;
    int64_t position_ = 0;
    int32_t lastLevel_ = 1;
    Shared* live_ = nullptr;
    int liveCount_ = 0;
    std::vector<std::string> log_;
};

}  // namespace nav::test
