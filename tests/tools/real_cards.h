// Cards of the real extracts (data/osm) that the program tests drive on:
// each built by mkcard once for the test binary, on first use, and removed
// when the binary ends.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nav/test/real_extracts.h"
#include "nav/test/run_program.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

// The card folder of the extract "<name>.osm.pbf"; false with mkcard's
// output in *error when it could not be built.
inline bool RealCard(const std::string& name, std::filesystem::path* card, std::string* error) {
    struct Built {
        bool ok = false;
        std::string out;
    };
    static std::mutex mutex;
    static std::unique_ptr<TempDir> dir;
    static std::map<std::string, Built> built;
    std::lock_guard lk(mutex);
    if (!dir) dir = std::make_unique<TempDir>();
    *card = dir->path() / name;
    auto it = built.find(name);
    if (it == built.end()) {
        const ProgramRun r = RunProgram({NAV_MKCARD_EXE, RealExtractPath(name + ".osm.pbf"), card->string()},
                                        dir->path() / (name + "-mkcard.txt"));
        it = built.emplace(name, Built{r.exitCode == 0, r.out}).first;
    }
    *error = it->second.out;
    return it->second.ok;
}

}  // namespace nav::test
