/*
 * Turns fuzz input bytes into typed inputs and back, and wraps those inputs in small one-tile road
 * maps held in memory. The encoders append fields in the order the decoders take them through
 * InputReader, so a change to one side needs the same change on the other. RoadMapFile and
 * TimeTableMapFile share the helpers Header, PlainPages and Build; an empty vector is their
 * failure result, and OpenedMap::Open turns it down. Seeds go below a folder kept in one
 * file-level variable, which RunSeedWriter sets before any seed is written.
 */
#include "fuzz_inputs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/road_map_writer.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"

namespace nav::fuzz {

uint8_t InputReader::U8() {
    const auto b = Take(1);
    return b.empty() ? 0 : b[0];
}

uint16_t InputReader::U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }

uint32_t InputReader::U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

uint64_t InputReader::U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }

// Clamping n keeps at_ at or below the input size, so the subtraction cannot wrap. With 3 bytes
// left, Take(5) gives those 3 and the next call gives an empty span. The result points into the
// input, which must outlive it.
std::span<const uint8_t> InputReader::Take(size_t n) {
    n = std::min(n, bytes_.size() - at_);
    const auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
}

std::span<const uint8_t> InputReader::Rest() { return Take(bytes_.size() - at_); }

namespace {
// Empty until RunSeedWriter assigns it; a WriteSeed before that would resolve its target against
// the current directory.
std::filesystem::path gSeedFolder;
}  // namespace

void WriteSeed(const std::string& target, const std::string& name, std::span<const uint8_t> bytes) {
    const std::filesystem::path dir = gSeedFolder / target;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const std::filesystem::path& SeedFolder() { return gSeedFolder; }

int RunSeedWriter(int argc, char** argv, const std::function<void()>& write) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argc > 0 ? argv[0] : "fuzz_seeds");
        return 2;
    }
    // Set before the callback runs, because WriteSeed builds its paths from it.
    gSeedFolder = argv[1];
    write();
    return 0;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    // Low byte first: 0x1234 is stored as 34 12. PutU32 and PutU64 build on this and keep the same
    // order.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, static_cast<uint16_t>(v));
    PutU16(out, static_cast<uint16_t>(v >> 16));
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}

std::vector<uint8_t> EncodeLayers(std::span<const uint8_t> tileIndex, std::span<const uint8_t> layer) {
    std::vector<uint8_t> out;
    // The length must fit 16 bits, and the copy below uses the same cap so that length and bytes
    // agree. Of a 70000-byte index, 65535 bytes are kept and the layer follows directly.
    PutU16(out, static_cast<uint16_t>(std::min<size_t>(tileIndex.size(), 0xFFFF)));
    out.insert(out.end(), tileIndex.begin(), tileIndex.begin() + std::min<size_t>(tileIndex.size(), 0xFFFF));
    out.insert(out.end(), layer.begin(), layer.end());
    return out;
}

std::vector<uint8_t> EncodeRoadLevel(const RoadLevelInput& in) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(in.level));
    // Inverse of kTypes in DecodeRoadLevel: type 1 becomes 0, type 2 becomes 1, and anything else
    // becomes 2, which reads back as 4.
    out.push_back(in.mapType == 1 ? 0 : in.mapType == 2 ? 1 : 2);
    for (uint16_t v : in.links) PutU16(out, v);
    for (uint16_t v : in.nodes) PutU16(out, v);
    PutU16(out, static_cast<uint16_t>(in.net.size()));
    out.insert(out.end(), in.net.begin(), in.net.end());
    out.insert(out.end(), in.geom.begin(), in.geom.end());
    return out;
}

RoadLevelInput DecodeRoadLevel(std::span<const uint8_t> bytes) {
    InputReader r(bytes);
    RoadLevelInput in;
    // The remainder makes every byte value a usable level, 0 to 4; a byte of 7 selects level 2.
    // The map type below is picked the same way, so a byte of 5 gives index 2, type 4.
    in.level = r.U8() % 5;
    static constexpr uint8_t kTypes[3] = {1, 2, 4};
    in.mapType = kTypes[r.U8() % 3];
    for (uint16_t& v : in.links) v = r.U16();
    for (uint16_t& v : in.nodes) v = r.U16();
    // A length larger than what is left yields a shorter net block and then an empty geom, not an
    // error.
    const auto net = r.Take(r.U16());
    in.net.assign(net.begin(), net.end());
    const auto geom = r.Rest();
    in.geom.assign(geom.begin(), geom.end());
    return in;
}

std::vector<uint8_t> EncodeTime(const TimeInput& in) {
    std::vector<uint8_t> out;
    PutU64(out, static_cast<uint64_t>(in.utc));
    PutU16(out, in.toleranceSeconds);
    PutU16(out, static_cast<uint16_t>(in.table.words.size()));
    for (uint16_t w : in.table.words) PutU16(out, w);
    for (const cardbuilder::NetTimeRecord& rec : in.table.records) {
        PutU32(out, rec.start);
        PutU32(out, rec.end);
        PutU32(out, rec.invalid);
    }
    return out;
}

TimeInput DecodeTime(std::span<const uint8_t> bytes) {
    InputReader r(bytes);
    TimeInput in;
    in.utc = static_cast<int64_t>(r.U64());
    in.toleranceSeconds = r.U16();
    const uint16_t words = r.U16();
    // The word count is honoured even when the input ends early; the words not there are read as
    // 0.
    for (uint16_t i = 0; i < words; ++i) in.table.words.push_back(r.U16());
    // Records carry no count: whole 12-byte pieces are taken until fewer remain or the cap is
    // reached. From 30 bytes come two records, and the last 6 bytes are dropped.
    for (auto rest = r.Rest(); rest.size() >= 12 && in.table.records.size() < 0x1FFF; rest = rest.subspan(12)) {
        InputReader rec(rest.first(12));
        // A braced list is evaluated left to right, which keeps the three reads in the order
        // EncodeTime wrote them.
        in.table.records.push_back({rec.U32(), rec.U32(), rec.U32()});
    }
    return in;
}

namespace {

cardbuilder::MapHeaderFields Header(uint8_t mapType) {
    cardbuilder::MapHeaderFields h;
    h.mapType = mapType;
    h.zones = {cardbuilder::HeaderZone{60, true, 60, cardbuilder::ZoneRuleWord(3, 1, 6, 120),
                                       cardbuilder::ZoneRuleWord(10, 1, 6, 120)}};
    return h;
}

cardbuilder::ContainerOptions PlainPages() {
    cardbuilder::ContainerOptions o;
    o.layout = cardbuilder::ContainerLayout::kNoTable;
    return o;
}

std::vector<uint8_t> Build(const cardbuilder::RoadMapWriter& w) {
    cardbuilder::ContainerWriter container;
    std::string error;
    std::vector<uint8_t> bytes;
    // The error text is dropped, so callers see only the empty result.
    if (!w.BuildContainer(&container, &error) || !container.Build(&bytes, &error)) return {};
    return bytes;
}

// One link from node 0 to node 1, both dead ends.
cardbuilder::NetLevelBlock OneLink() {
    cardbuilder::NetLevelBlock b;
    b.groups.resize(2);
    b.lengths.push_back(10 | 0xC000);
    b.startNodes.push_back(0);
    b.endNodes.push_back(1);
    b.attrs.push_back(5 << 5);
    b.groups[1].push_back({});
    b.groups[1].push_back({});
    return b;
}

}  // namespace

std::vector<uint8_t> RoadMapFile(const RoadLevelInput& in) {
    cardbuilder::RoadMapWriter w(Header(in.mapType), PlainPages());
    cardbuilder::RoadTileBlocks tile;
    // The counts come straight from the input and are not matched to the blocks, so readers also
    // meet records that disagree with their data.
    tile.record.linkCounts = in.links;
    tile.record.nodeCounts = in.nodes;
    // Levels other than the fuzzed one hold a minimal block where the
    // record counts links; the fuzzed level's bytes replace its block.
    for (size_t k = 0; k < 5; ++k) tile.net[k].groups.resize(1);
    w.AddTile(tile);
    w.SetRawNetBlock(0, in.level, in.net);
    w.SetRawGeomBlock(0, in.level, in.geom);
    return Build(w);
}

std::vector<uint8_t> TimeTableMapFile(const cardbuilder::NetTimeTable& table) {
    cardbuilder::RoadMapWriter w(Header(4), PlainPages());
    cardbuilder::RoadTileBlocks tile;
    // The counts match OneLink, one link and two nodes, and the geometry below likewise gets one
    // shape and two node points.
    tile.record.linkCounts = {1, 0, 0, 0, 0};
    tile.record.nodeCounts = {2, 0, 0, 0, 0};
    tile.net[0] = OneLink();
    tile.net[0].timeTable = table;
    tile.geom[0].shapes.resize(1);
    tile.geom[0].nodes = {{100, 200}, {101, 201}};
    w.AddTile(tile);
    return Build(w);
}

OpenedMap::OpenedMap() = default;

OpenedMap::~OpenedMap() {
    // The database was opened on a pointer to file_, so it is closed first.
    db_.Close();
    file_.Close();
}

bool OpenedMap::Open(std::vector<uint8_t> bytes) {
    RegisterMapHeaderPart();
    if (bytes.empty() || file_.OpenMemory(std::move(bytes), "fuzz") != 0) return false;
    // The header can be read only once the database is open, so the layers get a provisional
    // numbering here and are numbered again from the header below. A false return may leave the
    // file or database open; the destructor closes both.
    NumberMapLayers(db_.layers(), 4, false, false, false, false, false, false);
    if (db_.Open(&file_, 1 << 16) != 0) return false;
    const MapHeader* header = GetMapHeader(&db_);
    if (!header) return false;
    NumberMapLayersFor(db_.layers(), *header, false);
    return true;
}

}  // namespace nav::fuzz
