// The script steps that name controls by meaning instead of by pixel:
// `page` lists what the top page shows, `press` taps a control found by its
// caption, a list row, a pop-up item, a keyboard key or a map point, and
// `type` presses the shown keyboard's keys for a text.
//
// The window thread posts each step (Post*Request); the user-interface
// thread answers it in a hook on the step window (the map screen's) and
// taps through the window manager's own pen input, so the step that comes
// next meets what the tap did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nav/ui/wnd_msg.h"

namespace nav {
class Widget;
}

namespace nav::app {

// A text on one line for the output: line breaks as \n, quotes and
// backslashes escaped, within double quotes.
std::string Quoted(std::string_view text);

// The application messages of the steps (param1 of `page`: its time; of
// `type`: 1 for the step's next key).
inline constexpr uint32_t kMsgPageStep = 244;
inline constexpr uint32_t kMsgPressStep = 245;
inline constexpr uint32_t kMsgTypeStep = 246;
inline constexpr uint32_t kMsgRouteStep = 242;

// The window whose hooks answer the steps; 0 while there is none.
void SetScriptStepWindow(uint16_t windowId);
// Hooks the steps (these three and `open`) on the window's widget and makes
// it the step window.
void AttachScriptSteps(Widget* window);
// The step window's widget; null while there is none. User-interface
// thread.
Widget* ScriptStepWidget();
// Posts a step's message to the step window; false when there is none.
// Any thread.
bool PostToStepWindow(uint32_t type, uint32_t param1);
// The widget's class as the output names it (no namespace).
std::string WidgetClassName(const Widget& w);

// Any thread; false when there is no window to ask (the caller then
// prints the step's empty answer).
bool PostPageRequest(int64_t timeMs);
bool PostPressRequest(const std::string& target);
bool PostTypeRequest(const std::string& text);
// `route FILE [alt]`: the engine's current route (or its alternative)
// written as a GeoJSON feature; prints `route file=FILE links=N
// length_m=D` or `route file=FILE none`.
bool PostRouteRequest(const std::string& file, bool alternative);

// User-interface thread. The `page` step's lines for the screen as it is.
std::vector<std::string> DescribeTopPage(int64_t timeMs);
// Finds the target, brings it into view and answers the screen point to
// tap; false when nothing on show matches.
bool FindPressPoint(std::string_view target, int32_t* x, int32_t* y);
// The shown key that enters the character (a key captioned with it, any
// case); false when none.
bool FindKeyPoint(char32_t c, int32_t* x, int32_t* y);

int32_t OnPageStep(void* user, const WndMsg& msg, intptr_t extra);
int32_t OnPressStep(void* user, const WndMsg& msg, intptr_t extra);
int32_t OnTypeStep(void* user, const WndMsg& msg, intptr_t extra);
int32_t OnRouteStep(void* user, const WndMsg& msg, intptr_t extra);

}  // namespace nav::app
