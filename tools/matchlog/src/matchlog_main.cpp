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
//
// matchlog --check CARD N SEED [--noise=M] [--verbose]
//
// The matching check: N simulated drives along routes of the card (2 to
// 6 km, one fix a second with noise of M metres standard deviation east
// and north, 8 by default), once with noise drawn anew
// every second and once with noise that drifts (each second keeps 90 % of
// the previous error), each replayed through the matcher. Prints one line
// per noise kind:
//   noise= drives= fixes= fixes_within_15= matched_within_15= worse_by_30=
//   worst_excess_m= farthest_from_fix_m=
// (--verbose: also every position more than 30 m worse than its fix).
// Exit 0 when the matched positions lie within 15 m of the truth at least
// as often as the raw fixes with independent noise and on at least 90 %
// of the fixes with drifting noise, and no more than 1 % of them are more
// than 30 m worse than their fix.
//
// matchlog --dense-city FILE
//
// Writes the drive generator's dense town (a grid of short links, a dual
// carriageway, parallel roads 20 to 30 m apart, an underpass and a tunnel)
// as OpenStreetMap XML, for mkcard and the check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nav/matchlog/match_check.h"
#include "nav/matchlog/match_replay.h"
#include "nav/platform/device_fs.h"

namespace {

int Check(const std::vector<std::string>& args, bool verbose, double noiseM) {
    char* end = nullptr;
    const long n = std::strtol(args[1].c_str(), &end, 10);
    if (*end != 0 || n < 1 || n > 100000) return 2;
    const unsigned long seed = std::strtoul(args[2].c_str(), &end, 10);
    if (*end != 0) return 2;
    nav::matchlog::MatchCheck check;
    const std::string error = check.Open(args[0]);
    if (!error.empty()) {
        std::fprintf(stderr, "matchlog: %s\n", error.c_str());
        return 1;
    }
    bool ok = true;
    for (const bool drifting : {false, true}) {
        nav::matchlog::MatchCheckOptions o;
        o.drives = static_cast<int>(n);
        o.seed = static_cast<uint32_t>(seed);
        o.noise = drifting ? nav::drivesim::DriftingNoise(noiseM) : nav::drivesim::IndependentNoise(noiseM);
        const nav::matchlog::MatchCheckSummary s = check.Run(o);
        if (verbose) std::fputs(nav::matchlog::FormatMatchStrays(s).c_str(), stdout);
        std::printf("%s\n", nav::matchlog::FormatMatchCheck(s, drifting ? "drifting" : "independent").c_str());
        ok &= s.fixes > 0 && s.worse * 100 <= s.fixes;
        ok &= drifting ? s.matchedNear * 10 >= s.fixes * 9 : s.matchedNear >= s.fixesNear;
    }
    return ok ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--dense-city") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: matchlog --dense-city FILE\n");
            return 2;
        }
        std::ofstream out(argv[2], std::ios::binary);
        out << nav::drivesim::DenseCityOsm();
        out.close();
        if (!out) {
            std::fprintf(stderr, "matchlog: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
        std::vector<std::string> args;
        bool verbose = false;
        double noiseM = 8;
        bool usage = false;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--verbose") == 0) {
                verbose = true;
            } else if (std::strncmp(argv[i], "--noise=", 8) == 0) {
                char* end = nullptr;
                noiseM = std::strtod(argv[i] + 8, &end);
                usage |= *end != 0 || !(noiseM >= 0 && noiseM <= 100);
            } else {
                args.emplace_back(argv[i]);
            }
        }
        const int rc = !usage && args.size() == 3 ? Check(args, verbose, noiseM) : 2;
        if (rc == 2) std::fprintf(stderr, "usage: matchlog --check CARD N SEED [--noise=M] [--verbose]\n");
        return rc;
    }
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
        std::fprintf(stderr, "usage: matchlog [--config=FILE] CARD LOG\n"
                             "       matchlog --check CARD N SEED [--noise=M] [--verbose]\n"
                             "       matchlog --dense-city FILE\n");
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
