// The demo town's card with a location table made from its main roads and
// the demo's traffic file gzipped onto the card, on a device whose tuner
// keeps the TMC manager.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tavrin_run_support.h"

namespace tavrin_test {

inline fs::path TrafficDevice(const fs::path& dir) {
    const fs::path device = dir / "device";
    PutCardOnDevice(Card(NAV_DEMO_OSM, "de", Voices::kNone, {"--tmc-synth=12,10"}), device);
    const std::string xml = ReadText(NAV_DEMO_TRAFFIC);
    EXPECT_FALSE(xml.empty());
    gzFile gz = gzopen((device / "Storage Card" / "itis.xml.gz").string().c_str(), "wb");
    EXPECT_NE(gz, nullptr);
    if (gz != nullptr) {
        EXPECT_EQ(gzwrite(gz, xml.data(), static_cast<unsigned>(xml.size())), static_cast<int>(xml.size()));
        gzclose(gz);
    }
    // The TMC manager stays only with a tuner: platform 1's port tuner on
    // a band of one station without traffic messages, which it keeps
    // seeking past.
    std::ofstream(device / "band.txt") << "1000 9\n";
    std::ofstream(device / "host.ini") << "tuner_band=band.txt\n";
    return device;
}

}  // namespace tavrin_test
