/*
 * Makes a fresh directory for each TempDir and deletes it with its contents when the object ends;
 * the helpers write files below it and read files back as bytes.
 */
#include "nav/test/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace nav::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto p = base / ("nav-test-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)) + "-" +
                         std::to_string(std::rand()));
        std::error_code ec;
        // A name already taken also gives false, so the loop tries the next counter value and
        // never adopts an existing directory.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights are added back first, as remove_all cannot empty a directory that lacks them.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::WriteFile(const std::string& rel,
                                         const std::vector<uint8_t>& bytes) const {
    auto p = path_ / rel;
    // ofstream creates no directories: for "a/b.txt" the folder a must exist first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::filesystem::path TempDir::WriteFile(const std::string& rel, const std::string& text) const {
    return WriteFile(rel, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace nav::test
