// The junction folder: template documents and the pictures of the views,
// drawn with the program's own raster and polygon fill.
#include "nav/cardbuilder/junction_folder.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "nav/ui/surface.h"

namespace nav::cardbuilder {

namespace {

namespace fs = std::filesystem;

// An RGB565 canvas; the key colour marks what an overlay leaves transparent.
constexpr uint16_t kKey = 0xF81F;

// The surface draws straight into the pixel vector, at w * 2 bytes to a row, so pixels must keep
// its buffer for as long as s is attached. A copy would leave its surface pointing at the first
// canvas's buffer, hence the deleted copy constructor, which also rules out moves.
struct Canvas {
    std::vector<uint16_t> pixels;
    int w, h;
    Surface s;
    Canvas(int width, int height, uint16_t fill) : pixels(static_cast<size_t>(width) * height, fill), w(width), h(height) {
        s.Attach(nullptr, pixels.data(), w, h, w * 2, 0, 0);
    }
    Canvas(const Canvas&) = delete;
    ~Canvas() { s.Free(); }
    void Poly(std::initializer_list<PixelPoint> pts, uint16_t c) {
        const std::vector<PixelPoint> v(pts);
        s.FillPolygon(static_cast<int32_t>(v.size()), v.data(), c, 0, -1, -1);
    }
};

// Widens each pixel to 8-bit channels and hands libpng tightly packed rows, which is what the row
// stride of 0 in the call stands for. error is written without a null test, so callers must pass a
// string.
bool WritePng(const fs::path& path, const Canvas& c, bool alpha, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(c.w);
    image.height = static_cast<png_uint_32>(c.h);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int n = alpha ? 4 : 3;
    std::vector<uint8_t> bytes(static_cast<size_t>(c.w) * c.h * n);
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        const uint16_t p = c.pixels[i];
        uint8_t* o = &bytes[i * n];
        // Multiplying before dividing maps the full 5-bit and 6-bit ranges onto 0 to 255: red 31
        // gives 255 and red 16 gives 16 * 255 / 31 = 131. A plain shift by 3 would stop at 248 and
        // turn white slightly grey.
        o[0] = static_cast<uint8_t>(((p >> 11) & 0x1F) * 255 / 31);
        o[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) * 255 / 63);
        o[2] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
        // Transparency is exact equality with kKey, so it is all or nothing. A drawing colour that
        // packs to the same value, such as full red and blue without green, would vanish from the
        // picture.
        if (alpha) o[3] = p == kKey ? 0 : 255;
    }
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

uint16_t Rgb(int r, int g, int b) { return PackRgb565(r, g, b); }

struct Palette {
    uint16_t sky, skyLow, ground, road, marking, edge, arrow;
};

// The values are matched to the fields of Palette by position, so a field inserted in the struct
// has to be inserted at the same place in both lists.
Palette PaletteOf(bool day) {
    if (day) return {Rgb(120, 170, 230), Rgb(190, 215, 240), Rgb(110, 150, 90), Rgb(90, 90, 96), Rgb(250, 250, 250),
                     Rgb(210, 210, 210), Rgb(250, 200, 40)};
    return {Rgb(10, 14, 40), Rgb(30, 36, 70), Rgb(20, 34, 24), Rgb(44, 44, 50), Rgb(200, 200, 200),
            Rgb(120, 120, 120), Rgb(240, 180, 30)};
}

// A carriageway in perspective from the bottom edge to the horizon: its
// centre at the bottom bx, at the horizon hx; width at the bottom bw.
struct Way {
    int bx, hx, bw;
};

// Moves linearly in t both up the picture and from bx to hx, while the width shrinks to 8 percent
// at the horizon. With bx 400, hx 600, bw 160, h 480 and hy 192, t 0.5 and across 0.5 give x = 500
// + 0.5 * 160 * 0.54, rounded to 543, and y = 479 - 143.5, rounded to 336.
PixelPoint Along(const Way& r, int hy, int h, double t, double across) {
    // t 0 bottom .. 1 horizon; across -0.5 .. 0.5 of the width.
    const double scale = 1.0 - 0.92 * t;
    const double cx = r.bx + (r.hx - r.bx) * t;
    return {static_cast<int32_t>(std::lround(cx + across * r.bw * scale)),
            static_cast<int32_t>(std::lround(h - 1 - (h - 1 - hy) * t))};
}

void DrawWay(Canvas& c, const Way& r, int lanes, int hy, const Palette& p) {
    const PixelPoint a = Along(r, hy, c.h, 0, -0.5), b = Along(r, hy, c.h, 0, 0.5);
    const PixelPoint d = Along(r, hy, c.h, 1, -0.5), e = Along(r, hy, c.h, 1, 0.5);
    // The corners go round the outline, bottom left, bottom right, top right, top left; in the
    // order a, b, d, e two sides would cross.
    c.Poly({a, b, e, d}, p.road);
    // The division gives 4 at a width of 800 but 0 below 200, hence the floor of 1.
    const int lineW = std::max(1, c.w / 200);
    c.s.DrawSolidSegment(a.x, a.y, d.x, d.y, p.edge, lineW);
    c.s.DrawSolidSegment(b.x, b.y, e.x, e.y, p.edge, lineW);
    // Dashed lane markings.
    for (int k = 1; k < lanes; ++k) {
        const double across = -0.5 + static_cast<double>(k) / lanes;
        // Dash and gap each take 0.06 of the way: eight dashes, starting at 0, 0.12 and so on to
        // 0.84, the last ending at 0.90, just short of the horizon.
        for (double t = 0; t < 0.95; t += 0.12) {
            const PixelPoint u = Along(r, hy, c.h, t, across), v = Along(r, hy, c.h, t + 0.06, across);
            c.s.DrawSolidSegment(u.x, u.y, v.x, v.y, p.marking, lineW);
        }
    }
}

// The ways of a shape: the taken branch and the one it leaves, by side.
void Ways(const JunctionShape& sh, char side, int w, Way* taken, Way* other) {
    const int lane = w / 10;
    // Each sideways offset below carries dir, so a left shape is the mirror image of a right one
    // about w / 2. A side other than 'L' counts as right.
    const int dir = side == 'L' ? -1 : 1;
    *other = {w / 2 - dir * lane / 2, w / 2 - dir * w / 40, lane * std::max(1, sh.branchLanes)};
    // The way left behind that is set above stands for 'E' and the default; 'F' replaces it. At w
    // 800 and side 'R' its centre goes from 360 at the bottom to 380 at the horizon, nearly
    // straight ahead.
    switch (sh.kind) {
        // The taken way starts further out the more lanes it leaves behind: at w 800, side 'R' and
        // two branch lanes its centre is 400 + 80 * 3 / 2 = 520 at the bottom and 666 at the
        // horizon.
        case 'E':
            *taken = {w / 2 + dir * lane * (sh.branchLanes + 1) / 2, w / 2 + dir * w / 3, lane * sh.lanesAfter};
            break;
        // Both ways touch at the middle of the bottom edge and part evenly. At w 800, side 'R' and
        // two lanes each, the taken one is centred at 480 and the other at 320, both 160 wide, so
        // they span 400 to 560 and 240 to 400.
        case 'F':
            *taken = {w / 2 + dir * lane * sh.lanesAfter / 2, w / 2 + dir * w / 6, lane * sh.lanesAfter};
            *other = {w / 2 - dir * lane * std::max(1, sh.branchLanes) / 2, w / 2 - dir * w / 6,
                      lane * std::max(1, sh.branchLanes)};
            break;
        // The horizon point lies on the picture's side edge, at 800 for w 800 and side 'R', so
        // this way bends off the hardest.
        default:
            *taken = {w / 2 + dir * lane, w / 2 + dir * w / 2, lane * sh.lanesAfter};
            break;
    }
}

// The order of painting matters: sky and ground fill the canvas, then comes the way left behind,
// and the taken way goes last so that it lies on top where the two overlap near the bottom.
void DrawBackground(Canvas& c, const JunctionShape& sh, const Palette& p) {
    const int hy = c.h * 2 / 5;
    c.s.FillGradient(0, 0, c.w, hy, p.sky, p.skyLow, 3);
    c.s.FillRect(0, hy, c.w, c.h - hy, p.ground);
    Way taken{}, other{};
    Ways(sh, sh.side, c.w, &taken, &other);
    if (sh.branchLanes > 0) DrawWay(c, other, sh.branchLanes, hy, p);
    DrawWay(c, taken, sh.lanesAfter, hy, p);
}

// The overlay of the shape's own side points along the branch taken,
// that of the other side along the way it leaves.
void DrawOverlay(Canvas& c, const JunctionShape& sh, char side, const Palette& p) {
    // The horizon and the ways must be worked out just as in DrawBackground. The arrow goes into a
    // picture of its own and would miss the road if either differed.
    const int hy = c.h * 2 / 5;
    Way taken{}, other{};
    Ways(sh, sh.side, c.w, &taken, &other);
    if (side != sh.side) {
        // There is no second way to point along. The canvas stays in the key colour, and the
        // caller still writes it, as a wholly transparent picture.
        if (sh.branchLanes == 0) return;
        taken = other;
    }
    const double t0 = 0.05, t1 = 0.55, t2 = 0.75;
    // The shaft takes 30 percent of the way's width and the head 80 percent, both narrowing with
    // the road because their corners come from Along. At h 480 the shaft runs from row 465 up to
    // 321 and the tip lies at 264.
    const PixelPoint a = Along(taken, hy, c.h, t0, -0.15), b = Along(taken, hy, c.h, t0, 0.15);
    const PixelPoint d = Along(taken, hy, c.h, t1, -0.15), e = Along(taken, hy, c.h, t1, 0.15);
    const PixelPoint hl = Along(taken, hy, c.h, t1, -0.4), hr = Along(taken, hy, c.h, t1, 0.4);
    const PixelPoint tip = Along(taken, hy, c.h, t2, 0);
    c.Poly({a, b, e, d}, p.arrow);
    c.Poly({hl, hr, tip}, p.arrow);
}

// ---- Signpost pictures ----

void Arrow(Canvas& c, int angle, uint16_t colour) {
    // An arrow pointing up, turned by angle degrees (negative left).
    const double rad = angle * 3.14159265358979 / 180.0;
    const double cx = c.w / 2.0, cy = c.h / 2.0, r = std::min(c.w, c.h) / 2.0 - 1;
    // Turns a point given in units of r about the centre. As y grows downwards, a positive angle
    // turns clockwise on screen: on a 48 pixel canvas r is 23, and at 45 degrees the tip (0,
    // -0.95) lands at (39, 9), to the upper right.
    auto pt = [&](double x, double y) {
        const double rx = x * std::cos(rad) - y * std::sin(rad), ry = x * std::sin(rad) + y * std::cos(rad);
        return PixelPoint{static_cast<int32_t>(std::lround(cx + rx * r)), static_cast<int32_t>(std::lround(cy + ry * r))};
    };
    c.Poly({pt(-0.18, 0.95), pt(0.18, 0.95), pt(0.18, -0.1), pt(-0.18, -0.1)}, colour);
    c.Poly({pt(-0.55, -0.1), pt(0.55, -0.1), pt(0, -0.95)}, colour);
}

struct CountryStyle {
    const char* cc;
    int r, g, b;  // sign colour of motorway signs
    std::vector<std::pair<const char*, const char*>> reps;  // shield, pattern
};

// Road numbers are matched with and without a blank after the letters
// ("B31", "B 31").
CountryStyle StyleOf(const std::string& cc) {
    static const std::vector<CountryStyle> kStyles = {
        {"DE", 0, 70, 160, {{"SHIELD_RT1", "A#+|A #+"}, {"SHIELD_RT2", "B#+|B #+"}}},
        {"AT", 0, 70, 160, {{"SHIELD_RT1", "A#+|A #+"}, {"SHIELD_RT2", "S#+|S #+"}}},
        {"FR", 0, 70, 160, {{"SHIELD_RT1", "A#+|A #+"}, {"SHIELD_RT2", "N#+|N #+"}, {"SHIELD_RT3", "D#+|D #+"}}},
        {"GB", 0, 70, 160, {{"SHIELD_RT1", "M#+|M #+"}, {"SHIELD_RT2", "A#+|A #+"}}},
        {"CH", 0, 120, 60, {{"SHIELD_RT1", "A#+|A #+"}, {"SHIELD_RT2", "E#+|E #+"}}},
        {"IT", 0, 120, 60, {{"SHIELD_RT1", "A#+|A #+"}, {"SHIELD_RT2", "SS#+|SS #+"}}},
        {"SW", 0, 120, 60, {{"SHIELD_RT1", "E#+|E #+"}, {"SHIELD_RT2", "#+"}}},
    };
    for (const CountryStyle& s : kStyles) {
        if (cc == s.cc) return s;
    }
    // A country without an entry gets this general style. Its cc is empty, so file names and the
    // document's country have to come from the code the caller holds, not from the style.
    return {"", 0, 70, 160,
            {{"SHIELD_RT1", "A#+|A #+"}, {"SHIELD_RT2", "E#+|E #+"}, {"SHIELD_RT3", "@@#+|@@ #+"}, {"SHIELD_RT4", "@#+|@ #+"}}};
}

// destination:symbol values and the pictogram that replaces their word.
struct SymbolWord {
    const char* symbol;
    const char* icon;
    const char* language;
    const char* word;
};
// The word joins two users of this table: Document writes it as the string an icon replaces, and
// DestinationSymbolWord returns it, so both spell it alike. An icon named here also needs its
// picture in the list at the end of WriteCfgPictures.
const SymbolWord kSymbolWords[] = {
    {"airport", "AIRPORT", "ENG", "Airport"},   {"airport", "AIRPORT", "GER", "Flughafen"},
    {"airport", "AIRPORT", "FRE", "Aéroport"},  {"airport", "AIRPORT", "SPA", "Aeropuerto"},
    {"airport", "AIRPORT", "CAT", "Aeroport"},  {"airport", "AIRPORT", "ITA", "Aeroporto"},
    {"ferry", "FERRY", "ENG", "Ferry"},         {"ferry", "FERRY", "GER", "Fähre"},
    {"ferry", "FERRY", "FRE", "Bac"},           {"centre", "CENTRE", "ENG", "Centre"},
    {"centre", "CENTRE", "GER", "Zentrum"},     {"centre", "CENTRE", "FRE", "Centre"},
    {"centre", "CENTRE", "CAT", "Centre"},      {"centre", "CENTRE", "SPA", "Centro"},
};

// The three-letter codes the documents give languages, by the card's
// language numbers.
const char* DocumentLanguage(int language) {
    // The codes have to be spelled as in the language column of kSymbolWords, since
    // DestinationSymbolWord compares the two as text.
    switch (language) {
        case 0: return "ENG";
        case 2: return "CAT";
        case 7: return "FRE";
        case 9: return "GER";
        case 11: return "ITA";
        case 15: return "SPA";
        default: return nullptr;
    }
}

std::string Colour(int r, int g, int b) {
    // Seven characters and the terminator fit exactly, so each part must lie in 0 to 255; 0, 70,
    // 160 gives #0046a0.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

std::string Document(const std::string& cc, int width) {
    const CountryStyle st = StyleOf(cc);
    // Sizes are laid out for a width of 800 and scaled with truncation: at 480, n(300) is 180 and
    // n(18) is 10.
    auto n = [&](int v) { return std::to_string(v * width / 800); };
    const std::string sign = Colour(st.r, st.g, st.b);
    std::string x = "<GMS country=\"" + cc + "\">\n<ROUTE_NUMBER_REPRESENTATION>\n";
    for (const auto& [shield, pattern] : st.reps) {
        // White text for SHIELD_RT1 and black for the others suit the dark blue and yellow plates
        // that WriteCfgPictures draws under the same shield names; change the two together.
        x += "<RT shield=\"" + std::string(shield) + "\" representation=\"" + pattern + "\"><TEXT fill=\"" +
             (std::string(shield) == "SHIELD_RT1" ? "#ffffff" : "#000000") + "\" weight=\"bold\" size=\"" + n(18) +
             "\"/></RT>\n";
    }
    x += "</ROUTE_NUMBER_REPRESENTATION>\n<REPLACEMENT_ICONS>\n";
    for (const SymbolWord& s : kSymbolWords) {
        x += "<ICON string=\"" + std::string(s.word) + "\" language=\"" + s.language + "\" icon=\"" + s.icon + "\"/>\n";
    }
    x += "</REPLACEMENT_ICONS>\n";
    struct T {
        const char* name;
        const char* arrow;
        bool exitRight;
    };
    const T templates[] = {{"EXIT_A_R", "ARROW_R", true}, {"EXIT_A_L", "ARROW_L", false}, {"BIF_A_R", "ARROW_R", true},
                           {"BIF_A_L", "ARROW_L", false}, {"SON_A", "ARROW_S", true}};
    for (const T& t : templates) {
        const bool right = t.exitRight;
        x += "<TEMPLATE name=\"" + std::string(t.name) + "\" width=\"" + n(300) + "\" height=\"" + n(150) + "\">\n";
        // The exit plate above the sign, on the side of the exit.
        x += "<PANEL x=\"" + (right ? n(210) : n(0)) + "\" y=\"0\" width=\"" + n(90) + "\" height=\"" + n(32) +
             "\"><EXIT icon=\"EXIT\" position=\"CentreCentre\"><TEXT fill=\"#000000\" weight=\"bold\" anchor=\"middle\" size=\"" +
             n(18) + "\"/></EXIT></PANEL>\n";
        x += "<PANEL x=\"" + (right ? "-" + n(210) : n(0)) + "\" y=\"" + n(34) + "\" height=\"" + n(116) + "\">";
        x += "<RECT fill=\"" + sign + "\" stroke=\"#ffffff\" width=\"" + n(300) + "\" height=\"" + n(116) +
             "\" rx=\"" + n(8) + "\" ry=\"" + n(8) + "\" stroke-width=\"" + std::to_string(std::max(1, 3 * width / 800)) +
             "\"/>";
        x += "<ARROW_DIRECTIONS position=\"" + std::string(right ? "BottomRight" : "BottomLeft") +
             "\"><ARROW icon=\"" + t.arrow + "\"/></ARROW_DIRECTIONS>";
        x += "<SHIELDS position=\"BottomCentre\"><SHIELD icon=\"BR\" type=\"BR\"/></SHIELDS>";
        x += "<ROWS position=\"TopLeft\"><TEXT fill=\"#ffffff\" size=\"" + n(22) + "\"/></ROWS>";
        x += "</PANEL>\n</TEMPLATE>\n";
    }
    x += "</GMS>\n";
    return x;
}

bool WriteCfgPictures(const fs::path& cfg, const std::string& cc, int width, std::string* error) {
    const CountryStyle st = StyleOf(cc);
    const int s = std::max(1, width);
    // The floor of 4 keeps tiny widths from giving an empty canvas: at a width of 100 the 26 of a
    // pictogram would come out as 3.
    auto px = [&](int v) { return std::max(4, v * s / 800); };
    const std::string prefix = "GMS_" + cc + ".";
    {
        Canvas c(px(84), px(28), Rgb(250, 210, 0));
        c.s.DrawRect(0, 0, c.w, c.h, Rgb(0, 0, 0));
        if (!WritePng(cfg / (prefix + "EXIT.png"), c, false, error)) return false;
    }
    const std::pair<const char*, int> arrows[] = {{"ARROW_L", -45}, {"ARROW_R", 45}, {"ARROW_S", 0}};
    for (const auto& [name, angle] : arrows) {
        // Starting from the key colour leaves all but the arrow transparent; the exit plate and
        // the shields are written without alpha instead.
        Canvas c(px(48), px(48), kKey);
        Arrow(c, angle, Rgb(255, 255, 255));
        if (!WritePng(cfg / (prefix + name + ".png"), c, true, error)) return false;
    }
    for (const auto& [shield, pattern] : st.reps) {
        const bool first = std::string(shield) == "SHIELD_RT1";
        Canvas c(px(72), px(30), first ? Rgb(0, 60, 150) : Rgb(250, 210, 0));
        c.s.DrawRect(0, 0, c.w, c.h, first ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
        if (!WritePng(cfg / (prefix + shield + ".png"), c, false, error)) return false;
    }
    for (const char* icon : {"AIRPORT", "FERRY", "CENTRE"}) {
        Canvas c(px(26), px(26), kKey);
        const std::string name = icon;
        if (name == "AIRPORT") {
            Arrow(c, 45, Rgb(255, 255, 255));
        } else if (name == "FERRY") {
            c.Poly({{1, c.h / 2}, {c.w - 2, c.h / 2}, {c.w * 3 / 4, c.h - 2}, {c.w / 4, c.h - 2}}, Rgb(255, 255, 255));
        } else {
            c.s.FillCircle(c.w / 2, c.h / 2, c.w / 2 - 2, Rgb(255, 255, 255));
            // Painting the middle in the key colour punches a transparent hole, which leaves a
            // ring. At 26 pixels the disc has radius 11 and the hole 4.
            c.s.FillCircle(c.w / 2, c.h / 2, c.w / 6, kKey);
        }
        if (!WritePng(cfg / (prefix + icon + ".png"), c, true, error)) return false;
    }
    return true;
}

}  // namespace

// Turns the language number into a document code, then takes the first row that matches both.
// "airport" with language 9 gives "Flughafen"; "ferry" with language 11 has no row and gives null,
// as does an unknown number. The result points to a string literal and need not be freed.
const char* DestinationSymbolWord(std::string_view symbol, int language) {
    const char* code = DocumentLanguage(language);
    if (code == nullptr) return nullptr;
    for (const SymbolWord& w : kSymbolWords) {
        if (symbol == w.symbol && std::string_view(code) == w.language) return w.word;
    }
    return nullptr;
}

bool WriteJunctionFolder(const fs::path& folder, int width, int height, const JunctionFolderPlan& plan,
                         std::string* error) {
    // An empty plan counts as success and creates no directories.
    if (plan.shapes.empty() && plan.countries.empty()) return true;
    std::error_code ec;
    for (const char* sub : {"cfg", "DAY.EU", "NIGHT.EU"}) fs::create_directories(folder / sub, ec);
    if (ec) {
        *error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    for (const std::string& cc : plan.countries) {
        std::ofstream out(folder / "cfg" / ("GMS_" + cc + ".cfg.xml"), std::ios::binary);
        // The document and its pictures scale with width alone; height affects just the junction
        // pictures further down.
        out << Document(cc, width);
        if (!out) {
            *error = "cannot write the document of " + cc;
            return false;
        }
        if (!WriteCfgPictures(folder / "cfg", cc, width, error)) return false;
    }
    // The file name comes from the shape's position in the plan, so reordering plan.shapes renames
    // the pictures. A shape yields six files, a background and two overlays for day and for night.
    // A failed write returns at once and leaves the earlier files in place.
    for (size_t k = 0; k < plan.shapes.size(); ++k) {
        const std::string name = "GJV_" + JunctionPictureCode(k);
        for (const bool day : {true, false}) {
            const Palette p = PaletteOf(day);
            const fs::path dir = folder / (day ? "DAY.EU" : "NIGHT.EU");
            Canvas bg(width, height, p.ground);
            DrawBackground(bg, plan.shapes[k], p);
            if (!WritePng(dir / (name + ".png"), bg, false, error)) return false;
            for (const char side : {'L', 'R'}) {
                Canvas ov(width, height, kKey);
                DrawOverlay(ov, plan.shapes[k], side, p);
                if (!WritePng(dir / (name + "_" + side + ".png"), ov, true, error)) return false;
            }
        }
    }
    return true;
}

}  // namespace nav::cardbuilder
