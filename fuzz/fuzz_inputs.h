// What the fuzz targets of the map readers take as input, and the small
// cards they build around it. A target's input is the bytes of the format
// it reads (a section, a level block, a time table) behind a few bytes of
// framing; the card around them is written by the card builder with plain
// pages, so every input byte lands in the section as it is. The seed
// writer uses the same encoders, so seeds and targets agree on the framing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nav/cardbuilder/road_block_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"

namespace nav::fuzz {

// Reads framing off the front of an input; reads past the end give 0 and
// an empty rest.
class InputReader {
public:
    explicit InputReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    // Up to n bytes.
    std::span<const uint8_t> Take(size_t n);
    std::span<const uint8_t> Rest();

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// Seed programs: OUT/<target>/<name> under the folder their command line
// names. RunSeedWriter checks the command line, sets the folder and runs
// `write`; the program's exit code.
void WriteSeed(const std::string& target, const std::string& name, std::span<const uint8_t> bytes);
int RunSeedWriter(int argc, char** argv, const std::function<void()>& write);
const std::filesystem::path& SeedFolder();

void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutU64(std::vector<uint8_t>& out, uint64_t v);

// fuzz_layers: u16 length n, n bytes of a tile index section, then the
// bytes of a block layer section.
std::vector<uint8_t> EncodeLayers(std::span<const uint8_t> tileIndex, std::span<const uint8_t> layer);

// fuzz_road_levels: the level (byte, taken mod 5), the map type (byte:
// 1, 2 or 4 by its value mod 3), the tile record's five link and five node
// counts (u16 each), u16 length n, n bytes of the network level block,
// then the bytes of the geometry level block.
struct RoadLevelInput {
    int level = 0;
    uint8_t mapType = 4;
    std::array<uint16_t, 5> links{};
    std::array<uint16_t, 5> nodes{};
    std::vector<uint8_t> net;
    std::vector<uint8_t> geom;
};
std::vector<uint8_t> EncodeRoadLevel(const RoadLevelInput& in);
RoadLevelInput DecodeRoadLevel(std::span<const uint8_t> bytes);

// fuzz_time_domains: the query time (i64 UTC seconds), the tolerance
// (u16 seconds), u16 word count n, n expression words, then 12-byte
// time-domain records (at most 8191).
struct TimeInput {
    int64_t utc = 0;
    uint16_t toleranceSeconds = 0;
    cardbuilder::NetTimeTable table;
};
std::vector<uint8_t> EncodeTime(const TimeInput& in);
TimeInput DecodeTime(std::span<const uint8_t> bytes);

// A one-tile road map around the level blocks of in (raw bytes on in's
// level, none elsewhere), with a map header of in's map type and one time
// zone; plain pages. Empty when the builder refuses it.
std::vector<uint8_t> RoadMapFile(const RoadLevelInput& in);
// The same with a generated level-0 block: one dead-end link whose table K
// is the given one.
std::vector<uint8_t> TimeTableMapFile(const cardbuilder::NetTimeTable& table);

// A road map container opened from memory, with its database, map header
// and layer numbering, as the program opens a card.
class OpenedMap {
public:
    OpenedMap();
    ~OpenedMap();
    bool Open(std::vector<uint8_t> bytes);
    MapDb& db() { return db_; }

private:
    ContainerFile file_{1};
    MapDb db_;
};

}  // namespace nav::fuzz
