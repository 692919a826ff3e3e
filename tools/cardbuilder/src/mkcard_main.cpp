// mkcard: builds storage cards for the navigation program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/card_layout.h"
#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/voice_sources.h"

namespace {

void PrintHelp(FILE* out) {
    std::fputs(
        "usage: mkcard [--region=R] [--version=V] [--zone=Z] [--texts=...] [--voices=...] [--images=DIR]\n"
        "              [--demo-poi-sets] [--quiet] INPUT CARD_DIR\n"
        "       mkcard layout [--version=V] [--region=R] [--texts=...] [--voices=...] [--images=DIR] CARD_DIR\n"
        "       mkcard voice OUT.arc [--voices=...]\n"
        "\n"
        "  INPUT CARD_DIR   builds a card from an OpenStreetMap extract (.osm XML,\n"
        "           .osm.bz2 or .osm.pbf): CARD_DIR/tavrin/db/navimap.zfs with the\n"
        "           road network and road geometry of all five levels and the map\n"
        "           header, and the other files of the card as 'layout' writes them.\n"
        "\n"
        "           Roads: highway=motorway, trunk, primary, secondary, tertiary\n"
        "           (and their _link ways), unclassified, residential, road,\n"
        "           living_street, service; route=ferry ways open to cars.\n"
        "           Level and importance follow the highway class: motorway and\n"
        "           trunk on level 0, primary 1, secondary 2, tertiary 3, the rest 4.\n"
        "           The route search stays on the upper levels away from its ends,\n"
        "           so links are promoted where a level's roads would not make one\n"
        "           network: each level's islands are joined to its main network\n"
        "           over the cheapest connections of lesser roads, both halves of a\n"
        "           dual carriageway (one-way, same name or ref, running the other\n"
        "           way within 35 m) share the more important level, and roads\n"
        "           closed to cars stay on level 4. The summary counts the links\n"
        "           promoted.\n"
        "           Road class 1 (motorway) to 7 (living street, service); a\n"
        "           maxspeed of 20 km/h or less makes a street class 7. Travel\n"
        "           speeds follow from the class; posted limits (maxspeed) belong\n"
        "           to the guidance layer and are not written yet.\n"
        "           Also read: oneway (and implied one-way of motorways,\n"
        "           roundabouts and junction=circular), junction=roundabout,\n"
        "           access/motor_vehicle/motorcar\n"
        "           (no: closed to motor vehicles; private, destination, delivery:\n"
        "           access only), hgv=no, maxheight, maxwidth, maxlength,\n"
        "           maxweight, maxaxleload, hazmat=no, motor_vehicle:conditional and\n"
        "           access:conditional of the form 'no @ (Mo-Fr 07:00-19:00)', and\n"
        "           turn restrictions (no_* and only_*) with a via node; where the\n"
        "           from or to way runs on through the via node, the restriction\n"
        "           holds for the arms that make the turn it names.\n"
        "\n"
        "           Neutral values where OSM has nothing to say: the driving side is\n"
        "           right-hand everywhere; every link lies in time zone 0 (the map's\n"
        "           one zone) and has region value 0; bit sets B, D, E, G, H, table\n"
        "           P, link sequences and their tables are left out; no turn is\n"
        "           marked special; restrictions with a via way, 'except' lists and\n"
        "           vehicle-specific turn restrictions are skipped (counted in the\n"
        "           summary). Names, places, search indexes, guidance information and\n"
        "           the character table are later layers: their sections are empty.\n"
        "\n"
        "  --region=R   two-letter region of the map and the .inf files (eu).\n"
        "  --version=V  'version' line of the .inf files (1).\n"
        "  --zone=Z     the map's time zone: 'auto' (from the region: gb, ie, pt\n"
        "               UTC; fi, ee, lv, lt, ro, bg, gr, ua, cy, md UTC+2; us, na, ca\n"
        "               by longitude with US daylight saving; other regions UTC+1;\n"
        "               all with EU daylight saving unless said), or MINUTES[,eu|us|none]\n"
        "               east of UTC with a daylight-saving rule (default eu).\n"
        "  --quiet      no progress line.\n"
        "  --demo-poi-sets  writes the demo's point-of-interest sets to upidb on\n"
        "               the card: the user set Campsites and the guide sets\n"
        "               Halvek_UK and Brisel_EU, each a container (one section\n"
        "               with its name; the point-of-interest sections are not\n"
        "               written yet) with a 24-bit BMP icon.\n"
        "  --texts=A.txt[,B.txt...]  writes tavrin/app/string.arc from these text\n"
        "               sources (one language each, in this order; see\n"
        "               tools/cardbuilder/texts) instead of an empty placeholder.\n"
        "  --images=DIR the pictures of the image archives app/bitmap.arc and\n"
        "               app/bitmap.800.arc and of the start-up pictures\n"
        "               db/logo/logo.jpg and logo.800.jpg (both commands write them):\n"
        "               DIR/sets.txt lists the sets and frames, DIR/480 and DIR/800\n"
        "               hold each layout's PNG pictures (default: the builder's own\n"
        "               tools/cardbuilder/images). A bad picture is an error naming\n"
        "               it, and then no archive is written.\n"
        "  --voices=LIST  the voices of tavrin/app/voice.arc, one per language in\n"
        "               this order: names of prompt sources in " NAV_VOICES_DIR "\n"
        "               (en, fr) or paths of other sources; 'none' keeps the empty\n"
        "               placeholder. Default: en,fr for a card from INPUT, none for\n"
        "               'layout'. The prompts are spoken by espeak-ng (a missing\n"
        "               espeak-ng voice is an error and nothing is written),\n"
        "               resampled to 16000 Hz and stored as Speex wideband frames;\n"
        "               the same espeak-ng version gives the same bytes.\n"
        "\n"
        "  voice    writes the voice archive alone to OUT.arc (default voices en,fr).\n"
        "\n"
        "  layout   creates CARD_DIR/tavrin/{app,db,save,log} with the files the\n"
        "           program needs to accept the card:\n",
        out);
    for (const auto& f : nav::cardbuilder::RequiredCardFiles()) {
        std::fprintf(out, "             tavrin/%s%s%s\n", f.path, f.withInf ? " (+ .inf)" : "",
                     f.placeholder ? "  [empty placeholder]" : "");
    }
    std::fputs(
        "           Files marked as placeholders are empty for now; their real\n"
        "           contents come from later builder commands. Existing files are\n"
        "           kept; each .inf companion is rewritten with the version, the\n"
        "           MD5 of the file's bytes and the region.\n"
        "\n"
        "CARD_DIR is a storage root: place it directly in the folder that stands\n"
        "for the device root (e.g. DEVICE/Storage Card).\n",
        out);
}

// "--texts=a.txt,b.txt": the text sources of the card's string.arc, one
// language each, in the archive's language order.
bool ParseTexts(const std::string& arg, std::vector<std::filesystem::path>* out) {
    std::string list = arg.substr(8);
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return false;
        out->push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out->empty();
}

// Writes the text archive before the layout, so its .inf digest is right.
bool WriteTexts(const std::string& cardDir, const std::vector<std::filesystem::path>& texts) {
    if (texts.empty()) return true;
    const std::filesystem::path arc = std::filesystem::path(cardDir) / "tavrin" / "app" / "string.arc";
    std::error_code ec;
    std::filesystem::create_directories(arc.parent_path(), ec);
    std::string error;
    if (!nav::cardbuilder::WriteStringArc(arc, texts, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    return true;
}

// "--voices=en,fr": prompt source names (files of the voices folder) or
// paths; "none" for no voices.
bool ParseVoices(const std::string& arg, std::vector<std::filesystem::path>* out) {
    out->clear();
    const std::string list = arg.substr(arg.find('=') + 1);
    if (list == "none") return true;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return false;
        if (item.find('/') != std::string::npos || item.find('.') != std::string::npos) {
            out->push_back(item);
        } else {
            out->push_back(std::filesystem::path(NAV_VOICES_DIR) / (item + ".txt"));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

std::vector<std::filesystem::path> DefaultVoices() {
    std::vector<std::filesystem::path> v;
    ParseVoices("--voices=en,fr", &v);
    return v;
}

// Speaks the prompt sources into a voice archive; nothing is written when
// anything fails.
bool WriteVoices(const std::filesystem::path& arc, const std::vector<std::filesystem::path>& sources,
                 bool quiet) {
    std::vector<nav::cardbuilder::VoiceSource> voices(sources.size());
    std::string error;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!nav::cardbuilder::LoadVoiceSource(sources[i], &voices[i], &error)) {
            std::fprintf(stderr, "mkcard: %s\n", error.c_str());
            return false;
        }
    }
    nav::cardbuilder::VoiceArcContent content;
    if (!nav::cardbuilder::BuildVoiceContent(voices, &content, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(arc.parent_path(), ec);
    if (!nav::cardbuilder::WriteVoiceArc(arc, content, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    if (!quiet) {
        size_t prompts = 0;
        for (const auto& v : content.voices) prompts += v.prompts.size();
        std::fprintf(stderr, "mkcard: voice.arc: %zu voices, %zu prompts, %zu segments (espeak-ng %s)\n",
                     content.voices.size(), prompts, content.segments.size(),
                     nav::cardbuilder::EspeakVersion().c_str());
    }
    return true;
}

bool WriteCardVoices(const std::string& cardDir, const std::vector<std::filesystem::path>& sources, bool quiet) {
    if (sources.empty()) return true;
    return WriteVoices(std::filesystem::path(cardDir) / "tavrin" / "app" / "voice.arc", sources, quiet);
}

int Voice(int argc, char** argv) {
    std::string out;
    std::vector<std::filesystem::path> voices = DefaultVoices();
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--voices=", 0) == 0) {
            if (!ParseVoices(a, &voices)) {
                std::fprintf(stderr, "mkcard: bad voice list '%s'\n", a.c_str());
                return 2;
            }
        } else if (out.empty() && a.rfind("--", 0) != 0) {
            out = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (out.empty() || voices.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    return WriteVoices(out, voices, true) ? 0 : 1;
}

#ifndef NAV_CARD_IMAGES_DIR
#define NAV_CARD_IMAGES_DIR "images"
#endif

// Image archives and start-up pictures, before the layout writes the
// .inf companions of the archives.
bool WriteImages(const std::string& cardDir, const std::string& imagesDir) {
    std::string error;
    if (!nav::cardbuilder::WriteCardImages(imagesDir, cardDir, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return false;
    }
    return true;
}

int Layout(int argc, char** argv) {
    nav::cardbuilder::LayoutOptions options;
    std::string cardDir;
    std::string imagesDir = NAV_CARD_IMAGES_DIR;
    std::vector<std::filesystem::path> texts;
    std::vector<std::filesystem::path> voices;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--voices=", 0) == 0) {
            if (!ParseVoices(a, &voices)) {
                std::fprintf(stderr, "mkcard: bad voice list '%s'\n", a.c_str());
                return 2;
            }
        } else if (a.rfind("--images=", 0) == 0) {
            imagesDir = a.substr(9);
        } else if (a.rfind("--version=", 0) == 0) {
            options.version = a.substr(10);
        } else if (a.rfind("--region=", 0) == 0) {
            options.region = a.substr(9);
        } else if (a.rfind("--texts=", 0) == 0) {
            if (!ParseTexts(a, &texts)) {
                std::fprintf(stderr, "mkcard: bad text list '%s'\n", a.c_str());
                return 2;
            }
        } else if (a == "--help") {
            PrintHelp(stdout);
            return 0;
        } else if (cardDir.empty() && a.rfind("--", 0) != 0) {
            cardDir = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (cardDir.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    if (!WriteTexts(cardDir, texts)) return 1;
    if (!WriteImages(cardDir, imagesDir)) return 1;
    if (!WriteCardVoices(cardDir, voices, true)) return 1;
    std::string error;
    if (!nav::cardbuilder::LayoutCard(cardDir, options, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

bool ParseZone(const std::string& z, nav::cardbuilder::OsmCardOptions* o) {
    if (z == "auto") {
        o->autoZone = true;
        return true;
    }
    char* end = nullptr;
    const long minutes = std::strtol(z.c_str(), &end, 10);
    if (end == z.c_str() || minutes < -720 || minutes > 840) return false;
    o->autoZone = false;
    o->zoneOffsetMinutes = static_cast<int>(minutes);
    o->dst = nav::cardbuilder::DstRule::kEu;
    const std::string rule = *end == ',' ? std::string(end + 1) : std::string(end);
    if (rule == "none") {
        o->dst = nav::cardbuilder::DstRule::kNone;
    } else if (rule == "us") {
        o->dst = nav::cardbuilder::DstRule::kUs;
    } else if (!rule.empty() && rule != "eu") {
        return false;
    }
    return true;
}

int BuildFromOsm(int argc, char** argv) {
    nav::cardbuilder::OsmCardOptions options;
    std::string input, cardDir;
    std::string imagesDir = NAV_CARD_IMAGES_DIR;
    std::vector<std::filesystem::path> texts;
    std::vector<std::filesystem::path> voices = DefaultVoices();
    bool quiet = false;
    bool demoPoiSets = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--demo-poi-sets") {
            demoPoiSets = true;
        } else if (a.rfind("--voices=", 0) == 0) {
            if (!ParseVoices(a, &voices)) {
                std::fprintf(stderr, "mkcard: bad voice list '%s'\n", a.c_str());
                return 2;
            }
        } else if (a.rfind("--images=", 0) == 0) {
            imagesDir = a.substr(9);
        } else if (a.rfind("--version=", 0) == 0) {
            options.version = a.substr(10);
        } else if (a.rfind("--region=", 0) == 0) {
            options.region = a.substr(9);
        } else if (a.rfind("--zone=", 0) == 0) {
            if (!ParseZone(a.substr(7), &options)) {
                std::fprintf(stderr, "mkcard: bad zone '%s'\n", a.c_str() + 7);
                return 2;
            }
        } else if (a.rfind("--texts=", 0) == 0) {
            if (!ParseTexts(a, &texts)) {
                std::fprintf(stderr, "mkcard: bad text list '%s'\n", a.c_str());
                return 2;
            }
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "mkcard: unknown option '%s'\n", a.c_str());
            return 2;
        } else if (input.empty()) {
            input = a;
        } else if (cardDir.empty()) {
            cardDir = a;
        } else {
            std::fprintf(stderr, "mkcard: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    if (input.empty() || cardDir.empty()) {
        PrintHelp(stderr);
        return 2;
    }
    if (!quiet) {
        options.progress = [](const char* stage, size_t done, size_t total) {
            if (total) {
                std::fprintf(stderr, "\rmkcard: %s %zu/%zu   ", stage, done, total);
            } else {
                std::fprintf(stderr, "\rmkcard: %s %zu   ", stage, done);
            }
            std::fflush(stderr);
        };
    }
    if (!WriteTexts(cardDir, texts)) return 1;
    if (!WriteImages(cardDir, imagesDir)) return 1;
    if (!WriteCardVoices(cardDir, voices, quiet)) return 1;
    nav::cardbuilder::OsmBuildStats stats;
    std::string error;
    if (demoPoiSets && !nav::cardbuilder::WriteDemoPoiSets(cardDir, &error)) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    const bool ok = nav::cardbuilder::BuildCardFromOsm(input, cardDir, options, &stats, &error);
    if (!quiet) std::fputs("\r\033[K", stderr);
    if (!ok) {
        std::fprintf(stderr, "mkcard: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        static const char* kDst[] = {"no daylight saving", "EU daylight saving", "US daylight saving"};
        std::fprintf(stderr,
                     "mkcard: %zu roads -> %zu links, %zu nodes in %zu tiles; %zu links promoted "
                     "(%zu dual-carriageway halves); %zu turn restrictions (%zu skipped); zone UTC%+d min, %s%s\n",
                     stats.roads, stats.links, stats.nodes, stats.tiles, stats.promoted, stats.pairedHalves,
                     stats.restrictionsApplied,
                     stats.restrictionsSkipped, stats.zoneOffsetMinutes, kDst[static_cast<int>(stats.dst)],
                     stats.armsCut ? "; some nodes had more than 14 arms" : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "layout") == 0) return Layout(argc, argv);
    if (std::strcmp(argv[1], "voice") == 0) return Voice(argc, argv);
    return BuildFromOsm(argc, argv);
}
