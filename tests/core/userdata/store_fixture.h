// A device root with fresh save files (ext and bext, 0x20000 bytes of
// 0xFF each, as start-up makes them) for the user-data store tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "nav/platform/debug_out.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav::test {

inline constexpr const char* kExtPath = "\\save\\ext";
inline constexpr const char* kBextPath = "\\save\\bext";
inline constexpr size_t kRecordBytes = 0x10000;

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        ResetFiles();
        platform::SetDebugCapture(200);
    }
    void TearDown() override {
        platform::SetDebugCapture(0);
        platform::DeviceFs::ClearRoot();
    }

    std::filesystem::path Ext() const { return root_.path() / "save" / "ext"; }
    std::filesystem::path Bext() const { return root_.path() / "save" / "bext"; }

    void ResetFiles() {
        for (const auto& p : {Ext(), Bext()}) {
            std::ofstream(p, std::ios::binary | std::ios::trunc)
                << std::string(2 * kRecordBytes, '\xFF');
        }
    }

    // Puts every descriptor this process holds on `file` on a read-only
    // descriptor of it: reads go on working, every write fails from now on,
    // as when the flash refuses writes after the files were opened. Answers
    // how many descriptors were swapped.
    static int FailWritesTo(const std::filesystem::path& file) {
        const std::filesystem::path target = std::filesystem::canonical(file);
        std::vector<int> fds;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            const std::filesystem::path link = std::filesystem::read_symlink(e.path(), ec);
            if (!ec && link == target) fds.push_back(std::stoi(e.path().filename().string()));
        }
        int swapped = 0;
        for (const int fd : fds) {
            const int ro = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            if (ro < 0) continue;
            if (::dup2(ro, fd) == fd) ++swapped;
            ::close(ro);
        }
        return swapped;
    }

    // Record i as it lies in its file (i mod 2) at (i / 2) x 64 KB.
    std::vector<uint8_t> FileRecord(int i) const {
        const std::vector<uint8_t> all = ReadFileBytes(i % 2 ? Bext() : Ext());
        const size_t at = static_cast<size_t>(i / 2) * kRecordBytes;
        if (all.size() < at + kRecordBytes) return {};
        return {all.begin() + at, all.begin() + at + kRecordBytes};
    }

    void PatchFile(int record, size_t offset, const std::vector<uint8_t>& bytes) const {
        std::fstream f(record % 2 ? Bext() : Ext(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>((record / 2) * kRecordBytes + offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    TempDir root_;
};

}  // namespace nav::test
