// The demonstration pages of `tavrin --showcase NAME`: one page of the
// toolkit opened over what the program shows, with check lines on
// standard output (UTF-8, '"' and '\' escaped with '\'), each starting
// "showcase <name>" (NAME up to its first ':').
#pragma once

#include <string>

namespace nav::app {

// The names and their arguments, one a line, for --help.
const char* ShowcaseHelp();
// True when NAME is one the showcase knows and its arguments are well
// formed; else false with the reason.
bool CheckShowcase(const std::string& name, std::string* error);
// Before the application thread starts; empty for none.
void SetShowcase(const std::string& name);
// True when a showcase was asked for.
bool ShowcaseSet();
// On the user-interface thread once the window manager and the image sets
// are ready: opens the page (nothing without a showcase).
void OpenShowcase();

}  // namespace nav::app
