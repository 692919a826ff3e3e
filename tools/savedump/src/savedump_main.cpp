// savedump ROOT recent|lastroute|searches|favourites|plans|ownroutes|resave
//
// ROOT is a device's root folder; its save files (ext, bext) are found as
// the program finds them: in the save folder of the first data folder.
// They are copied to a temporary folder first and only the copies are
// opened, so the loads' repairs and resave's saves never touch the device.
//
//   recent     one line per recent destination, newest first
//   lastroute  the last route's record (kind 0 when none is stored)
//   searches   the recent country codes, region and place count
//   favourites home and office, then one line per position memo in list
//              order, as the program loads them at start (the older
//              single block converted when the current ones are missing)
//   plans      the stored route plans with their stops, as routeplan
//   ownroutes  the stored own routes with their points   --list prints them
//   resave     loads every store of records 0 and 2 with repair, saves
//              each back and prints per block whether the saved bytes
//              equal the loaded ones (the settings block of record 0 is
//              only carried along: it must come back unchanged); exit 1
//              when a valid block changed
//
// Positions print in degrees with six decimals; the map origin is left at
// 0, which is exact because a map's origin is a whole number of map units.
//
// Exit: 0 done, 1 no save files or (resave) a valid block changed, 2 bad
// arguments.
#include <stdlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "nav/mapdb/geodesy.h"
#include "nav/platform/device_fs.h"
#include "nav/route/plan_listing.h"
#include "nav/routing/plan/plan_lists.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/destination/favourite_mgr.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/text/text.h"
#include "nav/userdata/recent_searches.h"
#include "nav/userdata/user_data_store.h"

namespace {

namespace fs = std::filesystem;
using nav::platform::DeviceFs;

constexpr const char* kCopyExt = "\\save\\ext";
constexpr const char* kCopyBext = "\\save\\bext";

int Usage() {
    std::fprintf(stderr, "usage: savedump ROOT recent|lastroute|searches|favourites|plans|ownroutes|resave\n");
    return 2;
}

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end.
class ScratchFolder final {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "savedump-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies the device's save files into scratch/save, each made as long as
// the program makes them (a short file is extended with 0xFF there).
bool CopySaveFiles(const fs::path& scratch) {
    if (!nav::FindDataFolder("", "", false)) {
        std::fprintf(stderr, "savedump: no data folder on the device\n");
        return false;
    }
    const std::string sources[2] = {nav::gAppRecord.paths.saveExt, nav::gAppRecord.paths.saveBext};
    const char* names[2] = {"ext", "bext"};
    std::error_code ec;
    fs::create_directories(scratch / "save", ec);
    for (int k = 0; k < 2; ++k) {
        const nav::platform::ResolvedPath from = DeviceFs::Resolve(sources[k]);
        if (!from.ok() || !fs::is_regular_file(from.host, ec)) {
            std::fprintf(stderr, "savedump: no save file %s\n", sources[k].c_str());
            return false;
        }
        const fs::path to = scratch / "save" / names[k];
        if (!fs::copy_file(from.host, to, fs::copy_options::overwrite_existing, ec)) {
            std::fprintf(stderr, "savedump: cannot copy %s\n", from.host.string().c_str());
            return false;
        }
        const uintmax_t size = fs::file_size(to, ec);
        if (ec) return false;
        if (size < nav::kSaveFileBytes) {
            std::FILE* f = std::fopen(to.string().c_str(), "ab");
            if (f == nullptr) return false;
            const std::vector<unsigned char> pad(static_cast<size_t>(nav::kSaveFileBytes - size), 0xFF);
            const bool ok = std::fwrite(pad.data(), 1, pad.size(), f) == pad.size();
            if (std::fclose(f) != 0 || !ok) return false;
        }
    }
    return true;
}

// A text in double quotes: quote and backslash escaped, control bytes as
// \xNN, so that every line stays one line.
std::string Quoted(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string Quoted(const nav::ShortName& name) { return Quoted(nav::Utf16ToUtf8String(name.View())); }

std::string LinkText(const nav::LinkRef& l) {
    char s[48];
    std::snprintf(s, sizeof s, "%d,%d,0x%04X", l.column, l.row, l.word);
    return s;
}

int DumpRecent(nav::UserDataStore& store) {
    nav::RecentDestList list(&store);
    list.Load();
    for (int i = 0; i < list.count(); ++i) {
        const nav::RecentDestEntry& e = *list.GetItem(i);
        double lon = 0, lat = 0;
        nav::MapToDegrees(e.position, &lon, &lat);
        std::printf("recent i=%d lat=%.6f lon=%.6f name=%s flag=%d name_id=%" PRId32 " house=%s side=%d\n", i, lat,
                    lon, Quoted(e.name).c_str(), e.name.Flag() ? 1 : 0, e.roadNameId,
                    Quoted(e.HouseNumber()).c_str(), e.roadSide);
    }
    return 0;
}

int DumpLastRoute(nav::UserDataStore& store) {
    nav::LastRoute last(&store);
    last.Load();
    const nav::LastRouteRec& r = last.record();
    std::printf(
        "lastroute kind=%d region=%s product=%s dest=%s start=%s options=%d,%d,%d avoid=0x%04X flagged=%d "
        "restricted=%d option_e=%d excluded=%zu vias=%zu extra=%zu house=%s code=%d active=%d name_id=%" PRId32
        " side=%d dest_name=%s start_name=%s\n",
        r.kind, std::string(last.MapRegion()).c_str(), std::string(last.MapProduct()).c_str(),
        LinkText(r.destLink).c_str(), LinkText(r.startLink).c_str(), r.routeOptions[0], r.routeOptions[1],
        r.routeOptions[2], r.avoidMask, r.avoidFlag, r.timeRestricted, r.optionE, r.excludedLinks.size(),
        r.viaLinks.size(), r.extraLinks.size(), Quoted(r.HouseNumber()).c_str(), r.destCode, r.routeActive,
        r.roadNameId, r.roadSide, Quoted(r.destName).c_str(), Quoted(r.startName).c_str());
    return 0;
}

constexpr size_t kSearchRegionAt = 30;
constexpr size_t kSearchProductAt = 51;

std::string IdAt(const std::vector<uint8_t>& block, size_t at) {
    std::string id;
    for (size_t k = 0; k < 20 && block[at + k] != 0; ++k) id += static_cast<char>(block[at + k]);
    return id;
}

// The store drops what it holds unless it is told the map it was made on;
// the tool has no map, so it hands the store the codes the block carries.
// False when no copy of the block is valid.
bool LoadSearches(nav::UserDataStore& store, nav::RecentSearches* searches) {
    std::vector<uint8_t> block(nav::RecentSearches::kBlockSize);
    if (nav::LoadBlock(store, nav::kRecentSearchBlock, nav::BlockVersions{}, block) < 0) return false;
    return searches->Load(IdAt(block, kSearchRegionAt), IdAt(block, kSearchProductAt), 1);
}

int DumpSearches(nav::UserDataStore& store) {
    nav::RecentSearches searches(&store);
    LoadSearches(store, &searches);
    std::string countries;
    for (int i = 0; i < nav::RecentSearches::kCodeCount; ++i) {
        uint16_t code = 0;
        char s[16] = "-";
        if (searches.GetCountry(i, &code)) std::snprintf(s, sizeof s, "0x%04X", code);
        countries += (i ? "," : "") + std::string(s);
    }
    int places = 0;
    for (int i = 0; i < nav::RecentSearches::kPlaceCount; ++i) {
        uint8_t kind = 0, flag = 0, key = 0;
        int32_t id = 0;
        if (searches.GetPlace(i, &kind, &flag, &id)) ++places;
        if (searches.GetPlaceInfo(i, &key, &id)) ++places;
    }
    std::printf("searches countries=%s kind0_region=%d places=%d\n", countries.c_str(), searches.Kind0Region(),
                places);
    return 0;
}

void PrintPlace(const char* which, const nav::FavPlace& f) {
    double lon = 0, lat = 0;
    nav::MapToDegrees(f.position, &lon, &lat);
    std::printf("%s valid=%d lat=%.6f lon=%.6f name=%s options=%d,%d,%d avoid=0x%02X side=%d house=%s\n", which,
                f.valid != 0 ? 1 : 0, lat, lon, Quoted(f.name).c_str(), f.routeOptions[0], f.routeOptions[1],
                f.routeOptions[2], f.avoidByte, f.roadSide, Quoted(f.HouseNumber()).c_str());
}

// The stored route plans or own routes as routeplan --list prints them.
int DumpPlans(nav::UserDataStore& store, bool plans) {
    if (plans) {
        nav::RecentPlanList list(&store);
        list.Load();
        nav::route::PrintPlans(list, stdout);
    } else {
        nav::OwnRouteList list(&store);
        list.Load();
        nav::route::PrintOwnRoutes(list, stdout);
    }
    return 0;
}

int DumpFavourites(nav::UserDataStore& store) {
    // Without a surface: no font and no icons to draw, only the store.
    nav::FavouriteMgr favourites(&store);
    favourites.Init(nullptr, 40, 40, 0x0000, 0xFFFF);
    nav::FavPlace place;
    favourites.GetHome(&place);
    PrintPlace("home", place);
    favourites.GetOffice(&place);
    PrintPlace("office", place);
    for (int32_t i = 0; i < favourites.GetMemoCount(); ++i) {
        const nav::PosMemo& m = *favourites.GetMemo(i);
        double lon = 0, lat = 0;
        nav::MapToDegrees(m.position, &lon, &lat);
        std::printf("memo i=%d kind=%d lat=%.6f lon=%.6f name=%s house=%s side=%d\n", i, m.kind, lat, lon,
                    Quoted(m.name).c_str(), Quoted(m.HouseNumber()).c_str(), m.roadSide);
    }
    return 0;
}

struct ResaveBlock {
    const nav::BlockPlace* place;
    bool valid = false;
};

std::vector<uint8_t> Record(nav::UserDataStore& store, int index) {
    std::vector<uint8_t> record(nav::UserDataStore::kRecordSize);
    if (store.Read(index, 1, record.data()) != 1) record.clear();
    return record;
}

// The block's line; false when it was valid and changed.
bool ReportBlock(const ResaveBlock& b, const std::vector<uint8_t>& loaded, const std::vector<uint8_t>& written) {
    const size_t at = b.place->offset;
    const bool same = std::memcmp(loaded.data() + at, written.data() + at, b.place->size) == 0;
    std::printf("block tag=%s version=%d valid=%d same=%d\n", Quoted(b.place->tag).c_str(),
                b.valid ? loaded[at + 25] : 0, b.valid ? 1 : 0, same ? 1 : 0);
    return !b.valid || same;
}

// The versions the settings store reads; its block is only carried along
// by the favourites' save, so only its frame is checked.
constexpr uint8_t kSettingsOlderVersions[] = {1, 3, 4, 5, 6, 7, 8, 9};

// Record 0: the favourites' two blocks, loaded as the program loads them
// and saved in one write of the pair, and the settings block between them,
// which that write must leave as it was.
bool ResaveRecord0(nav::UserDataStore& store, bool* allSame) {
    ResaveBlock blocks[] = {{&nav::kHomeOfficeBlock}, {&nav::kSettingsBlock}, {&nav::kPositionMemoBlock}};
    {
        nav::FavouriteMgr probe(&store);
        blocks[0].valid = probe.LoadHomeOffice() != 0;
        blocks[2].valid = probe.LoadMemos() != 0;
    }
    // After the loads' repairs record 0 holds every valid copy.
    const std::vector<uint8_t> loaded = Record(store, 0);
    if (loaded.empty()) return false;
    const std::span<const uint8_t> settings(loaded.data() + nav::kSettingsBlock.offset, nav::kSettingsBlock.size);
    blocks[1].valid = nav::CheckBlockFrame(settings, nav::kSettingsBlock.tag,
                                           nav::BlockVersions{nav::kBlockVersion, kSettingsOlderVersions}) >= 0;
    // As at the program's start: a missing block is made (from the older
    // form when there is one) and saved.
    nav::FavouriteMgr favourites(&store);
    favourites.Init(nullptr, 40, 40, 0x0000, 0xFFFF);
    if (!favourites.Save()) return false;
    const std::vector<uint8_t> written = Record(store, 0);
    if (written.empty()) return false;
    for (const ResaveBlock& b : blocks) {
        if (!ReportBlock(b, loaded, written)) *allSame = false;
    }
    // Whatever its frame says, the settings block must not have moved.
    if (!std::equal(settings.begin(), settings.end(), written.begin() + nav::kSettingsBlock.offset)) *allSame = false;
    return true;
}

int Resave(nav::UserDataStore& store) {
    nav::RecentDestList dest(&store);
    nav::LastRoute last(&store);
    nav::RecentSearches searches(&store);
    nav::RecentPlanList plans(&store);
    nav::OwnRouteList own(&store);
    ResaveBlock blocks[] = {{&nav::kRecentDestBlock}, {&nav::kLastRouteBlock}, {&nav::kRecentSearchBlock},
                            {&nav::kRoutePlanBlock}, {&nav::kOwnRouteBlock}};
    blocks[0].valid = dest.Load();
    blocks[1].valid = last.Load();
    blocks[2].valid = LoadSearches(store, &searches);
    blocks[3].valid = plans.Load();
    blocks[4].valid = own.Load();
    // After the loads' repairs record 2 holds every valid copy.
    const std::vector<uint8_t> loaded = Record(store, 2);
    const bool saved = dest.Save() && last.Save() && searches.Save() && plans.Save() && own.Save();
    const std::vector<uint8_t> written = Record(store, 2);
    if (!saved || loaded.empty() || written.empty()) {
        std::fprintf(stderr, "savedump: the copies could not be saved\n");
        return 1;
    }
    bool allSame = true;
    for (const ResaveBlock& b : blocks) {
        if (!ReportBlock(b, loaded, written)) allSame = false;
    }
    if (!ResaveRecord0(store, &allSame)) {
        std::fprintf(stderr, "savedump: the copies could not be saved\n");
        return 1;
    }
    return allSame ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const fs::path root = argv[1];
    const std::string_view command = argv[2];
    if (command != "recent" && command != "lastroute" && command != "searches" && command != "favourites" &&
        command != "plans" && command != "ownroutes" && command != "resave") {
        return Usage();
    }
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "savedump: %s is not a folder\n", root.string().c_str());
        return 2;
    }
    if (!DeviceFs::SetRoot(root)) {
        std::fprintf(stderr, "savedump: cannot open %s\n", root.string().c_str());
        return 2;
    }
    ScratchFolder scratch;
    if (scratch.path().empty() || !CopySaveFiles(scratch.path())) return 1;
    if (!DeviceFs::SetRoot(scratch.path())) return 1;
    int rc = 1;
    {
        nav::UserDataStore store;
        if (!store.Open(kCopyExt, kCopyBext) || store.IsReadOnly()) {
            std::fprintf(stderr, "savedump: cannot open the copied save files\n");
            return 1;
        }
        if (command == "recent") rc = DumpRecent(store);
        if (command == "lastroute") rc = DumpLastRoute(store);
        if (command == "searches") rc = DumpSearches(store);
        if (command == "favourites") rc = DumpFavourites(store);
        if (command == "plans" || command == "ownroutes") rc = DumpPlans(store, command == "plans");
        if (command == "resave") rc = Resave(store);
    }
    DeviceFs::ClearRoot();
    std::fflush(stdout);
    return rc;
}
