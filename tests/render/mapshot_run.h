// Runs the mapshot tool the tests built and reads back the PNG it wrote.
#pragma once

#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace nav::test {

struct ToolRun {
    int code = -1;
    std::string out;
};

// Standard output and the exit code of `mapshot ARGS` (errors dropped).
inline ToolRun Mapshot(const std::string& args) {
    ToolRun r;
    const std::string command = std::string(NAV_MAPSHOT_EXE) + " " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The pixels of a PNG as packed RGB, empty when it cannot be read.
inline std::vector<uint8_t> ReadRgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

}  // namespace nav::test
