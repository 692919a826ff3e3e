// Runs a command function of a tool (argc, argv, output file; answers the
// exit code) in the test's process and answers what it printed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace nav::test {

// argv holds the program's name first; the exit code goes to rc.
template <typename Command>
std::string RunCommand(std::vector<std::string> argv, Command command, int* rc) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    std::FILE* out = std::tmpfile();
    if (!out) {
        *rc = -1;
        return {};
    }
    *rc = command(static_cast<int>(args.size()), args.data(), out);
    std::string text;
    std::rewind(out);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    std::fclose(out);
    return text;
}

}  // namespace nav::test
