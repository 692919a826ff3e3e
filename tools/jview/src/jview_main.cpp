// jview CARD [--screen WxH] --list
// jview CARD --show N --out FILE.png [--night] [--screen WxH]
//
// Lists every junction-view record of a card's road map with the
// signpost texts guidance gives it, or composes view N with the card's
// junction folder through ShowJunctionView and writes the bitmap.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nav/guidance/instruction_text.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/device_fs.h"
#include "nav/routing/route.h"
#include "nav/screens/map/junction/junction_view.h"
#include "nav/search/code_page.h"
#include "nav/search/map_readers.h"
#include "nav/text/text.h"
#include "nav/ui/font_mgr.h"

namespace {

int Usage() {
    std::fputs(
        "usage: jview CARD [--screen WxH] --list\n"
        "       jview CARD --show N --out FILE.png [--night] [--screen WxH]\n"
        "  --list    one line per junction-view record of the card's road map:\n"
        "            n=N before=COL,ROW,0xWORD after=COL,ROW,0xWORD picture=GJV_XYZ\n"
        "            side=L|R country=CC template=NAME exit=\"..\" br=\"..|..\"\n"
        "            dest=\"..|..\" to=\"..|..\" (the signpost texts of the pair)\n"
        "  --show N  composes view N (from 1) as the navigation screen does and\n"
        "            writes it to --out; exits 1 naming the file that is missing\n"
        "            or refused when the view cannot be shown.\n"
        "  --screen  800x480 (default, folder tavrin/app/junction800), else the\n"
        "            folder tavrin/app/junction.\n"
        "  --night   the NIGHT.EU pictures.\n",
        stderr);
    return 2;
}

// One view of the card: the link pair it belongs to and what the signpost shows. Its place in the
// vector from FindViews, plus one, is the N of --list and --show.
struct View {
    nav::LinkRef before, after;
    nav::SignpostInfo sign;
};

bool OpenMap(const std::filesystem::path& path, nav::ContainerFile* f, nav::MapDb* db) {
    int err = f->OpenHostFile(path);
    if (err != 0) {
        std::fprintf(stderr, "jview: %s: cannot open (error %d)\n", path.string().c_str(), err);
        return false;
    }
    // The parts are registered and the layers given a first numbering before the database is
    // opened. The header can only be read after that, and it then decides the final numbering.
    nav::RegisterMapHeaderPart();
    nav::search::RegisterCodePagePart();
    nav::NumberMapLayers(db->layers(), 4, false, false, false, false, false, false);
    err = db->Open(f, 4 << 20);
    const nav::MapHeader* header = nav::GetMapHeader(db);
    if (!header || err != 0) {
        std::fprintf(stderr, "jview: %s: not a road map with texts (error %d)\n", path.string().c_str(), err);
        return false;
    }
    nav::NumberMapLayersFor(db->layers(), *header, false);
    // The header keeps the origin as integers in units of 1e-5, so 1234567 is passed on as
    // 12.34567.
    nav::SetMapOrigin(f->header().originLon * 1e-5, f->header().originLat * 1e-5);
    return true;
}

// Every (link before, link after) pair the guidance layer has a view for,
// in tile, link, direction and arm order.
std::vector<View> FindViews(nav::search::MapReaders& rd, const nav::MapHeader* header) {
    std::vector<View> out;
    nav::RoadView& roads = rd.roads;
    nav::GuidanceReaders readers;
    readers.roads = &roads;
    readers.guidance = &rd.guidance;
    readers.header = header;
    for (uint32_t t = 0; t < roads.tileCount(); ++t) {
        if (roads.LoadTileNo(static_cast<int32_t>(t)) != 0) continue;
        const int16_t col = roads.tileColumn(), row = roads.tileRow();
        const uint32_t links = roads.linksLoaded();
        // The pairs of a tile are gathered before any view is worked out, because
        // UpdateJunctionView is handed the same roads reader. The walk over the links is thus
        // never mixed with its calls.
        std::vector<std::pair<nav::LinkRef, nav::LinkRef>> pairs;
        // The link number shares a 16-bit word with two direction bits and has the low 14 bits to
        // itself, so 0x3FFF is the highest that fits. Link 5 gives the words 0x8005 and 0x4005,
        // one for each direction.
        for (uint32_t i = 0; i < links && i < 0x4000; ++i) {
            for (const uint16_t dir : {uint16_t{0x8000}, uint16_t{0x4000}}) {
                const nav::LinkRef before{col, row, static_cast<uint16_t>(i | dir)};
                nav::LinkStepRecord rec;
                if (roads.NextRoadLink(before.word, true, &rec) != 0) continue;
                for (int k = 0; k < rec.armCount && k < nav::kMaxStepArms; ++k) {
                    // The link after takes its column and row from the step record, since it may
                    // lie in another tile than the link before.
                    pairs.push_back({before, nav::LinkRef{rec.column, rec.row, rec.arms[static_cast<size_t>(k)]}});
                }
            }
        }
        for (const auto& [before, after] : pairs) {
            nav::JunctionView raw{};
            // The guidance tile is chosen by the link before. A pair with no view is the usual
            // case here and is simply passed over.
            if (rd.guidance.LoadTile(before) != 0 || rd.guidance.GetJunctionView(before, after, &raw) != 0) continue;
            View v;
            v.before = before;
            v.after = after;
            nav::Route route;
            // A route of just these two links, looked at from index 0, is enough to have guidance
            // fill in the signpost as it would on a drive.
            route.links = {before, after};
            nav::UpdateJunctionView(readers, route, 0, &v.sign);
            // An empty picture name shows that guidance filled nothing in, so the fields are taken
            // from the raw record: bytes 1 to 3 complete the name ('A', '1', '2' give GJV_A12), 4
            // is the variant, 5 and 6 the country, and 7 to 14 the template name.
            if (!v.sign.picture[0]) {
                // No texts: the view is listed with its record alone.
                std::snprintf(v.sign.picture.data(), v.sign.picture.size(), "GJV_%c%c%c", raw[1], raw[2], raw[3]);
                v.sign.variant = raw[4];
                v.sign.country = {static_cast<char>(raw[5]), static_cast<char>(raw[6]), 0, 0};
                for (size_t k = 0; k < 8; ++k) v.sign.further[k] = static_cast<char>(raw[7 + k]);
            }
            out.push_back(v);
            // Puts tile t back into the shared reader before the next pair, whatever the calls for
            // this view loaded.
            roads.LoadTileNo(static_cast<int32_t>(t));
        }
    }
    return out;
}

// Takes the length from the caller, so the text needs no terminator. A UTF-16 unit becomes at most
// three UTF-8 bytes, so any 341 units fit the buffer.
std::string Utf8(const char16_t* text, size_t n) {
    char buffer[1024];
    const size_t len = nav::Utf16ToUtf8(std::u16string_view(text, n), buffer);
    return std::string(buffer, len);
}

// Joins the items of one list with "|" and stops at the first of length 0, so items have to be
// stored without gaps. PrintView uses list 0 for br, 1 for dest and 2 for to.
std::string Items(const nav::SignpostTexts& t, int list) {
    std::string s;
    for (int k = 0; k < nav::kSignpostItems; ++k) {
        const size_t n = t.length[static_cast<size_t>(list)][static_cast<size_t>(k)];
        if (n == 0) break;
        if (!s.empty()) s += "|";
        s += Utf8(t.text[static_cast<size_t>(list)][static_cast<size_t>(k)].data(), n);
    }
    return s;
}

// For fixed-size character fields: the text ends at the first zero or, when the field is full, at
// n, so an eight-character template name needs no terminator.
std::string Fixed(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

void PrintView(size_t n, const View& v) {
    const nav::SignpostInfo& s = v.sign;
    // The strings made here are temporaries that live until the end of this statement, which is
    // long enough for their c_str() pointers. A zero variant is printed as '-' to keep a zero byte
    // out of the line.
    std::printf("n=%zu before=%d,%d,0x%04x after=%d,%d,0x%04x picture=%s side=%c country=%s template=%s exit=\"%s\" "
                "br=\"%s\" dest=\"%s\" to=\"%s\"\n",
                n, v.before.column, v.before.row, v.before.word, v.after.column, v.after.row, v.after.word,
                Fixed(s.picture.data(), s.picture.size()).c_str(), s.variant ? static_cast<char>(s.variant) : '-',
                Fixed(s.country.data(), s.country.size()).c_str(), Fixed(s.further.data(), s.further.size()).c_str(),
                Utf8(s.texts.exit.data(), s.texts.exitLength).c_str(), Items(s.texts, 0).c_str(),
                Items(s.texts, 1).c_str(), Items(s.texts, 2).c_str());
}

// Writes the global junction bitmap, so it has to run after ShowJunctionView has composed the view
// and before the buffers are freed.
bool WriteBitmapPng(const std::string& path) {
    const nav::JunctionBitmap& b = nav::gJunctionBitmap;
    std::vector<uint8_t> rgb(b.pixels.size() * 3);
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        const uint16_t c = b.pixels[i];
        // Widens 5-6-5 bit colour to 8 bits a channel by scaling, so that full intensity stays
        // full: 31 gives 255, where a plain shift would give 248, and 16 gives 131.
        rgb[i * 3] = static_cast<uint8_t>(((c >> 11) & 0x1F) * 255 / 31);
        rgb[i * 3 + 1] = static_cast<uint8_t>(((c >> 5) & 0x3F) * 255 / 63);
        rgb[i * 3 + 2] = static_cast<uint8_t>((c & 0x1F) * 255 / 31);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(b.width);
    image.height = static_cast<png_uint_32>(b.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding, so pixels
    // must hold width times height entries. libpng answers nonzero on success.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// What keeps a view from showing: the first file missing or refused.
std::string WhyNot(const nav::JunctionViewScreen& screen, const nav::SignpostInfo& s) {
    // ShowJunctionView gives no reason for a refusal, so the files are tried again here one by
    // one, and the first that fails is named. The device paths resolve against the card, so
    // SetRoot must have been called.
    const std::string country = Fixed(s.country.data(), s.country.size());
    const std::string picture = Fixed(s.picture.data(), s.picture.size());
    const std::string doc = nav::JunctionDocumentPath(screen.folder, country);
    if (doc.empty()) return "refused country code '" + country + "'";
    if (!nav::platform::DeviceFs::Resolve(doc).ok()) return "missing " + doc;
    nav::JunctionTemplateSet set;
    if (nav::LoadJunctionTemplates(&set, doc) != 0) return "unreadable " + doc;
    // The document is found by country code, but its own content also has to name that country.
    if (set.country != country) return doc + " is not of country " + country;
    const std::string tpl = Fixed(s.further.data(), s.further.size());
    if (!nav::FindJunctionTemplate(set, tpl)) return "no template " + tpl + " in " + doc;
    const std::string bg = nav::JunctionBackgroundPath(screen.folder, screen.day, picture);
    const std::string ov = nav::JunctionOverlayPath(screen.folder, screen.day, picture, static_cast<char>(s.variant));
    if (bg.empty() || ov.empty()) return "refused picture name '" + picture + "'";
    for (const std::string& p : {bg, ov}) {
        nav::JunctionPicture pic;
        if (nav::LoadPngPicture(p, &pic) != 1) return "missing or unreadable " + p;
    }
    // Reached when the document, template and both pictures all load, which leaves the texts as
    // the reason.
    return "no signpost texts";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::filesystem::path card = argv[1];
    bool list = false, night = false;
    long show = 0;
    std::string out;
    int width = 800, height = 480;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") {
            list = true;
        } else if (a == "--night") {
            night = true;
        } else if (a == "--show" && i + 1 < argc) {
            char* end = nullptr;
            show = std::strtol(argv[++i], &end, 10);
            // Views count from 1. "3x" stops before the end of the text and is refused, and an
            // empty text reads as 0 and fails the second test.
            if (*end != 0 || show < 1) return Usage();
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--screen" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 64 || height < 64 || width > 2048 ||
                height > 2048) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    // Exactly one of --list and --show has to be given: with both or neither the two sides are
    // equal. --show also needs --out.
    if (list == (show > 0) || (show > 0 && out.empty())) return Usage();

    // Declared before db so that it is destroyed after it, as db is opened over this file.
    nav::ContainerFile f(1);
    nav::MapDb db;
    if (!OpenMap(card / "tavrin" / "db" / "navimap.zfs", &f, &db)) return 1;
    nav::search::MapReaders readers;
    readers.Open(&db);
    if (!readers.roads.isOpen()) {
        std::fprintf(stderr, "jview: the card has no road levels\n");
        return 1;
    }
    const std::vector<View> views = FindViews(readers, nav::GetMapHeader(&db));
    if (list) {
        for (size_t k = 0; k < views.size(); ++k) PrintView(k + 1, views[k]);
        return 0;
    }
    if (static_cast<size_t>(show) > views.size()) {
        std::fprintf(stderr, "jview: the card has %zu junction views\n", views.size());
        return 1;
    }
    // Only composing needs the device file system; the list is made from the map alone and has
    // returned by now.
    if (!nav::platform::DeviceFs::SetRoot(card)) {
        std::fprintf(stderr, "jview: %s is no folder\n", card.string().c_str());
        return 1;
    }
    nav::FontMgr fonts(nav::LayoutFontConfig(width, height));
    // The global points at a local object, so it is set before any font is asked for and cleared
    // before main returns. No return lies between the two; failures set rc and pass through the
    // clean-up.
    nav::pgFontMgr = &fonts;
    nav::TextContext context;
    nav::CreateJunctionViewBuffers(width, height, &context);
    nav::JunctionViewScreen screen;
    screen.folder = width == 800 && height == 480 ? "\\tavrin\\app\\junction800" : "\\tavrin\\app\\junction";
    screen.day = !night;
    screen.normalFont = nav::gJunctionBitmap.surface.GetFont("VERA_SANS_N");
    screen.boldFont = nav::gJunctionBitmap.surface.GetFont("VERA_SANS_B");
    const nav::SignpostInfo& sign = views[static_cast<size_t>(show - 1)].sign;
    uint8_t state = nav::kJunctionViewDue;
    int rc = 0;
    // Only an answer of 1 means that the bitmap holds the view; with any other, no PNG is written
    // and the reason is looked up.
    if (nav::ShowJunctionView(screen, sign, &state) != 1) {
        std::fprintf(stderr, "jview: view %ld cannot be shown: %s\n", show, WhyNot(screen, sign).c_str());
        rc = 1;
    } else if (!WriteBitmapPng(out)) {
        std::fprintf(stderr, "jview: cannot write %s\n", out.c_str());
        rc = 1;
    }
    nav::FreeJunctionViewBuffers();
    nav::pgFontMgr = nullptr;
    return rc;
}
