// Ends the PIN keypad's start picture as its timer does, so that a test
// can type at once. The caller pumps the message loop.
#pragma once

#include "nav/screens/menu/pin_keypad.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/ui/wnd_msg.h"

namespace nav::test {

inline void PostPinSplashEnd(const PinKeypadPage* pad) {
    WndMsg m;
    m.type = PinKeypadPage::kSplashTimer;
    m.windowId = pad->windowId();
    WmPostMessage(&m);
}

}  // namespace nav::test
