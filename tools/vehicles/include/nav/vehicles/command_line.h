// The `vehicles` command line (its contract is at the top of
// vehicles_main.cpp): the device root, the host configuration's
// --KEY=VALUE arguments, feature bytes and one action.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace nav::vehicles {

enum class Action { kNone, kList, kAdd, kReplace, kCurrent, kDelete };

struct CommandLine {
    std::string root;
    std::vector<std::string> hostArgs;           // handed to the host configuration's reader
    std::vector<std::pair<int, int>> features;   // feature byte 292..441, value 0..255
    Action action = Action::kNone;
    std::string fieldArg;                            // --add, --replace
    int index = -1;                              // --replace, --current, --delete
};

// argv[1..argc) into *c. False with the message for the user.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* c, std::string* error);

}  // namespace nav::vehicles
