// `tavrin --menu-entries`: the main menu as the device and its card would
// show it, printed instead of shown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>

#include "nav/ui/wnd_msg.h"

namespace nav::app {

// "BYTE:VALUE" with both parts decimal, VALUE 0..255.
bool ParseBytePair(const char* text, std::pair<int, int>* out);
// The same, BYTE one of the feature bytes (292..441).
bool ParseFeatureOverride(const char* text, std::pair<int, int>* out);

// Whether the command line asks for the menu entries.
bool IsMenuEntriesCommand(int argc, char** argv);

// Loads the platform profile and the card as a start does, applies the
// overrides (after the map header), builds the menu on an unseen screen
// and prints what the `menu` script step prints for it, without the tab and
// arrow lines. 0 when printed, 1 without a usable card or device, 2 for a
// bad option. defaultRoot: the device root without --root.
int MenuEntriesMain(int argc, char** argv, const char* defaultRoot, std::FILE* out, std::FILE* err);

// The `menu` script step on the user-interface thread (a message hook):
// the open menu's lines, with its tabs and page arrows, or `menu none`.
int32_t OnMenuStep(void* user, const WndMsg& msg, intptr_t extra);

}  // namespace nav::app
