// The manager the flat window API forwards to; null while none is
// attached.
#pragma once

#include <atomic>

#include "nav/ui/wnd_mgr.h"

namespace nav {

inline WndMgr* Api() { return pgWndMgrApi.load(std::memory_order_acquire); }

}  // namespace nav
