// findaddr run in the test's process, and cards built for it as mkcard
// builds them: shared by the findaddr tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/findaddr/find_addr.h"
#include "tool_run.h"

namespace nav::findaddr_run {

using tool_run::BatchAnswer;
using tool_run::Line;
using tool_run::RepositoryTexts;
using tool_run::Result;

inline Result FindAddr(const std::filesystem::path& card, std::vector<std::string> args) {
    args.insert(args.begin(), {"findaddr", card.string()});
    return tool_run::Run([](int argc, char** argv, std::FILE* out,
                            std::FILE* err) { return findaddr::RunFindAddr(argc, argv, out, err); },
                         std::move(args));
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
    return !texts || tool_run::WriteCardTexts(card);
}

// Runs the queries (each a list of step arguments) through --batch on one
// open card; a test failure when the run itself fails.
inline std::vector<BatchAnswer> FindAddrBatch(const std::filesystem::path& card, const std::filesystem::path& file,
                                              const std::vector<std::vector<std::string>>& queries) {
    return tool_run::RunBatch([&](std::vector<std::string> args) { return FindAddr(card, std::move(args)); }, file,
                              queries);
}

}  // namespace nav::findaddr_run
