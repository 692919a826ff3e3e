#include "nav/cardbuilder/poi_set_writer.h"

#include <system_error>
#include <vector>

#include "nav/cardbuilder/container_writer.h"

namespace nav::cardbuilder {

// A field of one colour in a dark frame, with a mark of a second colour
// (a rising diagonal band) so that rows and columns differ.
BmpPicture PoiSetIcon(uint32_t field, uint32_t mark) {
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

BmpPicture PoiSetIconForName(const std::string& name) {
    // FNV-1a: the same name gives the same icon on every build.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // A mid-dark field, so that the light mark and the dark frame both show.
    const uint32_t field = (h & 0x7F7F7F) + 0x202020;
    return PoiSetIcon(field, 0xF0F0F0);
}

BmpPicture DemoCampsitesIcon() { return PoiSetIcon(0x2E8B57, 0xF0E68C); }

bool WritePoiSetIcon(const std::filesystem::path& folder, const std::string& name, const BmpPicture& icon,
                     std::string* error) {
    BmpOptions options;
    options.bitsPerPixel = 24;
    return WriteBmpFile(folder / (name + ".bmp"), icon, options, error);
}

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
    return WritePoiSetIcon(folder, name, icon, error);
}

bool WriteDemoPoiSets(const std::filesystem::path& cardDir, std::string* error) {
    const std::filesystem::path folder = cardDir / "upidb";
    return WritePoiSet(folder, "Campsites", DemoCampsitesIcon(), error) && WriteDemoGuideSets(cardDir, error);
}

bool WriteDemoGuideSets(const std::filesystem::path& cardDir, std::string* error) {
    const std::filesystem::path folder = cardDir / "upidb";
    return WritePoiSet(folder, "Halvek_UK", PoiSetIcon(0x1E4FA0, 0xFFFFFF), error) &&
           WritePoiSet(folder, "Brisel_EU", PoiSetIcon(0xB22222, 0xFFD700), error);
}

}  // namespace nav::cardbuilder
