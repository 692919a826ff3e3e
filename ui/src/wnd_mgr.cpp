// Window tree: creation, show, hide, destroy, focus and repaint posting.
#include <algorithm>

#include "nav/ui/wnd_mgr.h"

namespace nav {

WndMgr::WndMgr() = default;

// Nodes are owned through the children lists, so clearing the root's list frees the whole tree.
// The cache and focus pointers are cleared first so that neither is left pointing at a freed node.
// No destroy messages are posted on this path.
WndMgr::~WndMgr() {
    lastFound_.store(nullptr);
    focus_ = nullptr;
    root_.children.clear();
}

int WndMgr::Init(PresentFn present, Surface* screen) {
    // A null screen is refused before anything is touched, so an earlier setup stays as it was.
    if (screen == nullptr) return 0;
    platform::CsLock guard(lock_);
    present_ = std::move(present);
    screen_ = screen;
    idsInUse_.reset();
    nextId_ = kRootWindowId;

    root_.parent = nullptr;
    root_.children.clear();
    root_.absX = 0;
    root_.absY = 0;
    root_.width = screen->width;
    root_.height = screen->height;
    root_.visible = {0, 0, screen->width, screen->height};
    root_.enabled = true;
    root_.showRequested = true;
    // The root counts as shown only if its view of the screen could be made; while it is not
    // shown, ShowWindow merely records the request for its children.
    root_.shown = screen->MakeView(root_.surface, 0, 0, screen->width, screen->height);
    // The id set was emptied and the counter put at kRootWindowId above, so the root takes the
    // first id of the new run.
    root_.id = IssueId();
    focus_ = &root_;
    lastFound_.store(&root_);
    return 1;
}

uint16_t WndMgr::IssueId() {
    // The counter only moves forward, so a freed id comes back only after
    // the counter has wrapped; ids of living windows are never reissued.
    for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
        const uint16_t candidate = nextId_++;
        // Id 0 is skipped because callers use it for "no window": after 0xFFFF the counter wraps
        // to 0, which is passed over, and 1 is tried next.
        if (candidate == 0 || idsInUse_.test(candidate)) continue;
        idsInUse_.set(candidate);
        return candidate;
    }
    return 0;
}

WindowNode* WndMgr::SearchTree(uint16_t id) const {
    // Depth first, a window before its children, children in their order.
    std::vector<const WindowNode*> stack{&root_};
    while (!stack.empty()) {
        const WindowNode* w = stack.back();
        stack.pop_back();
        if (w->id == id) return const_cast<WindowNode*>(w);
        // Children are pushed in reverse so that the first child is popped first.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return nullptr;
}

// Callers hold lock_. The cached node is dereferenced to compare its id, so the cache may only
// point at a living node; DestroySubtree keeps it that way. Creation and destruction pass false
// because they set the cache themselves.
WindowNode* WndMgr::Lookup(uint16_t id, bool updateCache) {
    WindowNode* cached = lastFound_.load(std::memory_order_relaxed);
    if (cached != nullptr && cached->id == id) return cached;
    WindowNode* found = SearchTree(id);
    if (found != nullptr && updateCache) lastFound_.store(found, std::memory_order_relaxed);
    return found;
}

void WndMgr::PostSimple(uint32_t type, uint16_t id) {
    WndMsg m;
    m.type = type;
    m.windowId = id;
    queue_.Post(m);
}

uint16_t WndMgr::CreateWindow(uint16_t parentId, int32_t x, int32_t y, int32_t width,
                              int32_t height, bool enabled) {
    platform::CsLock guard(lock_);
    WindowNode* parent = Lookup(parentId, false);
    if (parent == nullptr) return 0;
    const uint16_t id = IssueId();
    if (id == 0) return 0;  // every id is held by a living window

    auto node = std::make_unique<WindowNode>();
    node->parent = parent;
    node->id = id;
    // Positions are stored absolute: x 10 in a parent at 40 gives 50. Nothing here recomputes them
    // later.
    node->absX = parent->absX + x;
    node->absY = parent->absY + y;
    node->width = width;
    node->height = height;
    node->enabled = enabled;
    // The view is cut at the parent's right and bottom edges; the surface
    // does not enforce them itself.
    const int32_t viewW = (x + width > parent->surface.width) ? parent->surface.width - x : width;
    const int32_t viewH =
        (y + height > parent->surface.height) ? parent->surface.height - y : height;
    parent->surface.MakeView(node->surface, x, y, viewW, viewH);

    WndMsg m;
    m.type = MSG_CREATE;
    m.windowId = id;
    m.extra = parent->id;
    m.param1 = static_cast<uint32_t>(node->absX);
    m.param2 = static_cast<uint32_t>(node->absY);
    m.x = width;
    m.y = height;

    // The plain pointer is taken before the move, which leaves node null.
    WindowNode* raw = node.get();
    parent->children.push_back(std::move(node));
    queue_.Post(m);
    lastFound_.store(raw, std::memory_order_relaxed);
    return id;
}

// Works from the parent's visible size, so the parent must be computed first; ShowSubtree ensures
// that by going from the top down. The result is in the window's own coordinates, hence the origin
// 0, 0. The root keeps the rectangle Init gave it.
void WndMgr::ComputeVisible(WindowNode* w) {
    const WindowNode* p = w->parent;
    if (p == nullptr) return;
    w->visible.x = 0;
    w->visible.y = 0;
    // Compared by the position inside the parent: a window right of the
    // parent's left edge is cut by what of the parent remains to its right.
    const int32_t relX = w->absX - p->absX;
    if (relX > 0) {
        w->visible.width = (w->width < p->width) ? w->width
                                                 : std::max(0, p->visible.width - relX);
    } else if (relX == 0) {
        w->visible.width = (p->width < w->width) ? p->visible.width : w->width;
    }  // left of the parent: keeps its previous width
    const int32_t relY = w->absY - p->absY;
    if (relY > 0) {
        w->visible.height = (w->height < p->height) ? w->height
                                                    : std::max(0, p->visible.height - relY);
    } else if (relY == 0) {
        w->visible.height = (p->height < w->height) ? p->visible.height : w->height;
    }
}

// The caller has already computed w's visible area. A child without a show request is skipped
// together with everything below it, so a window is marked shown only under a shown parent.
void WndMgr::ShowSubtree(WindowNode* w) {
    PostSimple(MSG_SHOW, w->id);
    w->shown = true;
    for (auto& child : w->children) {
        if (!child->showRequested) continue;
        ComputeVisible(child.get());
        ShowSubtree(child.get());
    }
}

// A parent is posted before its children and siblings in list order, so later windows paint over
// earlier ones. The queue replaces an identical pending paint and puts the new one at the tail,
// which keeps this order when the tree is posted repeatedly.
void WndMgr::PostRepaint(WindowNode* w) {
    WndMsg m;
    m.type = MSG_PAINT;
    m.windowId = w->id;
    m.param1 = static_cast<uint32_t>(w->visible.x);
    m.param2 = static_cast<uint32_t>(w->visible.y);
    m.x = w->visible.width;
    m.y = w->visible.height;
    queue_.Post(m);
    for (auto& child : w->children) {
        if (child->shown) PostRepaint(child.get());
    }
}

void WndMgr::ShowWindow(uint16_t id) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, true);
    if (w == nullptr) return;
    w->showRequested = true;
    if (w->parent != nullptr && !w->parent->shown) return;  // comes with the parent
    ComputeVisible(w);
    ShowSubtree(w);
    PostRepaint(&root_);
}

void WndMgr::HideWindow(uint16_t id) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, true);
    if (w == nullptr) return;
    PostSimple(MSG_HIDE, w->id);
    // Without clearing the request, the window would reappear the next time its parent is shown.
    w->showRequested = false;
    w->shown = false;
    // Descendants keep their show request and come back with the window.
    std::vector<WindowNode*> stack;
    for (auto& c : w->children) stack.push_back(c.get());
    while (!stack.empty()) {
        WindowNode* d = stack.back();
        stack.pop_back();
        // Hidden state is written into each descendant, so IsWindowShown and paint filtering can
        // trust a node's own flag without walking up its parents.
        d->shown = false;
        for (auto& c : d->children) stack.push_back(c.get());
    }
    PostRepaint(&root_);
}

// Children go first, each call removing itself from the list, which is what ends the loop. The
// root must not be passed, since it has no parent to be removed from.
void WndMgr::DestroySubtree(WindowNode* w, bool* focusMoved) {
    while (!w->children.empty()) DestroySubtree(w->children.front().get(), focusMoved);

    WindowNode* parent = w->parent;
    auto it = std::find_if(parent->children.begin(), parent->children.end(),
                           [w](const std::unique_ptr<WindowNode>& c) { return c.get() == w; });
    // Ownership moves to a local so that the node outlives its erased slot: w is still read below
    // and is freed on return.
    std::unique_ptr<WindowNode> owned = std::move(*it);
    parent->children.erase(it);

    if (focus_ == w) {
        // Focus goes to the last enabled sibling, or to the parent if there is none. Inside a
        // dying subtree it may land on another doomed window, and moves on again when that one is
        // destroyed.
        WindowNode* next = parent;
        for (auto c = parent->children.rbegin(); c != parent->children.rend(); ++c) {
            if ((*c)->enabled) {
                next = c->get();
                break;
            }
        }
        focus_ = next;
        *focusMoved = true;
    }
    // Posting the destroy also removes the window's pending messages from the queue, except a
    // quit.
    PostSimple(MSG_DESTROY, w->id);

    idsInUse_.reset(w->id);
    // Pen tracking and the cache must not outlive the window: its id may
    // be issued again once the counter wraps.
    if (pressedId_ == w->id) pressedId_ = -1;
    if (penInsideId_ == w->id) penInsideId_ = -1;
    if (lastFound_.load(std::memory_order_relaxed) == w) {
        lastFound_.store(parent, std::memory_order_relaxed);
    }
}

uint16_t WndMgr::DestroyWindow(uint16_t id) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, false);
    if (w == nullptr || w == &root_) return 0;
    // Saved now because w is freed by the call below.
    WindowNode* parent = w->parent;
    bool focusMoved = false;
    DestroySubtree(w, &focusMoved);
    // Announced once, after the whole subtree is gone, so the intermediate holders of the focus
    // never hear of it.
    if (focusMoved) PostSimple(MSG_SETFOCUS, focus_->id);
    lastFound_.store(parent, std::memory_order_relaxed);
    PostRepaint(&root_);
    return id;
}

int WndMgr::IsWindowShown(uint16_t id) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, true);
    return (w != nullptr && w->shown) ? 1 : 0;
}

void WndMgr::GetWindowRect(uint16_t id, WndRect* out) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, true);
    // For an unknown id the caller's rectangle is left unchanged.
    if (w != nullptr && out != nullptr) *out = w->visible;
}

void WndMgr::SetFocus(uint16_t id) {
    platform::CsLock guard(lock_);
    // Setting the focus to its present holder posts nothing.
    if (focus_ != nullptr && focus_->id == id) return;
    if (focus_ != nullptr) PostSimple(MSG_KILLFOCUS, focus_->id);
    WindowNode* w = Lookup(id, true);
    if (w == nullptr) return;
    focus_ = w;
    PostSimple(MSG_SETFOCUS, w->id);
}

void WndMgr::InvalidateWindow(uint16_t id) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, true);
    if (w != nullptr) PostRepaint(w);
}

uint16_t WndMgr::SetColour(uint16_t id, uint16_t colour) {
    platform::CsLock guard(lock_);
    WindowNode* w = Lookup(id, true);
    if (w == nullptr) return 0;
    w->colour = colour;
    return colour;
}

uint16_t WndMgr::FocusWindowId() const {
    platform::CsLock guard(lock_);
    return focus_ != nullptr ? focus_->id : 0;
}

}  // namespace nav
