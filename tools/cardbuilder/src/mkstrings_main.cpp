// mkstrings: writes string.arc from the plain text sources, one per
// language, in the order of the UI languages.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(
            "usage: mkstrings OUT.arc SOURCE...\n"
            "\n"
            "Writes the text archive OUT.arc with one language per SOURCE, in the\n"
            "order given (the first is UI language 0). The sources are the text\n"
            "files of tools/cardbuilder/texts (en.txt, de.txt, ...).\n",
            argc < 3 ? stderr : stdout);
        return argc < 3 ? 2 : 0;
    }
    std::vector<std::filesystem::path> sources(argv + 2, argv + argc);
    std::string error;
    if (!nav::cardbuilder::WriteStringArc(argv[1], sources, &error)) {
        std::fprintf(stderr, "mkstrings: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
