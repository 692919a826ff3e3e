/*
 * Prints a card's speed-camera database as text lines for checking. After the arguments pass, the
 * card folder becomes the device root, because every later lookup goes through device paths
 * resolved against that root. The first folder that holds warn.db supplies both the database and
 * warn.inf. The warner loads the database whole, its records are printed by index, and the summary
 * line closes the output.
 */
#include "nav/mapdump/camera_dump.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "nav/core/inf_file.h"
#include "nav/platform/device_fs.h"
#include "nav/traffic/camera_warner.h"

namespace nav::mapdump {

namespace {
namespace camera_dump {

// Hundredths as a decimal without trailing zeros: 5000 "50", 380 "3.8".
std::string Hundredths(uint32_t v) {
    std::string text = std::to_string(v / 100);
    const uint32_t cents = v % 100;
    if (cents != 0) {
        text += '.';
        // The tens digit is written even when it is 0, or 1205 would read "12.5" instead of
        // "12.05".
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text;
}

// The token is copied into the returned string before the loaded file object is destroyed, so the
// caller holds no pointer into it.
std::string Version(std::string_view infPath) {
    const std::unique_ptr<InfFile> inf = InfFile::Load(infPath);
    const InfFile::Entry* entry = InfFile::Find(inf.get(), "version");
    const char* token = entry != nullptr ? InfFile::NextToken(entry, nullptr) : nullptr;
    return token != nullptr ? token : "-";
}

}  // namespace camera_dump
}  // namespace

int RunCameraDump(int argc, char** argv, std::FILE* out, std::FILE* err) {
    if (argc != 3 || std::string(argv[2]) != "--cameras") {
        std::fputs("usage: mapdump CARD --cameras\n", err);
        return 2;
    }
    const std::filesystem::path card = argv[1];
    std::error_code ec;
    if (!std::filesystem::is_directory(card, ec) || !platform::DeviceFs::SetRoot(card)) {
        std::fprintf(err, "mapdump: %s: not a card folder\n", argv[1]);
        return 1;
    }
    // The data folder's copy first, as the program looks there first.
    std::string db;
    for (const char* place : {"\\tavrin\\db\\", "\\"}) {
        const platform::ResolvedPath r = platform::DeviceFs::Resolve(std::string(place) + "warn.db");
        if (r.ok() && std::filesystem::is_regular_file(r.host, ec)) {
            db = place;
            break;
        }
    }
    CameraWarner warner;
    // A read result of 0 counts as failure, and an empty folder name stops the test before a read
    // is tried.
    if (db.empty() || warner.ReadDatabase(db + "warn.db") == 0) {
        std::fprintf(err, "mapdump: %s: no readable warn.db\n", argv[1]);
        return 1;
    }
    const int32_t count = warner.GetPointCount();
    WarnPoint p;
    for (int32_t i = 0; i < count && warner.GetRecord(i, &p); ++i) {
        // Coordinates are stored as whole hundred-thousandths of a degree: 5212345 prints as
        // 52.12345.
        std::fprintf(out, "camera lat=%.5f lon=%.5f type=%u sub=%u dir=%u value=%s unit=%u\n", p.latitude * 1e-5,
                     p.longitude * 1e-5, p.type, p.subKind, p.direction, camera_dump::Hundredths(p.value).c_str(),
                     p.unit);
    }
    std::fprintf(out, "points=%d low_bridges=%u version=%s\n", static_cast<int>(count), warner.HasLowBridgeData(),
                 camera_dump::Version(db + "warn.inf").c_str());
    return 0;
}

}  // namespace nav::mapdump
