// The flat window API: each function forwards to the attached manager.
#include "nav/ui/wnd_mgr.h"

#include "flat_api.h"

namespace nav {

// Read by the flat functions through Api(); null means no manager is attached, and each call then
// returns its fallback.
std::atomic<WndMgr*> pgWndMgrApi{nullptr};
WndMgr* pgWndMgr = nullptr;

// Release order lets a thread that loads the pointer with acquire see the manager fully set up, so
// attach only after its setup is done.
void WmAttach(WndMgr* mgr) { pgWndMgrApi.store(mgr, std::memory_order_release); }

void WmDetach() { pgWndMgrApi.store(nullptr, std::memory_order_release); }

// Returns 0 as the id when no manager is attached.
uint16_t WmCreateWindow(uint16_t parentId, int32_t x, int32_t y, int32_t width, int32_t height,
                        bool enabled) {
    WndMgr* m = Api();
    return m != nullptr ? m->CreateWindow(parentId, x, y, width, height, enabled) : 0;
}

uint16_t WmDestroyWindow(uint16_t id) {
    WndMgr* m = Api();
    return m != nullptr ? m->DestroyWindow(id) : 0;
}

void WmShowWindow(uint16_t id) {
    if (WndMgr* m = Api()) m->ShowWindow(id);
}

void WmHideWindow(uint16_t id) {
    if (WndMgr* m = Api()) m->HideWindow(id);
}

void WmSetFocus(uint16_t id) {
    if (WndMgr* m = Api()) m->SetFocus(id);
}

void WmInvalidateWindow(uint16_t id) {
    if (WndMgr* m = Api()) m->InvalidateWindow(id);
}

int WmIsWindowShown(uint16_t id) {
    WndMgr* m = Api();
    return m != nullptr ? m->IsWindowShown(id) : 0;
}

// Leaves out untouched when no manager is attached, so callers should set it beforehand.
void WmGetWindowRect(uint16_t id, WndRect* out) {
    if (WndMgr* m = Api()) m->GetWindowRect(id, out);
}

uint16_t WmSetColour(uint16_t id, uint16_t colour) {
    WndMgr* m = Api();
    return m != nullptr ? m->SetColour(id, colour) : 0;
}

int WmGetMessage(WndMsg* out) {
    WndMgr* m = Api();
    // Reported as a quit so that RunMessageLoop ends instead of spinning once the manager is
    // detached.
    if (m == nullptr) return MSG_QUIT;
    return m->GetMessage(out);
}

int WmPostMessage(const WndMsg* msg) {
    WndMgr* m = Api();
    if (m == nullptr || msg == nullptr) return 0;
    return m->PostMessage(*msg);
}

}  // namespace nav
