// vehicles: the vehicle profiles in a device root's save files, listed and
// changed by the vehicle profile pages' own rules.
//
//   vehicles ROOT [--KEY=VALUE]... [--feature=BYTE:VALUE]... ACTION
//
// ACTION is one of
//   --list             one line per stored profile
//   --add FIELDS         stores a new profile as the editor does in new mode
//   --replace N FIELDS   stores over profile N as the editor does in edit mode
//   --current N        makes profile N the current one, as the chooser's OK
//                      (the save files are written only when it changes)
//   --delete N         deletes profile N, as the profile list's delete
// --add and --replace print the stored profile's line, --current and
// --delete the whole list afterwards. N counts from 0.
//
// The card, its save files and its texts are found as a start finds them:
// the device root's host.ini with the --KEY=VALUE arguments over it (as for
// tavrin), the platform profile, the data folder, the map's header (its
// region and edition flags); then --feature sets a feature byte (292..441),
// e.g. 435:1 for the caravan edition. The texts are those of the stored
// user-interface language.
//
// A line, fields parted by TABs:
//   profile=<i> current=<0|1> name="<name>" d1=<n> d1_in=<n> u1=<0|1>
//   d2=.. d2_in=.. u2=.. d3=.. d3_in=.. u3=.. w1=<n> w2=<n> o1=<n> o2=<n>
//   o3=<n> lengths="<line>" weights="<line>" options="<line>"
//   option3="<line>" row="<line>"
// d1, d2, d3 are the height, width and length in hundredths of metres or
// feet (u = 1) with their whole inches beside them, w1 and w2 the weight and
// the second weight in hundredths of a tonne, o1..o3 the vehicle class and
// the two hazard codes (-1: none); the lines are the profile pages' (the
// weights in the summary's form, row = text 1 of the list's row). Texts are
// UTF-8; a double quote, a backslash, a tab and a line feed in them are
// written \", \\, \t and \n.
//
// FIELDS: name=TEXT;len1=V;len2=V;len3=V;w1=W;w2=W;o1=I;o2=I;o3=I, any of
// them in any order (TEXT without ';'). Fields left out keep what the
// editor starts with: 0 and the default name in new mode, the stored
// profile's values in edit mode.
//   V: what the length keyboard hands back: 4.1m, 4m (metres), 12ft6in,
//      12ft, 12.5ft, 6in (feet and inches), or 0 (cleared);
//   W: 7.5t, 12t (tonnes) or 0 (cleared);
//   I: the row picked in the option's list (rows counted from 0; option
//      2's list has 11 rows in region "na", 4 elsewhere; option 3's 12;
//      option 1's 4, or 2 in the caravan edition, whose lists have no
//      options 2 and 3).
//
// Exit 0; 1 when the device holds no card, an add finds 10 profiles
// already, N is out of range (nothing is changed then) or the save files
// cannot be written; 2 for bad arguments (with the usage) or a malformed
// FIELDS.
#include <cstdint>
#include <cstdio>
#include <string>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/text/text_table.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "nav/vehicles/command_line.h"
#include "nav/vehicles/profile_fields.h"

namespace {

using nav::Settings;
using nav::VehicleProfile;
using nav::vehicles::Action;
using nav::vehicles::ApplyFields;
using nav::vehicles::Edition;

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
// On-demand section 4 holds the caravan edition's option-1 names.
constexpr int kCaravanTextSection = 4;

void Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: vehicles ROOT [--KEY=VALUE]... [--feature=BYTE:VALUE]...\n"
                 "         --list | --add FIELDS | --replace N FIELDS | --current N | --delete N\n"
                 "  FIELDS: name=TEXT;len1=V;len2=V;len3=V;w1=W;w2=W;o1=I;o2=I;o3=I (any of them)\n"
                 "  V: 4.1m, 4m, 12ft6in, 12ft, 6in or 0; W: 7.5t, 12t or 0; I: a list row\n");
}

// ---- Output --------------------------------------------------------------------------

void PrintProfile(std::FILE* out, const Settings& settings, int i, const Edition& ed) {
    const std::string line = nav::vehicles::ProfileLine(*settings.GetProfile(i), i, settings.CurrentProfile() == i, ed);
    std::fprintf(out, "%s\n", line.c_str());
}

void PrintAll(std::FILE* out, const Settings& settings, const Edition& ed) {
    for (int i = 0; i < settings.ProfileCount(); ++i) PrintProfile(out, settings, i, ed);
}

// ---- The start-up walk ----------------------------------------------------------------

// The map's region and the edition flags of its header, as a start applies
// them. False with the reason.
bool ApplyMapHeader(std::string* why) {
    nav::RegisterMapHeaderPart();
    nav::ContainerFile container(4);
    if (container.Open(nav::gAppRecord.paths.mapZfs) != 0) {
        *why = "the map " + nav::gAppRecord.paths.mapZfs + " cannot be opened";
        return false;
    }
    const auto raw = container.headerBytes();
    if (raw.size() < 8 || raw[4] != 2 || raw[5] != 0 || raw[6] != 0 || raw[7] != 0) {
        *why = "the map's version is not 2";
        return false;
    }
    nav::SetMapRegion(container.header().regionCode);
    nav::MapDb db;
    nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    const nav::MapHeader* header = db.Open(&container, 8u << 20) == 0 ? nav::GetMapHeader(&db) : nullptr;
    if (header == nullptr) {
        *why = "the map database cannot be read";
        return false;
    }
    if (nav::gAppRecord.features.truck && (header->flags() & 0x40) == 0) {
        *why = "the truck edition needs a map with truck attributes";
        return false;
    }
    nav::ApplyMapFeatureFlags(header->featureFlags(), nav::gAppRecord.features);
    return true;
}

int Run(const nav::vehicles::CommandLine& o, std::FILE* out, std::FILE* err) {
    if (!nav::platform::DeviceFs::SetRoot(o.root)) {
        std::fprintf(out, "no card: %s is no device folder\n", o.root.c_str());
        return kExitRefused;
    }
    std::string error;
    if (!nav::platform::LoadHostConfig(o.hostArgs, &error)) {
        std::fprintf(err, "vehicles: host configuration: %s\n", error.c_str());
        Usage(err);
        return kExitUsage;
    }
    nav::gAppRecord.Reset();
    nav::DetectPlatform();
    if (nav::gPlatformCode == 0) {
        std::fprintf(out, "no card: unsupported device (no platform profile)\n");
        return kExitRefused;
    }
    nav::platform::GetScreenSize(nav::gAppRecord.screenWidth, nav::gAppRecord.screenHeight);
    nav::LoadPlatformProfile();
    if (!nav::FindDataFolder(nav::GetStorageFolders(nav::gPlatformCode))) {
        std::fprintf(out, "no card: no data folder on the device\n");
        return kExitRefused;
    }
    if (std::string why; !ApplyMapHeader(&why)) {
        std::fprintf(out, "no card: %s\n", why.c_str());
        return kExitRefused;
    }
    for (const auto& [byte, value] : o.features) {
        nav::gAppRecord.SetFeatureByte(byte, static_cast<uint8_t>(value));
    }

    // A start makes the save files it is missing; a listing only reads.
    if (o.action != Action::kList) nav::EnsureAllSaveFiles();
    nav::UserDataStore store;
    store.Open(nav::gAppRecord.paths.saveExt, nav::gAppRecord.paths.saveBext);
    Settings settings(&store, 88, 98, 6, 5241, nav::gAppRecord.features.editionQumar, 1,
                      nav::gAppRecord.backlightSteps, nav::gAppRecord.features.brightDay);
    if (!settings.Load()) settings.SetDefaults();

    nav::SetStringArchivePath(nav::gAppRecord.paths.stringArc);
    nav::SetUiLanguage(settings.Main(Settings::kLanguage));

    Edition ed;
    ed.caravan = nav::IsCaravanEditionPages();
    ed.northAmerica = nav::IsNorthAmericanRegion();
    if (ed.caravan) nav::AcquireTextSection(kCaravanTextSection);

    int rc = 0;
    auto saveFailed = [&]() {
        std::fprintf(out, "not saved: the save files cannot be written\n");
        rc = kExitRefused;
    };
    auto outOfRange = [&]() {
        std::fprintf(out, "refused: no profile %d (%d stored)\n", o.index, settings.ProfileCount());
        rc = kExitRefused;
    };
    switch (o.action) {
        case Action::kList: PrintAll(out, settings, ed); break;
        case Action::kAdd: {
            if (settings.ProfileCount() >= Settings::kMaxProfiles) {
                std::fprintf(out, "refused: %d profiles are stored already\n", settings.ProfileCount());
                rc = kExitRefused;
                break;
            }
            VehicleProfile p = nav::vehicles::NewProfile(settings.ProfileCount(), ed);
            std::string why;
            if (!ApplyFields(o.fieldArg, ed, &p, &why)) {
                std::fprintf(err, "vehicles: malformed FIELDS: %s\n", why.c_str());
                rc = kExitUsage;
                break;
            }
            if (!settings.AddProfile(p)) {
                saveFailed();
                break;
            }
            PrintProfile(out, settings, settings.ProfileCount() - 1, ed);
            break;
        }
        case Action::kReplace: {
            const VehicleProfile* stored = settings.GetProfile(o.index);
            if (stored == nullptr) {
                outOfRange();
                break;
            }
            VehicleProfile p = *stored;
            std::string why;
            if (!ApplyFields(o.fieldArg, ed, &p, &why)) {
                std::fprintf(err, "vehicles: malformed FIELDS: %s\n", why.c_str());
                rc = kExitUsage;
                break;
            }
            if (!settings.ReplaceProfile(o.index, p)) {
                saveFailed();
                break;
            }
            PrintProfile(out, settings, o.index, ed);
            break;
        }
        case Action::kCurrent:
            // The chooser offers only stored profiles.
            if (settings.GetProfile(o.index) == nullptr) {
                outOfRange();
            } else if (!settings.SetCurrentProfile(o.index)) {
                saveFailed();
            } else {
                PrintAll(out, settings, ed);
            }
            break;
        case Action::kDelete:
            if (settings.GetProfile(o.index) == nullptr) {
                outOfRange();
            } else if (!settings.DeleteProfile(o.index)) {
                saveFailed();
            } else {
                PrintAll(out, settings, ed);
            }
            break;
        case Action::kNone: break;
    }
    if (ed.caravan) nav::ReleaseTextSection(kCaravanTextSection);
    nav::FreeTextTable();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    nav::vehicles::CommandLine options;
    if (std::string error; !nav::vehicles::ParseCommandLine(argc, argv, &options, &error)) {
        std::fprintf(stderr, "vehicles: %s\n", error.c_str());
        Usage(stderr);
        return kExitUsage;
    }
    const int rc = Run(options, stdout, stderr);
    std::fflush(stdout);
    return rc;
}
