// mkcard: builds storage cards for the navigation program.
#include <cstdio>
#include <cstring>
#include <string>

#include "nav/cardbuilder/card_layout.h"

namespace {

void PrintHelp(FILE* out) {
    std::fputs(
        "usage: mkcard layout [--version=V] [--region=R] CARD_DIR\n"
        "\n"
        "  layout   creates CARD_DIR/tavrin/{app,db,save,log} with the files the\n"
        "           program needs to accept the card:\n",
        out);
    for (const auto& f : nav::cardbuilder::RequiredCardFiles()) {
        std::fprintf(out, "             tavrin/%s%s%s\n", f.path, f.withInf ? " (+ .inf)" : "",
                     f.placeholder ? "  [empty placeholder]" : "");
    }
    std::fputs(
        "           Files marked as placeholders are empty for now; their real\n"
        "           contents come from later builder commands. Existing files are\n"
        "           kept; each .inf companion is rewritten with the version, the\n"
        "           MD5 of the file's bytes and the region.\n"
        "\n"
        "CARD_DIR is a storage root: place it directly in the folder that stands\n"
        "for the device root (e.g. DEVICE/Storage Card).\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string cmd = argv[1];
    if (cmd != "layout") {
        std::fprintf(stderr, "mkcard: unknown command '%s'\n", cmd.c_str());
        PrintHelp(stderr);
        return 2;
    }
    nav::cardbuilder::LayoutOptions options;
    std::string cardDir;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--version=", 0) == 0) {
            options.version = a.substr(10);
        } else if (a.rfind("--region=", 0) == 0) {
            options.region = a.substr(9);
        } else if (a == "--help") {
            PrintHelp(stdout);
            return 0;
        } else if (cardDir.empty() && a.rfind("--", 0) != 0) {
            cardDir = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (cardDir.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    std::string error;
    if (!nav::cardbuilder::LayoutCard(cardDir, options, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
