#include "nav/cardbuilder/poi_set_writer.h"

#include <system_error>
#include <vector>

#include "nav/cardbuilder/container_writer.h"

namespace nav::cardbuilder {

namespace {

// A square icon: a field of one colour in a dark frame, with a mark of a
// second colour (a rising diagonal band) so that rows and columns differ.
BmpPicture Icon(uint32_t field, uint32_t mark) {
    constexpr int kSize = 24;
    BmpPicture p;
    p.width = kSize;
    p.height = kSize;
    p.rgb.resize(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            uint32_t c = field;
            if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) {
                c = 0x202020;
            } else if (x + y >= kSize - 3 && x + y <= kSize + 1) {
                c = mark;
            }
            p.rgb[static_cast<size_t>(y * kSize + x)] = c;
        }
    }
    return p;
}

}  // namespace

bool WritePoiSet(const std::filesystem::path& folder, const std::string& name, const BmpPicture& icon,
                 std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    ContainerWriter set;
    const std::vector<uint8_t> section(name.begin(), name.end());
    set.AddSection(section);
    if (!set.WriteFile(folder / (name + ".upi"), error)) return false;
    BmpOptions options;
    options.bitsPerPixel = 24;
    return WriteBmpFile(folder / (name + ".bmp"), icon, options, error);
}

bool WriteDemoPoiSets(const std::filesystem::path& cardDir, std::string* error) {
    const std::filesystem::path folder = cardDir / "upidb";
    return WritePoiSet(folder, "Campsites", Icon(0x2E8B57, 0xF0E68C), error) &&
           WritePoiSet(folder, "Halvek_UK", Icon(0x1E4FA0, 0xFFFFFF), error) &&
           WritePoiSet(folder, "Brisel_EU", Icon(0xB22222, 0xFFD700), error);
}

}  // namespace nav::cardbuilder
