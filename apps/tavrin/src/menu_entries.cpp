/*
 * Builds the main menu off screen and prints its entries as text. MenuEntriesMain goes through the
 * steps of a start: device root, host configuration, platform profile, data folder, settings, map
 * header, language and overrides, and then has the menu built and printed. Many of these steps
 * pass their results on through globals such as gAppRecord, so their order matters. OnMenuStep
 * prints the same description for a menu that is already open. The feature parser at the end also
 * serves the options of main.
 */
#include "menu_entries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display_resources.h"
#include "nav/app/library_config.h"
#include "nav/core/shared_state.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/routing/plan/recent_lists.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/sound/voice_player.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/surface.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace nav::app {

namespace {

constexpr const char kCommand[] = "--menu-entries";

struct MenuEntriesOptions {
    std::string deviceRoot;
    std::vector<std::string> hostArgs;
    std::vector<std::pair<int, int>> features;
    std::vector<std::pair<int, int>> settings;
    // Stays empty unless the option is given, and then counts as off.
    std::optional<bool> vehicleMode;
};

// 0 when the options are good, else the exit code (the reason printed).
int ParseOptions(int argc, char** argv, std::FILE* err, MenuEntriesOptions* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto valueOf = [&](const char* prefix) -> const char* {
            // Gives null when the prefix does not match, else the text behind it. That text may be
            // empty, as for '--feature=', and the parsers then refuse it.
            return arg.rfind(prefix, 0) == 0 ? argv[i] + std::strlen(prefix) : nullptr;
        };
        if (arg == kCommand) continue;
        if (arg == "--root") {
            if (i + 1 >= argc) {
                std::fprintf(err, "tavrin: --root needs a value\n");
                return 2;
            }
            o->deviceRoot = argv[++i];
        } else if (const char* v = valueOf("--feature=")) {
            std::pair<int, int> p;
            if (!ParseFeatureOverride(v, &p)) {
                std::fprintf(err, "tavrin: --feature needs BYTE:VALUE with a feature byte 292..441\n");
                return 2;
            }
            o->features.push_back(p);
        } else if (const char* v = valueOf("--setting=")) {
            std::pair<int, int> p;
            if (!ParseBytePair(v, &p)) {
                std::fprintf(err, "tavrin: --setting needs BYTE:VALUE\n");
                return 2;
            }
            const int b = p.first;
            // Only the bytes that ApplySetting has a case for get through, so its default branch
            // is not reached from the command line.
            if (b != Settings::kLanguage && b != Settings::kStartLock && b != Settings::kProfileLock &&
                b != Settings::kMusicLock) {
                std::fprintf(err, "tavrin: --setting: byte %d is none the menu reads (17, 47, 48, 49)\n",
                             b);
                return 2;
            }
            o->settings.push_back(p);
        } else if (const char* v = valueOf("--vehicle-mode=")) {
            if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0) {
                std::fprintf(err, "tavrin: --vehicle-mode needs 0 or 1\n");
                return 2;
            }
            o->vehicleMode = *v == '1';
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            // The host device's configuration (screen, oem_info and so on);
            // its reader refuses keys it does not know.
            o->hostArgs.push_back(arg);
        } else {
            std::fprintf(err, "tavrin: %s: unknown option for %s\n", arg.c_str(), kCommand);
            return 2;
        }
    }
    return 0;
}

// The map's container and database as a start opens them, for the edition
// bytes of its header. False with the reason.
bool ApplyMapHeader(std::string* why) {
    RegisterMapHeaderPart();
    ContainerFile container(4);
    if (container.Open(gAppRecord.paths.mapZfs) != 0) {
        *why = "the map " + gAppRecord.paths.mapZfs + " cannot be opened";
        return false;
    }
    const std::span<const uint8_t> raw = container.headerBytes();
    // Bytes 4 to 7 form a little-endian number: 2, 0, 0, 0 give 2. A header shorter than eight
    // bytes gives 0 and is refused by the same test.
    const uint32_t version = raw.size() >= 8 ? uint32_t{raw[4]} | uint32_t{raw[5]} << 8 |
                                                   uint32_t{raw[6]} << 16 | uint32_t{raw[7]} << 24
                                             : 0;
    if (version != 2) {
        *why = "the map has version " + std::to_string(version) + ", not 2";
        return false;
    }
    // SelectUiLanguage and ReadLastRoute ask for the region later, so the map header has to be
    // applied before either runs.
    SetMapRegion(container.header().regionCode);
    // The product code too, which ties the last route to the map.
    const auto& tag = container.header().editionTag;
    // Cleared first and filled to one less than its size, so the text always ends in a zero;
    // ReadLastRoute depends on that when it reads the code as a C string.
    gMapProduct.fill(0);
    std::copy_n(tag.begin(), std::min<size_t>(tag.size(), gMapProduct.size() - 1), gMapProduct.begin());
    MapDb db;
    NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    // A database that does not open and one without a header both end as null and share one
    // message.
    const MapHeader* header = db.Open(&container, 8u << 20) == 0 ? GetMapHeader(&db) : nullptr;
    if (header == nullptr) {
        *why = "the map database cannot be read";
        return false;
    }
    if (gAppRecord.features.truck && (header->flags() & 0x40) == 0) {
        *why = "the truck edition needs a map with truck attributes";
        return false;
    }
    // Comes after all the checks, so a refused map leaves the feature bytes as the profile set
    // them.
    ApplyMapFeatureFlags(header->featureFlags(), gAppRecord.features);
    return true;
}

// The text language a start chooses: the voice's, else the stored one.
void SelectUiLanguage(Settings& settings) {
    SetStringArchivePath(gAppRecord.paths.stringArc);
    // The stored language is set first and remains in force when the archive yields no voices.
    SetUiLanguage(settings.Main(Settings::kLanguage));
    VoicePlayer player(VoicePlayerConfigFromProfile());
    player.OpenArchive(gAppRecord.paths.voiceArc, settings.Main(Settings::kVoice));
    std::vector<VoiceCodes> voices;
    for (int v = 0; v < player.voiceCount(); ++v) {
        const VoiceEntry e = player.Voice(v);
        voices.push_back({e.language, e.region, e.units});
    }
    if (voices.empty()) return;
    // A stored voice number beyond the list counts as not chosen: with three voices, a stored 5
    // gives false.
    const bool chosen = settings.Main(Settings::kVoiceChosen) != 0 &&
                        settings.Main(Settings::kVoice) < voices.size();
    const int voice = ChooseVoice(chosen, settings.Main(Settings::kVoice), voices, MapRegion());
    std::vector<LanguageCodes> languages;
    if (pgTextTable != nullptr) {
        // The codes are listed in the table's own order, so the index chosen from them is also the
        // language's number in the table.
        for (int i = 0; i < pgTextTable->LanguageCount(); ++i) {
            languages.push_back({std::string(pgTextTable->LanguageCode(i)),
                                 std::string(pgTextTable->RegionCode(i))});
        }
    }
    // The voice number is used as an index without a further check, so ChooseVoice must return one
    // from 0 to voices.size() - 1.
    const int ui = ChooseUiLanguage(voices[static_cast<size_t>(voice)], languages);
    settings.SetLanguage(static_cast<uint8_t>(ui));
    SetUiLanguage(ui);
}

// The last route as the save file keeps it (either copy) and a start
// would take it: none when it was made on another map. Read only: the
// repair a start writes back is no business of a listing.
void ReadLastRoute(UserDataStore& store, LastRoute* last) {
    if (!store.IsOpen()) return;
    std::vector<uint8_t> buffer(store.GetRecordSize());
    // The block must lie wholly inside a record, as the fixed-size span below does not check its
    // bounds.
    if (buffer.size() < kLastRouteBlock.offset + LastRoute::kBlockSize) return;
    // The copies lie in two neighbouring records. One that cannot be read or parsed is passed
    // over, and the first good one ends the search.
    for (int copy = 0; copy < 2; ++copy) {
        if (store.Read(kLastRouteBlock.evenRecord + copy, 1, buffer.data()) != 1) continue;
        const std::span<const uint8_t, LastRoute::kBlockSize> block(buffer.data() + kLastRouteBlock.offset,
                                                                     LastRoute::kBlockSize);
        if (last->ParseBlock(block)) break;
    }
    // The view made from gMapProduct ends at its first zero, so the padding takes no part in the
    // comparison. A difference in region or product alone is enough to drop the route.
    if (last->MapRegion() != MapRegion() || last->MapProduct() != std::string_view(gMapProduct.data()))
        last->record().kind = 0;
}

void ApplySetting(Settings& settings, int byte, int value) {
    const auto v = static_cast<uint8_t>(value);
    switch (byte) {
        case Settings::kLanguage:
            // Both calls are needed: this one changes the setting, the next the language of the
            // texts.
            settings.SetLanguage(v);
            SetUiLanguage(value);
            break;
        case Settings::kStartLock: settings.SetStartLockOn(v); break;
        case Settings::kProfileLock: settings.SetProfileLockOn(v); break;
        // Its setter takes the inverse of the stored byte.
        case Settings::kMusicLock: settings.SetMusicLockOn(static_cast<uint8_t>(1 - v)); break;
        default: break;
    }
}

// The menu built on a screen nobody sees, with the program's fonts and
// pictures, and its lines printed.
void PrintMenu(const MainMenuServices& services, std::FILE* out) {
    DisplayResources resources;
    const int32_t w = gAppRecord.screenWidth, h = gAppRecord.screenHeight;
    std::vector<uint16_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    Surface screen;
    // The row length is in bytes, two for each pixel: a screen 800 wide has rows of 1600.
    screen.Attach(DisplayTextContext(), pixels.data(), w, h, w * 2, 0, 0);
    WndMgr mgr;
    // The callback does nothing, since there is no window to bring up to date.
    mgr.Init([](bool, int32_t, int32_t) {}, &screen);
    WmAttach(&mgr);
    {
        // The registry has a block of its own so that it ends before WmDetach takes the window
        // manager away.
        WidgetRegistry registry;
        gScreenWidth = w;
        gScreenHeight = h;
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        // No delete follows; the page is left to DestroyAll below.
        auto* menu = new MainMenuPage(nullptr, services);
        const std::vector<std::string> lines = DescribeMainMenu(*menu);
        for (const std::string& line : lines) {
            // The tab and arrow lines are left out of this listing, while OnMenuStep prints them
            // too.
            if (line.rfind("tab ", 0) == 0 || line.rfind("arrow ", 0) == 0) continue;
            std::fprintf(out, "%s\n", line.c_str());
        }
        std::fflush(out);
        // Empties the queue before the widgets are destroyed. The count ends the loop even if
        // handling the messages keeps posting new ones.
        for (int guard = 0; guard < 100000 && mgr.Queue().HasMessages(); ++guard) {
            WndMsg m;
            const int r = mgr.GetMessage(&m);
            // A quit message is skipped and does not end the loop, because the messages behind it
            // still have to be taken out.
            if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
            registry.Dispatch(m);
        }
        registry.DestroyAll();
        // -1 stands for a set that is not open. Both globals go back to it afterwards, so a closed
        // set is not used or closed again.
        if (gMenuImageSet != -1) CloseImageSet(gMenuImageSet);
        if (gCommonImageSet != -1) CloseImageSet(gCommonImageSet);
        gMenuImageSet = -1;
        gCommonImageSet = -1;
    }
    WmDetach();
}

}  // namespace

// Writes to stdout and flushes at once, so a reader on a pipe gets the lines at this step. It
// returns 1 with or without an open menu.
int32_t OnMenuStep(void*, const WndMsg&, intptr_t) {
    if (const MainMenuPage* menu = FindOpenMainMenu()) {
        for (const std::string& line : DescribeMainMenu(*menu)) std::printf("%s\n", line.c_str());
    } else {
        std::printf("menu none\n");
    }
    std::fflush(stdout);
    return 1;
}

// The word must match in full but may stand at any place after the program's name.
bool IsMenuEntriesCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kCommand) == 0) return true;
    }
    return false;
}

// Returns 0 when the entries are printed, 2 for bad options or host configuration, and 1 when the
// device, its data folder or the map cannot be used. The 'no card:' reasons go to out, where a
// reader of the listing finds them, and the other messages to err.
int MenuEntriesMain(int argc, char** argv, const char* defaultRoot, std::FILE* out, std::FILE* err) {
    MenuEntriesOptions options;
    options.deviceRoot = defaultRoot;
    if (const int rc = ParseOptions(argc, argv, err, &options); rc != 0) return rc;
    if (!platform::DeviceFs::SetRoot(options.deviceRoot)) {
        std::fprintf(out, "no card: %s is no device folder\n", options.deviceRoot.c_str());
        std::fflush(out);
        return 1;
    }
    std::string error;
    if (!platform::LoadHostConfig(options.hostArgs, &error)) {
        std::fprintf(err, "tavrin: host configuration: %s\n", error.c_str());
        return 2;
    }

    // Starts from an empty record, because the steps below fill it in bit by bit: screen size,
    // profile, paths and features.
    gAppRecord.Reset();
    DetectPlatform();
    if (gPlatformCode == 0) {
        std::fprintf(err, "tavrin: unsupported device: no platform profile\n");
        return 1;
    }
    platform::GetScreenSize(gAppRecord.screenWidth, gAppRecord.screenHeight);
    LoadPlatformProfile();
    if (!FindDataFolder(GetStorageFolders(gPlatformCode))) {
        std::fprintf(out, "no card: no data folder on the device\n");
        std::fflush(out);
        return 1;
    }
    AttachHostCallbacks();

    UserDataStore store;
    store.Open(gAppRecord.paths.saveExt, gAppRecord.paths.saveBext);
    Settings settings(&store, 88, 98, 6, 5241, gAppRecord.features.editionQumar, 1, gAppRecord.backlightSteps,
                      gAppRecord.features.brightDay);
    // Settings that cannot be loaded do not end the listing; the defaults take their place.
    if (!settings.Load()) settings.SetDefaults();

    if (std::string why; !ApplyMapHeader(&why)) {
        std::fprintf(out, "no card: %s\n", why.c_str());
        std::fflush(out);
        return 1;
    }
    SelectUiLanguage(settings);

    // The overrides come after the map header, which may clear editions.
    for (const auto& [byte, value] : options.features) {
        gAppRecord.SetFeatureByte(byte, static_cast<uint8_t>(value));
    }
    // These follow SelectUiLanguage, so a language given with --setting replaces the one derived
    // from the voice.
    for (const auto& [byte, value] : options.settings) ApplySetting(settings, byte, value);

    SharedState state;
    state.vehicleProfileSwitch.store(options.vehicleMode.value_or(false) ? 1 : 0);
    LastRoute last(nullptr);
    ReadLastRoute(store, &last);

    MainMenuServices services;
    // The services hold pointers to locals of this function. That works because PrintMenu destroys
    // the page before it returns.
    services.state = &state;
    services.settings = &settings;
    services.lastRoute = &last;
    PrintMenu(services, out);
    FreeTextTable();
    return 0;
}

// Both numbers are decimal, with the colon right behind the first and nothing behind the second:
// '435:1' gives 435 and 1, while '435:' and '435:1x' fail. A number too large for long fails the
// range test. The pair is written only on success.
bool ParseBytePair(const char* text, std::pair<int, int>* out) {
    char* end = nullptr;
    const long byte = std::strtol(text, &end, 10);
    if (end == text || *end != ':') return false;
    const char* v = end + 1;
    const long value = std::strtol(v, &end, 10);
    if (end == v || *end != '\0' || byte < 0 || byte > 65535 || value < 0 || value > 255) return false;
    *out = {static_cast<int>(byte), static_cast<int>(value)};
    return true;
}

bool ParseFeatureOverride(const char* text, std::pair<int, int>* out) {
    // A fresh record is asked whether it knows the byte, so gAppRecord is neither needed nor
    // changed. The pair is parsed first, so out may already be filled when the answer is false.
    AppRecord probe;
    return ParseBytePair(text, out) && probe.FeatureByte(out->first).has_value();
}

}  // namespace nav::app
