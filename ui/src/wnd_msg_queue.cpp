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

MessageQueue::~MessageQueue() {
    std::vector<Dropped> dropped;
    {
        platform::CsLock guard(lock_);
        for (const WndMsg& m : buffer_) NoteDropLocked(m, &dropped);
        buffer_.clear();
    }
    FreeDropped(dropped);
}

void MessageQueue::SetPayloadFree(uint32_t type, PayloadFreeFn freeFn) {
    platform::CsLock guard(lock_);
    if (freeFn != nullptr) {
        payloadFree_[type] = freeFn;
    } else {
        payloadFree_.erase(type);
    }
}

void MessageQueue::NoteDropLocked(const WndMsg& msg, std::vector<Dropped>* dropped) const {
    if (msg.payload == 0) return;
    const auto it = payloadFree_.find(msg.type);
    if (it != payloadFree_.end()) dropped->push_back({it->second, msg});
}

void MessageQueue::FreeDropped(const std::vector<Dropped>& dropped) {
    for (const Dropped& d : dropped) d.freeFn(d.msg);
}

void MessageQueue::Discard(WndMsg* msg) {
    if (msg == nullptr) return;
    std::vector<Dropped> dropped;
    {
        platform::CsLock guard(lock_);
        NoteDropLocked(*msg, &dropped);
    }
    FreeDropped(dropped);
    // Whatever the caller does with the skipped message, it holds no
    // pointer to freed memory.
    if (!dropped.empty()) msg->payload = 0;
}

int MessageQueue::Post(const WndMsg& msg) {
    std::vector<Dropped> dropped;
    {
        platform::CsLock guard(lock_);
        InsertLocked(msg, &dropped);
        cond_.NotifyAll();
    }
    FreeDropped(dropped);
    return 1;
}

void MessageQueue::InsertLocked(const WndMsg& msg, std::vector<Dropped>* dropped) {
    if (buffer_.size() + 1 > buffer_.capacity()) {
        buffer_.reserve(buffer_.capacity() + kGrowMessages);
    }

    if (msg.type == MSG_DESTROY) {
        std::erase_if(buffer_, [&](const WndMsg& m) {
            // A quit names the window that had the focus, but it ends the
            // loop, not that window: it must outlive the window.
            if (m.windowId != msg.windowId) return false;
            if (m.type == MSG_QUIT && m.param2 == kKeyQuit && m.payload == 0) return false;
            NoteDropLocked(m, dropped);
            return true;
        });
    }

    if (msg.type == MSG_PENUP || msg.type == MSG_PENMOVE) {
        // A release or a newer move replaces the pending move since the
        // last press or release; other messages do not end the scan.
        for (size_t i = buffer_.size(); i-- > 0;) {
            const uint32_t t = buffer_[i].type;
            if (t == MSG_PENDOWN || t == MSG_PENUP) break;
            if (t == MSG_PENMOVE) {
                NoteDropLocked(buffer_[i], dropped);
                buffer_.erase(buffer_.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }

    if (msg.type == MSG_PAINT) {
        auto same = std::find_if(buffer_.begin(), buffer_.end(),
                                 [&](const WndMsg& m) { return SamePaint(m, msg); });
        if (same != buffer_.end()) {
            NoteDropLocked(*same, dropped);
            buffer_.erase(same);
        }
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
