/*
 * Turns the program's arguments into one CommandLine in a single pass from left to right. Exact
 * action names are tried first, then --feature=, then other --KEY=VALUE words, which are only
 * collected here, and last a bare word as the device root. An action's operands are taken from the
 * words behind it by moving the loop's own index. Numbers go through ParseIndex, while the FIELDS
 * text is stored unread and its syntax is checked later by ApplyFields.
 */
#include "nav/vehicles/command_line.h"

#include <string_view>

#include "nav/vehicles/profile_fields.h"

namespace nav::vehicles {

namespace {

// "BYTE:VALUE" with a feature byte and a byte value, as tavrin takes it.
bool ParseFeature(std::string_view text, std::pair<int, int>* out) {
    // "435:1" gives {435, 1}. With a second colon the rest stays in the value part, where
    // ParseIndex refuses it.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    int byte = 0, value = 0;
    if (!ParseIndex(text.substr(0, colon), &byte) || !ParseIndex(text.substr(colon + 1), &value)) return false;
    if (byte < 292 || byte > 441 || value > 255) return false;
    *out = {byte, value};
    return true;
}

}  // namespace

// Expects a fresh *c, since kNone and an empty root stand for "not given yet". After a failure *c
// may be partly filled.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* c, std::string* error) {
    auto setAction = [&](Action a) {
        if (c->action != Action::kNone) {
            *error = "give one of --list, --add, --replace, --current, --delete";
            return false;
        }
        c->action = a;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Moves i onto the operand so that the loop does not read it again as an argument. The
        // word is taken whatever it looks like: after --add even "--list" becomes the FIELDS text.
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                *error = std::string(argv[i]) + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        auto nextIndex = [&]() {
            const char* n = next("an index");
            if (n == nullptr) return false;
            if (!ParseIndex(n, &c->index)) {
                *error = std::string(n) + " is no profile index";
                return false;
            }
            return true;
        };
        if (arg == "--list") {
            if (!setAction(Action::kList)) return false;
        } else if (arg == "--add") {
            if (!setAction(Action::kAdd)) return false;
            const char* s = next("a FIELDS argument");
            if (s == nullptr) return false;
            c->fieldArg = s;
        } else if (arg == "--replace") {
            if (!setAction(Action::kReplace) || !nextIndex()) return false;
            const char* s = next("a FIELDS argument");
            if (s == nullptr) return false;
            c->fieldArg = s;
        } else if (arg == "--current") {
            if (!setAction(Action::kCurrent) || !nextIndex()) return false;
        } else if (arg == "--delete") {
            if (!setAction(Action::kDelete) || !nextIndex()) return false;
        } else if (arg.rfind("--feature=", 0) == 0) {
            // Has to be tested before the general --KEY=VALUE branch, which would pass it to the
            // host configuration.
            std::pair<int, int> f;
            if (!ParseFeature(arg.substr(10), &f)) {
                *error = "--feature needs BYTE:VALUE with a feature byte 292..441";
                return false;
            }
            c->features.push_back(f);
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string_view::npos) {
            // The host device's configuration; its reader refuses keys it
            // does not know.
            c->hostArgs.emplace_back(arg);
        } else if (arg.rfind("-", 0) != 0 && c->root.empty()) {
            c->root = std::string(arg);
        } else {
            *error = std::string(argv[i]) + ": unknown argument";
            return false;
        }
    }
    if (c->root.empty() || c->action == Action::kNone) {
        *error = "a device root and one action are needed";
        return false;
    }
    return true;
}

}  // namespace nav::vehicles
