#include <algorithm>

#include "nav/ui/wnd_msg.h"

namespace nav {

namespace {

// The buffer grows in 4 KB steps and never shrinks: the merge rules keep
// it short, so it settles after the first busy moments.
constexpr size_t kGrowBytes = 4096;
constexpr size_t kGrowMessages = kGrowBytes / sizeof(WndMsg);

bool SamePaint(const WndMsg& a, const WndMsg& b) {
    // extra is not compared: it carries nothing for a paint.
    return a.type == MSG_PAINT && a.windowId == b.windowId && a.param1 == b.param1 &&
           a.param2 == b.param2 && a.x == b.x && a.y == b.y;
}

}  // namespace

int MessageQueue::Post(const WndMsg& msg) {
    platform::CsLock guard(lock_);
    InsertLocked(msg);
    cond_.NotifyAll();
    return 1;
}

void MessageQueue::InsertLocked(const WndMsg& msg) {
    if (buffer_.size() + 1 > buffer_.capacity()) {
        buffer_.reserve(buffer_.capacity() + kGrowMessages);
    }

    if (msg.type == MSG_DESTROY) {
        std::erase_if(buffer_, [&](const WndMsg& m) { return m.windowId == msg.windowId; });
    }

    if (msg.type == MSG_PENUP || msg.type == MSG_PENMOVE) {
        // A release or a newer move replaces the pending move since the
        // last press or release; other messages do not end the scan.
        for (size_t i = buffer_.size(); i-- > 0;) {
            const uint32_t t = buffer_[i].type;
            if (t == MSG_PENDOWN || t == MSG_PENUP) break;
            if (t == MSG_PENMOVE) {
                buffer_.erase(buffer_.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }

    if (msg.type == MSG_PAINT) {
        auto same = std::find_if(buffer_.begin(), buffer_.end(),
                                 [&](const WndMsg& m) { return SamePaint(m, msg); });
        if (same != buffer_.end()) buffer_.erase(same);
        buffer_.push_back(msg);
        return;
    }

    // Paints stay at the tail: everything else overtakes them.
    auto firstPaint = std::find_if(buffer_.begin(), buffer_.end(),
                                   [](const WndMsg& m) { return m.type == MSG_PAINT; });
    buffer_.insert(firstPaint, msg);
}

void MessageQueue::Take(WndMsg* out) {
    platform::CsLock guard(lock_);
    while (buffer_.empty()) cond_.Wait(lock_);
    *out = buffer_.front();
    buffer_.erase(buffer_.begin());
}

bool MessageQueue::HasMessages() {
    platform::CsLock guard(lock_);
    return !buffer_.empty();
}

std::vector<WndMsg> MessageQueue::Snapshot() {
    platform::CsLock guard(lock_);
    return buffer_;
}

size_t MessageQueue::CapacityMessages() {
    platform::CsLock guard(lock_);
    return buffer_.capacity();
}

}  // namespace nav
