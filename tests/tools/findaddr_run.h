// findaddr run in the test's process, and cards built for it as mkcard
// builds them: shared by the findaddr tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/findaddr/find_addr.h"
#include "nav/test/key_value_lines.h"
#include "nav/test/run_command.h"

namespace nav::findaddr_run {

using Line = test::KeyValueLine;

struct Result {
    int rc = -1;
    std::vector<Line> lines;
    std::string text;
    std::string err;
};

inline Result FindAddr(const std::filesystem::path& card, std::vector<std::string> args) {
    args.insert(args.begin(), {"findaddr", card.string()});
    Result r;
    std::FILE* err = std::tmpfile();
    r.text = test::RunCommand(
        args, [&](int argc, char** argv, std::FILE* out) { return findaddr::RunFindAddr(argc, argv, out, err); },
        &r.rc);
    if (err) {
        std::rewind(err);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) r.err.append(buffer, n);
        std::fclose(err);
    }
    r.lines = test::KeyValueLines(r.text);
    return r;
}

inline std::filesystem::path RepositoryTexts() {
    const char* data = std::getenv("NAV_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "texts";
}

// Builds the extract into a card folder as mkcard does, with the text
// archive of the repository's languages; false with a test failure.
inline bool BuildCard(const std::string& osm, const std::filesystem::path& card, cardbuilder::OsmBuildStats* stats,
                      bool texts) {
    std::string error;
    cardbuilder::OsmCardOptions options;
    if (!cardbuilder::BuildCardFromOsm(osm, card, options, stats, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (!texts) return true;
    const std::filesystem::path t = RepositoryTexts();
    if (!cardbuilder::WriteStringArc(card / "tavrin" / "app" / "string.arc", {t / "en.txt", t / "fr.txt", t / "de.txt"},
                                     &error, cardbuilder::AddCardTexts)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

// The answers of a batch: per query its lines and its exit code.
struct BatchAnswer {
    int rc = -1;
    std::vector<Line> lines;
};

// Runs the queries (each a list of step arguments) through --batch on one
// open card; a test failure when the run itself fails.
inline std::vector<BatchAnswer> FindAddrBatch(const std::filesystem::path& card, const std::filesystem::path& file,
                                              const std::vector<std::vector<std::string>>& queries) {
    std::FILE* f = std::fopen(file.string().c_str(), "w");
    if (!f) {
        ADD_FAILURE() << file;
        return {};
    }
    for (const auto& q : queries) {
        std::string line;
        for (const std::string& a : q) line += (line.empty() ? "" : "\t") + a;
        std::fprintf(f, "%s\n", line.c_str());
    }
    std::fclose(f);
    const Result r = FindAddr(card, {"--batch", file.string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::vector<BatchAnswer> out(1);
    for (const Line& l : r.lines) {
        if (l.count("query")) {
            out.back().rc = std::atoi(l.at("rc").c_str());
            out.emplace_back();
        } else {
            out.back().lines.push_back(l);
        }
    }
    out.pop_back();
    EXPECT_EQ(out.size(), queries.size()) << r.err;
    return out;
}

}  // namespace nav::findaddr_run
