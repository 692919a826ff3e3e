// matchlog [--config=FILE] CARD LOG
//
// Replays an NMEA receiver log through the map matcher on the card's road
// map and prints one line per fix:
//   n=<fix> lat=<deg> lon=<deg> type=<match type> link=<col>,<row>,<word>
//   mlat=<deg> mlon=<deg> heading=<deg>
// with link=- when the position is not on a road. CARD is a storage root
// or the map file. Without --config the built-in parameters are used; the
// matcher reads its parameter file as a device file, so the file's folder
// becomes the device root.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nav/matchlog/match_replay.h"
#include "nav/platform/device_fs.h"

int main(int argc, char** argv) {
    std::string config;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--config=", 9) == 0) {
            config = argv[i] + 9;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: matchlog [--config=FILE] CARD LOG\n");
        return 2;
    }
    nav::matchlog::MatchCard card;
    std::string error;
    if (!card.Open(args[0], &error)) {
        std::fprintf(stderr, "matchlog: %s\n", error.c_str());
        return 1;
    }
    std::ifstream in(args[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "matchlog: cannot read %s\n", args[1].c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string configDevicePath;
    if (!config.empty()) {
        std::error_code ec;
        const std::filesystem::path host = std::filesystem::absolute(config, ec);
        if (ec || !nav::platform::DeviceFs::SetRoot(host.parent_path())) {
            std::fprintf(stderr, "matchlog: cannot read %s\n", config.c_str());
            return 1;
        }
        configDevicePath = host.filename().string();
        configDevicePath.insert(0, 1, '\\');
    }
    nav::matchlog::MatchReplay replay(card.db(), card.startPoint(), configDevicePath);
    for (const nav::GpsFix& fix : nav::matchlog::ParseNmeaLog(bytes)) {
        std::printf("%s\n", nav::matchlog::FormatReplayLine(replay.Feed(fix)).c_str());
    }
    return 0;
}
