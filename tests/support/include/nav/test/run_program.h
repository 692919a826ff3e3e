// Runs a program the tests built, without a shell, and waits for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nav::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not start or did not exit normally
    std::string out;    // what it wrote to outFile
};

enum class ErrorOutput { kWithOutput, kApart };

// args[0] is the program's path. Standard output goes to outFile (and is
// read back into out); standard error goes there too, or with kApart to
// outFile + ".err".
ProgramRun RunProgram(std::vector<std::string> args, const std::filesystem::path& outFile,
                      ErrorOutput error = ErrorOutput::kWithOutput);

}  // namespace nav::test
