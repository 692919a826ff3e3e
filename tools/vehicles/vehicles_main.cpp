// vehicles: the vehicle profiles in a device root's save files, listed and
// changed by the vehicle profile pages' own rules.
//
//   vehicles ROOT [--KEY=VALUE]... [--feature=BYTE:VALUE]... ACTION
//
// ACTION is one of
//   --list             one line per stored profile
//   --add SPEC         stores a new profile as the editor does in new mode
//   --replace N SPEC   stores over profile N as the editor does in edit mode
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
// SPEC: name=TEXT;len1=V;len2=V;len3=V;w1=W;w2=W;o1=I;o2=I;o3=I, any of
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
// SPEC.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/screens/menu/vehicle_profile_text.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/lifecycle_rules.h"
#include "nav/shell/platform_profile.h"
#include "nav/shell/startup.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"

namespace {

using nav::Settings;
using nav::UnitEntry;
using nav::VehicleProfile;

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
// On-demand section 4 holds the caravan edition's option-1 names.
constexpr int kCaravanTextSection = 4;

void Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: vehicles ROOT [--KEY=VALUE]... [--feature=BYTE:VALUE]...\n"
                 "         --list | --add SPEC | --replace N SPEC | --current N | --delete N\n"
                 "  SPEC: name=TEXT;len1=V;len2=V;len3=V;w1=W;w2=W;o1=I;o2=I;o3=I (any of them)\n"
                 "  V: 4.1m, 4m, 12ft6in, 12ft, 6in or 0; W: 7.5t, 12t or 0; I: a list row\n");
}

enum class Action { kNone, kList, kAdd, kReplace, kCurrent, kDelete };

struct Options {
    std::string root;
    std::vector<std::string> hostArgs;
    std::vector<std::pair<int, int>> features;
    Action action = Action::kNone;
    std::string spec;
    int index = -1;
};

// A whole non-negative number that fits an int, nothing around it.
bool ParseIndex(std::string_view text, int* out) {
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// "BYTE:VALUE" with a feature byte and a byte value, as tavrin takes it.
bool ParseFeature(std::string_view text, std::pair<int, int>* out) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    int byte = 0, value = 0;
    if (!ParseIndex(text.substr(0, colon), &byte) || !ParseIndex(text.substr(colon + 1), &value)) return false;
    if (byte < 292 || byte > 441 || value > 255) return false;
    *out = {byte, value};
    return true;
}

bool ParseArgs(int argc, char** argv, Options* o, std::FILE* err) {
    auto setAction = [&](Action a) {
        if (o->action != Action::kNone) {
            std::fprintf(err, "vehicles: give one of --list, --add, --replace, --current, --delete\n");
            return false;
        }
        o->action = a;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(err, "vehicles: %s needs %s\n", argv[i], what);
                return nullptr;
            }
            return argv[++i];
        };
        auto nextIndex = [&]() {
            const char* n = next("an index");
            if (n == nullptr) return false;
            if (!ParseIndex(n, &o->index)) {
                std::fprintf(err, "vehicles: %s is no profile index\n", n);
                return false;
            }
            return true;
        };
        if (arg == "--list") {
            if (!setAction(Action::kList)) return false;
        } else if (arg == "--add") {
            if (!setAction(Action::kAdd)) return false;
            const char* s = next("a SPEC");
            if (s == nullptr) return false;
            o->spec = s;
        } else if (arg == "--replace") {
            if (!setAction(Action::kReplace) || !nextIndex()) return false;
            const char* s = next("a SPEC");
            if (s == nullptr) return false;
            o->spec = s;
        } else if (arg == "--current") {
            if (!setAction(Action::kCurrent) || !nextIndex()) return false;
        } else if (arg == "--delete") {
            if (!setAction(Action::kDelete) || !nextIndex()) return false;
        } else if (arg.rfind("--feature=", 0) == 0) {
            std::pair<int, int> f;
            if (!ParseFeature(arg.substr(10), &f)) {
                std::fprintf(err, "vehicles: --feature needs BYTE:VALUE with a feature byte 292..441\n");
                return false;
            }
            o->features.push_back(f);
        } else if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string_view::npos) {
            // The host device's configuration; its reader refuses keys it
            // does not know.
            o->hostArgs.emplace_back(arg);
        } else if (arg.rfind("-", 0) != 0 && o->root.empty()) {
            o->root = std::string(arg);
        } else {
            std::fprintf(err, "vehicles: %s: unknown argument\n", argv[i]);
            return false;
        }
    }
    if (o->root.empty() || o->action == Action::kNone) {
        std::fprintf(err, "vehicles: a device root and one action are needed\n");
        return false;
    }
    return true;
}

// ---- SPEC ----------------------------------------------------------------------------

// The digits of a keyboard number: digits with at most one decimal point
// and a digit on each side of it. The value as the keyboard reads it (all
// digits as one number, then a tenth for each digit after the point), so
// that it rounds as the editor's does.
bool ParseNumber(std::string_view text, double* value, bool* decimal) {
    if (text.empty() || text.size() > 12) return false;
    double v = 0;
    bool dec = false;
    int before = 0, after = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            v = 10 * v + (c - '0');
            ++(dec ? after : before);
        } else if (c == '.' && !dec) {
            dec = true;
        } else {
            return false;
        }
    }
    if (before == 0 || (dec && after == 0)) return false;
    for (int i = 0; i < after; ++i) v *= 0.1;
    *value = v;
    *decimal = dec;
    return true;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A length as the unit keyboard hands it back.
bool ParseLength(std::string_view text, UnitEntry* e) {
    *e = UnitEntry{};
    if (text == "0") return true;  // kind 2: cleared
    if (EndsWith(text, "ft") && text.find("in") == std::string_view::npos) {
        e->unitKind = 1;
        return ParseNumber(text.substr(0, text.size() - 2), &e->value, &e->decimal);
    }
    if (EndsWith(text, "in")) {
        e->unitKind = 1;
        const std::string_view body = text.substr(0, text.size() - 2);
        const size_t ft = body.find("ft");
        double inches = 0;
        bool inchDecimal = false;
        if (!ParseNumber(ft == std::string_view::npos ? body : body.substr(ft + 2), &inches, &inchDecimal) ||
            inchDecimal) {
            return false;
        }
        e->inches = static_cast<int32_t>(inches);
        // Feet with a decimal point take no inches on the keyboard.
        if (ft != std::string_view::npos) return ParseNumber(body.substr(0, ft), &e->value, &e->decimal) && !e->decimal;
        return true;
    }
    if (EndsWith(text, "m")) {
        e->unitKind = 0;
        return ParseNumber(text.substr(0, text.size() - 1), &e->value, &e->decimal);
    }
    return false;
}

// A weight as the weight keyboard hands it back.
bool ParseWeight(std::string_view text, UnitEntry* e) {
    *e = UnitEntry{};
    if (text == "0") return true;
    if (!EndsWith(text, "t")) return false;
    e->unitKind = 0;
    return ParseNumber(text.substr(0, text.size() - 1), &e->value, &e->decimal);
}

struct Edition {
    bool caravan = false;
    bool northAmerica = false;
};

// Applies SPEC to the editor's working copy. False with the reason.
bool ApplySpec(std::string_view spec, const Edition& ed, VehicleProfile* p, std::string* why) {
    std::vector<std::string> seen;
    size_t start = 0;
    while (start <= spec.size() && !spec.empty()) {
        const size_t end = std::min(spec.find(';', start), spec.size());
        const std::string_view item = spec.substr(start, end - start);
        start = end + 1;
        if (item.empty()) {
            if (end == spec.size()) break;
            *why = "an empty field";
            return false;
        }
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            *why = "no '=' in " + std::string(item);
            return false;
        }
        const std::string key(item.substr(0, eq));
        const std::string_view value = item.substr(eq + 1);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            *why = key + " given twice";
            return false;
        }
        seen.push_back(key);
        if (key == "name") {
            const std::u16string name = nav::Utf8ToUtf16String(value);
            if (nav::Utf16ToUtf8String(name) != value) {
                *why = "the name is no UTF-8 text";
                return false;
            }
            // The name keyboard's text, cut where the record ends but
            // never inside a character.
            const std::u16string_view kept = nav::CutUtf16(name, nav::ShortName::kMaxUnits);
            nav::SetShortName(&p->name, kept.data(), static_cast<uint32_t>(kept.size()), 0);
        } else if (key == "len1" || key == "len2" || key == "len3") {
            UnitEntry e;
            if (!ParseLength(value, &e)) {
                *why = key + "=" + std::string(value) + " is no length";
                return false;
            }
            nav::StoreLengthEntry(*p, key[3] - '1', e);
        } else if (key == "w1" || key == "w2") {
            UnitEntry e;
            if (!ParseWeight(value, &e)) {
                *why = key + "=" + std::string(value) + " is no weight";
                return false;
            }
            nav::ProfileWeight(*p, key[1] - '1') = nav::WeightEntryValue(e);
        } else if (key == "o1" || key == "o2" || key == "o3") {
            const int32_t k = key[1] - '1';
            int row = 0;
            if (!ParseIndex(value, &row)) {
                *why = key + "=" + std::string(value) + " is no list row";
                return false;
            }
            // The caravan edition's editor has no buttons for options 2
            // and 3: nothing to pick them from.
            const int32_t rows = ed.caravan && k > 0 ? 0 : nav::OptionListCount(k, ed.caravan, ed.northAmerica);
            if (row >= rows) {
                *why = key + "=" + std::string(value) + " is beyond the list's " + std::to_string(rows) + " rows";
                return false;
            }
            nav::SetProfileOption(*p, k, nav::OptionEntryCode(k, row, ed.northAmerica));
        } else {
            *why = "unknown field " + key;
            return false;
        }
    }
    return true;
}

// ---- Output --------------------------------------------------------------------------

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

void PrintProfile(std::FILE* out, const Settings& settings, int i, const Edition& ed) {
    const VehicleProfile& p = *settings.GetProfile(i);
    std::string line = "profile=" + std::to_string(i);
    auto field = [&](const char* key, const std::string& value) { line += std::string("\t") + key + "=" + value; };
    field("current", settings.CurrentProfile() == i ? "1" : "0");
    field("name", Quoted(nav::ProfileNameUtf8(p)));
    for (int32_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k + 1);
        // The stored fields are unsigned on the card.
        field(("d" + n).c_str(), std::to_string(static_cast<uint32_t>(nav::ProfileLength(p, k))));
        field(("d" + n + "_in").c_str(), std::to_string(static_cast<uint32_t>(nav::ProfileLengthInches(p, k))));
        field(("u" + n).c_str(), std::to_string(p.imperial[static_cast<size_t>(k)]));
    }
    field("w1", std::to_string(static_cast<uint32_t>(p.weight)));
    field("w2", std::to_string(static_cast<uint32_t>(p.weight2)));
    for (int32_t k = 0; k < 3; ++k) {
        field(("o" + std::to_string(k + 1)).c_str(), std::to_string(nav::ProfileOption(p, k)));
    }
    field("lengths", Quoted(nav::ProfileLengthLine(p)));
    field("weights", Quoted(nav::ProfileWeightLine(p, nav::WeightLineForm::kSummary)));
    field("options", Quoted(nav::ProfileOptionsLine(p, ed.caravan)));
    field("option3", Quoted(nav::ProfileOption3Line(p, ed.caravan)));
    field("row", Quoted(nav::ProfileListRowText(p)));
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

int Run(const Options& o, std::FILE* out, std::FILE* err) {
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
            VehicleProfile p{};
            const std::u16string name =
                nav::Utf8ToUtf16String(nav::DefaultProfileName(settings.ProfileCount(), ed.caravan));
            nav::SetShortName(&p.name, name.data(), static_cast<uint32_t>(name.size()), 0);
            std::string why;
            if (!ApplySpec(o.spec, ed, &p, &why)) {
                std::fprintf(err, "vehicles: malformed SPEC: %s\n", why.c_str());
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
            if (!ApplySpec(o.spec, ed, &p, &why)) {
                std::fprintf(err, "vehicles: malformed SPEC: %s\n", why.c_str());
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
    Options options;
    if (!ParseArgs(argc, argv, &options, stderr)) {
        Usage(stderr);
        return kExitUsage;
    }
    const int rc = Run(options, stdout, stderr);
    std::fflush(stdout);
    return rc;
}
