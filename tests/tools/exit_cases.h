// A tool's refusals as a table: each case's arguments, the exit code the
// tool must end with and a piece of what it must print.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "nav/test/run_program.h"

namespace nav::test {

struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // after the program
    int rc;
    const char* err;  // "" when any output will do
};

// Runs the program once per case, its output (both streams) through outFile.
inline void ExpectExits(const std::string& program, std::span<const ExitCase> cases,
                        const std::filesystem::path& outFile) {
    for (const ExitCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), program);
        const ProgramRun r = RunProgram(args, outFile);
        EXPECT_EQ(r.exitCode, c.rc) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.err), std::string::npos) << c.name << ": " << r.out;
    }
}

}  // namespace nav::test
