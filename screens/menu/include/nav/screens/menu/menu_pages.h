// The pages the main menu (and the pages under it) open, by the class name
// of the target. The program registers a maker for every page that exists;
// a target without one opens the titled placeholder page named after its
// class, so every entry leads somewhere until its screen is built.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"

namespace nav {

class Widget;

// The menu's requests are the toolkit's page requests: one table serves
// every library.
using MenuPageRequest = PageRequest;
using MenuPageMaker = PageMakerFn;

// Installs the maker of one target; an empty maker removes it.
void SetMenuPageMaker(std::string_view target, MenuPageMaker maker);
// Every maker removed (tests, and a second run in one process).
void ResetMenuPageMakers();
// The target's page: its maker's, else the placeholder named after the
// class. Never null for a target without a maker.
Page* MakeMenuPage(const MenuPageRequest& request);
// Installs the makers of the pages this library builds (the program calls
// it once at start; tests that open them too).
void RegisterMenuPages();

}  // namespace nav
