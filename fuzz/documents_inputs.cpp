/*
 * Maps device paths onto a temporary host folder: the first use creates the folder and makes it
 * the DeviceFs root, and each write splits its path at the backslashes to build the host file
 * beneath it.
 */
#include "documents_inputs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "nav/platform/device_fs.h"

namespace nav::fuzz {

namespace {

std::filesystem::path gRoot;

void RemoveRoot() {
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
}

}  // namespace

const std::filesystem::path& DocumentRoot() {
    static const bool made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nav-fuzz-doc-XXXXXX").string();
        const char* dir = ::mkdtemp(pattern.data());
        if (!dir || !platform::DeviceFs::SetRoot(dir)) std::abort();
        gRoot = dir;
        // Registered after gRoot was constructed, so at exit it runs before gRoot is destroyed and
        // still finds the path.
        std::atexit(RemoveRoot);
        return true;
    }();
    (void)made;
    return gRoot;
}

std::string WriteDocument(std::string_view devicePath, std::span<const uint8_t> bytes) {
    std::filesystem::path host = DocumentRoot();
    std::string part;
    for (const char c : devicePath) {
        if (c == '\\') {
            // A leading or doubled backslash gives an empty part, which is skipped.
            if (!part.empty()) host /= part;
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    std::filesystem::create_directories(host);
    host /= part;
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return std::string(devicePath);
}

}  // namespace nav::fuzz
