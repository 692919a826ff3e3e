// A fresh directory under the system temp folder, removed on destruction.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nav::test {

class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

    // Writes a file (creating parent folders) and answers its path.
    std::filesystem::path WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) const;
    std::filesystem::path WriteFile(const std::string& rel, const std::string& text) const;

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p);

}  // namespace nav::test
