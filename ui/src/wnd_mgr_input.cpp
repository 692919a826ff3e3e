// Posting, pen and key input, taking messages and presenting.
#include "nav/ui/wnd_mgr.h"

namespace nav {

namespace {

bool Hits(const WindowNode& w, int32_t x, int32_t y) {
    return x >= w.absX && y >= w.absY && x < w.absX + w.visible.width &&
           y < w.absY + w.visible.height;
}

}  // namespace

int WndMgr::PostMessage(const WndMsg& msg) {
    if (msg.type != MSG_PAINT) return queue_.Post(msg);
    platform::CsLock guard(lock_);
    // Any thread may post: the tree is searched without the cache, which
    // belongs to the user-interface thread.
    const WindowNode* w = SearchTree(msg.windowId);
    if (w == nullptr) return 0;
    if (!w->shown) {
        WndMsg dropped = msg;  // accepted, so its payload is ours to free
        queue_.Discard(&dropped);
        return 1;
    }
    return queue_.Post(msg);
}

void WndMgr::PostKey(int down, uint32_t value, uint32_t keyCode) {
    platform::CsLock guard(lock_);
    WndMsg m;
    m.type = (keyCode == kKeyQuit) ? MSG_QUIT : (down != 0 ? MSG_KEYDOWN : MSG_KEYUP);
    m.windowId = focus_ != nullptr ? focus_->id : 0;
    m.param1 = value;
    m.param2 = keyCode;
    queue_.Post(m);
}

WindowNode* WndMgr::HitTest(int32_t x, int32_t y) const {
    if (!Hits(root_, x, y)) return nullptr;
    const WindowNode* current = &root_;
    for (;;) {
        const WindowNode* next = nullptr;
        for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) {
            const WindowNode& c = **it;
            if (c.shown && Hits(c, x, y)) {
                next = &c;
                break;
            }
        }
        if (next == nullptr) break;
        current = next;
    }
    // The root itself never receives pen input.
    return current == &root_ ? nullptr : const_cast<WindowNode*>(current);
}

void WndMgr::PostPen(int penDown, int isMove, uint32_t value, int32_t x, int32_t y) {
    platform::CsLock guard(lock_);
    WindowNode* hit = HitTest(x, y);
    if (hit == nullptr) return;
    const int32_t localX = x - hit->absX;
    const int32_t localY = y - hit->absY;

    WndMsg m;
    m.windowId = hit->id;
    m.param2 = value;
    m.x = localX;
    m.y = localY;

    if (isMove != 0) {
        // The pressed window learns through leave and enter that the pen
        // left it or came back; the move itself goes to the window under it.
        WndMsg edge = m;
        edge.param1 = 1;
        if (penInsideId_ != -1 && penInsideId_ != hit->id) {
            edge.type = MSG_PENLEAVE;
            edge.windowId = static_cast<uint16_t>(penInsideId_);
            queue_.Post(edge);
            penInsideId_ = -1;
        }
        if (penInsideId_ == -1 && pressedId_ == hit->id) {
            edge.type = MSG_PENENTER;
            edge.windowId = static_cast<uint16_t>(pressedId_);
            queue_.Post(edge);
            penInsideId_ = pressedId_;
        }
        m.type = MSG_PENMOVE;
        m.param1 = static_cast<uint32_t>(penDown);
    } else if (penDown != 0) {
        m.type = MSG_PENDOWN;
        pressedId_ = hit->id;
        penInsideId_ = hit->id;
    } else {
        m.type = MSG_PENUP;
        pressedId_ = -1;
        penInsideId_ = -1;
    }
    queue_.Post(m);
}

int WndMgr::GetMessage(WndMsg* out) {
    // Whatever the handled messages drew is shown once the queue runs dry:
    // the window only ever shows presented frames, never the buffer while
    // it is being drawn into.
    if ((paintRun_ || drawnSinceFlush_) && !queue_.HasMessages()) {
        Flush();
        paintRun_ = false;
        drawnSinceFlush_ = false;
    }
    queue_.Take(out);
    if (out->type == MSG_DESTROY) return MSG_DESTROY;  // its node is already gone
    // The quit key ends the loop whatever became of the focus window it was
    // posted to; dropping it would leave the loop waiting for ever. (Other
    // messages of type 0 are no quit: a stale one still goes.)
    if (out->type == MSG_QUIT && out->param2 == kKeyQuit && out->payload == 0) return MSG_QUIT;

    const WindowNode* w = SearchTree(out->windowId);
    if (w == nullptr || (out->type == MSG_PAINT && !w->shown)) {
        // Never delivered: its payload would have no owner.
        queue_.Discard(out);
        return -1;
    }
    if (out->type == MSG_PAINT) {
        paintRun_ = true;
        return MSG_PAINT;
    }
    // One present covers a whole run of paints.
    if (paintRun_) {
        Flush();
        paintRun_ = false;
    }
    drawnSinceFlush_ = true;
    return static_cast<int>(out->type);
}

void WndMgr::Flush() {
    if (present_) present_(busy_.on, busy_.x, busy_.y);
}

void WndMgr::Present() {
    platform::CsLock guard(lock_);
    Flush();
}

}  // namespace nav
