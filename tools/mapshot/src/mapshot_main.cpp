// mapshot CARD --center LAT,LON (--scale METRES_PER_PIXEL | --denominator N)
//         --size WxH [--north-up | --heading DEG] [--tilt] [--scheme 0..8|night]
//         [--quick] [--no-labels] [--labels-out FILE] [--lang N] [--truck] [--cameras]
//         [--guides] [--text-size 0..2] [--from LAT,LON --to LAT,LON [--via LAT,LON]... [--arrow K]]
//         OUT.png
//
// Draws one frame of the card's map as the map screen would (its styles,
// its resolution, its tilt and sky) and writes it as PNG through the
// program's screenshot conversion. Prints the frame's set-up on two lines;
// --labels-out writes one line per label item placed in the frame.
//
// With --from and --to the route search calculates a route (over the
// --via points in their order), the navigation engine takes it and the
// frame shows it with the map screen's route painter. The route is
// described before the set-up lines:
//   route status=<code> length_m=<m> time_s=<s> links=<n>
//   manoeuvre k=<k> link=<index> exit_offset=<b> code=<instruction> lat=<deg> lon=<deg>
// (one per manoeuvre, k from 1, the last the destination), and with
// --arrow K, the arrow of manoeuvre K (range link, exit offset):
//   arrow=drawn|marker|none exclusion=<x>,<y>,<w>,<h>
// Exit 3 when no route is found. --truck draws the restriction signs as a
// truck edition does. --cameras draws the card's speed cameras and warning
// points (warn.db) as the map screen does while the map is browsed, and
// prints "cameras=<points>" before the set-up lines. --guides draws the
// campsite and club-site guides' objects (feature types 2 and 7) as the
// editions with those guides do, at the finest detail.
// Exit 0 drawn, 1 card unreadable or display layers missing or damaged,
// 2 bad arguments.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/layer_numbering.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/platform/screen.h"
#include "nav/render/display_layer_drawer.h"
#include "nav/render/map_renderer.h"
#include "nav/render/route_line_painter.h"
#include "nav/route/route_command.h"
#include "nav/routing/manoeuvre.h"
#include "nav/routing/navi_engine.h"
#include "nav/routing/route_cost_tables.h"
#include "nav/render/restriction_sign_painter.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/map/camera_painter.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/traffic/camera_warner.h"
#include "nav/search/code_page.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"

namespace {

// The warner's points as the camera painter asks for them.
class MapshotCameraPoints final : public nav::CameraDisplayPoints {
public:
    explicit MapshotCameraPoints(nav::CameraWarner* warner) : warner_(warner) {}
    void GetDisplayRange(int32_t& first, int32_t& last, bool& subset) override {
        warner_->GetVisibleRange(first, last, subset);
    }
    bool GetDisplayPoint(int32_t index, bool subset, nav::MapPoint& point, int32_t& type) override {
        return warner_->GetPoint(index, point, type, subset);
    }

private:
    nav::CameraWarner* warner_;
};

// The program's screen resolutions: 112.5 dots per inch on 800-wide
// screens, 75 on the others.
constexpr double kPpmWide = 4429.1339;
constexpr double kPpmNarrow = 2952.7559;

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "mapshot: %s\n", why);
    std::fprintf(stderr,
                 "usage: mapshot CARD --center LAT,LON (--scale METRES_PER_PIXEL | --denominator N)\n"
                 "               --size WxH [--north-up | --heading DEG] [--tilt]\n"
                 "               [--scheme 0..8|night] [--quick] [--no-labels]\n"
                 "               [--labels-out FILE] [--lang N] [--truck] [--cameras] [--guides]\n"
                 "               [--text-size 0..2]\n"
                 "               [--from LAT,LON --to LAT,LON [--via LAT,LON]... [--arrow K]] OUT.png\n"
                 "  CARD  a card folder as mkcard writes it, or its navimap.zfs\n");
    return 2;
}

bool ParseDouble(const std::string& s, double* out) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseLong(const std::string& s, long long lo, long long hi, long long* out) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParsePair(const std::string& s, char sep, std::string* a, std::string* b) {
    const size_t at = s.find(sep);
    if (at == std::string::npos) return false;
    *a = s.substr(0, at);
    *b = s.substr(at + 1);
    return true;
}

struct Args {
    std::string card;
    std::string out;
    double lat = 0, lon = 0;
    double mpp = 0;
    long long denominator = 0;
    int32_t width = 0, height = 0;
    int32_t heading = 0;
    bool tilt = false;
    int scheme = 0;
    bool quick = false;
    bool labels = true;
    std::string labelsOut;
    int language = 0;
    // The route: from, the vias in order, to.
    std::vector<nav::route::GeoPoint> route;
    int arrow = 0;  // manoeuvre number, 0 none
    bool truck = false;
    bool cameras = false;
    bool guides = false;
    int textSize = -1;  // the layout's label size
};

const char* KindName(nav::PlacedLabelKind k) {
    switch (k) {
        case nav::PlacedLabelKind::kPlace: return "place";
        case nav::PlacedLabelKind::kRoad: return "road";
        case nav::PlacedLabelKind::kMajor: return "major";
        case nav::PlacedLabelKind::kShield: return "shield";
        case nav::PlacedLabelKind::kOverview: return "overview";
        case nav::PlacedLabelKind::kFlag: return "flag";
        case nav::PlacedLabelKind::kSign: return "sign";
        case nav::PlacedLabelKind::kCamera: return "camera";
        case nav::PlacedLabelKind::kMarker: return "marker";
    }
    return "?";
}

std::string Utf8(const char16_t* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c == '"' || c == '\\') out += '\\';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Collects the frame's placed items as the --labels-out lines.
class LabelLines final : public nav::PlacedLabelSink {
public:
    void OnPlaced(nav::PlacedLabelKind kind, int32_t labelClass, const nav::LabelRect& r, int32_t angle,
                  const char16_t* text, int32_t length) override {
        char head[160];
        std::snprintf(head, sizeof head, "item kind=%s class=%d x=%d y=%d w=%d h=%d angle=%d text=\"", KindName(kind),
                      labelClass, r.x, r.y, r.w, r.h, angle);
        lines += head + Utf8(text, length) + "\"\n";
    }
    std::string lines;
};

// One manoeuvre of the route: the link that enters it, the links to the
// one taken after it, its instruction code.
struct Manoeuvre {
    int link = 0;
    int span = 1;
    int code = 0;
};

// The manoeuvres as the route's turn list classifies them.
std::vector<Manoeuvre> Manoeuvres(nav::route::RouteCommand& cmd) {
    (void)cmd.TurnList();
    const nav::Route& r = *cmd.route();
    const int n = r.linkCount();
    std::vector<Manoeuvre> out;
    for (int i = 0; i < n;) {
        const nav::RouteInstruction& in = r.instructions[static_cast<size_t>(i)];
        const int span = in.code == nav::kInstrUnclassified ? 1 : std::max<int>(1, in.aux);
        if (in.code != 0 && in.code != nav::kInstrUnclassified) out.push_back({i, span, in.code});
        if (in.code == nav::kInstrDestination) break;
        i = i < n - 1 ? std::min(i + span, n - 1) : n;
    }
    return out;
}

// The node where the route leaves a link, in degrees.
bool JunctionDegrees(nav::RoadView& view, const nav::LinkRef& link, double* lat, double* lon) {
    if (view.LoadTileForLink(link) != 0) return false;
    const uint16_t node = nav::DrivenStartToEnd(link) ? view.GetLinkEndNode(link.index())
                                                      : view.GetLinkStartNode(link.index());
    nav::MapToDegrees(view.GetNodePosition(node), lon, lat);
    return true;
}

// The engine's own copy of the command's route: what drawing and the end
// positions read (links, instructions, waypoints and their candidates).
nav::Route* CopyRoute(const nav::Route& r) {
    nav::RouteRequest* request = nav::RouteRequest::Create();
    if (!request) return nullptr;
    if (r.request) request->waypoints = r.request->waypoints;
    nav::Route* copy = nav::CreateRoute(request);
    if (!copy) return nullptr;
    copy->status = r.status;
    copy->links = r.links;
    copy->instructions = r.instructions;
    copy->waypointLinkIndex = r.waypointLinkIndex;
    copy->travelTime = r.travelTime;
    return copy;
}

const char* ArrowName(nav::ArrowOutcome o) {
    switch (o) {
        case nav::ArrowOutcome::kDrawn: return "drawn";
        case nav::ArrowOutcome::kMarker: return "marker";
        case nav::ArrowOutcome::kNone: return "none";
    }
    return "none";
}

// Empty on success, else why the arguments are refused.
std::string ParseArgs(int argc, char** argv, Args* a) {
    bool haveCenter = false, haveSize = false, haveHeading = false, northUp = false;
    bool haveFrom = false, haveTo = false;
    nav::route::GeoPoint from, to;
    std::vector<nav::route::GeoPoint> vias;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        std::string v, x, y;
        if (arg == "--center") {
            if (!value(&v) || !ParsePair(v, ',', &x, &y) || !ParseDouble(x, &a->lat) ||
                !ParseDouble(y, &a->lon) || std::fabs(a->lat) > 90 || std::fabs(a->lon) > 180)
                return "--center wants LAT,LON in degrees";
            haveCenter = true;
        } else if (arg == "--scale") {
            if (!value(&v) || !ParseDouble(v, &a->mpp) || a->mpp <= 0)
                return "--scale wants metres per pixel above 0";
        } else if (arg == "--denominator") {
            if (!value(&v) || !ParseLong(v, 1, UINT32_MAX, &a->denominator))
                return "--denominator wants a whole number from 1";
        } else if (arg == "--size") {
            long long w = 0, h = 0;
            if (!value(&v) || !ParsePair(v, 'x', &x, &y) || !ParseLong(x, 1, 4096, &w) ||
                !ParseLong(y, 1, 4096, &h))
                return "--size wants WxH, each 1 to 4096";
            a->width = static_cast<int32_t>(w);
            a->height = static_cast<int32_t>(h);
            haveSize = true;
        } else if (arg == "--heading") {
            long long h = 0;
            if (!value(&v) || !ParseLong(v, -360, 360, &h)) return "--heading wants degrees";
            a->heading = nav::NormalizeAngle(static_cast<int>(h));
            haveHeading = true;
        } else if (arg == "--north-up") {
            northUp = true;
        } else if (arg == "--tilt") {
            a->tilt = true;
        } else if (arg == "--no-labels") {
            a->labels = false;
        } else if (arg == "--labels-out") {
            if (!value(&a->labelsOut) || a->labelsOut.empty()) return "--labels-out wants a file";
        } else if (arg == "--lang") {
            long long n = 0;
            if (!value(&v) || !ParseLong(v, 0, 63, &n)) return "--lang wants a language number 0 to 63";
            a->language = static_cast<int>(n);
        } else if (arg == "--from" || arg == "--to" || arg == "--via") {
            nav::route::GeoPoint g;
            if (!value(&v) || !ParsePair(v, ',', &x, &y) || !ParseDouble(x, &g.lat) || !ParseDouble(y, &g.lon) ||
                std::fabs(g.lat) > 90 || std::fabs(g.lon) > 180)
                return arg + " wants LAT,LON in degrees";
            if (arg == "--from") {
                if (haveFrom) return "--from given twice";
                haveFrom = true;
                from = g;
            } else if (arg == "--to") {
                if (haveTo) return "--to given twice";
                haveTo = true;
                to = g;
            } else {
                vias.push_back(g);
            }
        } else if (arg == "--arrow") {
            long long k = 0;
            if (!value(&v) || !ParseLong(v, 1, 100000, &k)) return "--arrow wants a manoeuvre number from 1";
            a->arrow = static_cast<int>(k);
        } else if (arg == "--truck") {
            a->truck = true;
        } else if (arg == "--cameras") {
            a->cameras = true;
        } else if (arg == "--guides") {
            a->guides = true;
        } else if (arg == "--text-size") {
            long long n = 0;
            if (!value(&v) || !ParseLong(v, 0, 2, &n)) return "--text-size wants 0 to 2";
            a->textSize = static_cast<int>(n);
        } else if (arg == "--quick") {
            a->quick = true;
        } else if (arg == "--scheme") {
            long long s = 0;
            if (!value(&v)) return "--scheme wants 0 to 8 or night";
            if (v == "night") {
                a->scheme = -1;
            } else if (ParseLong(v, 0, 8, &s)) {
                a->scheme = static_cast<int>(s);
            } else {
                return "--scheme wants 0 to 8 or night";
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + arg;
        } else if (a->card.empty()) {
            a->card = arg;
        } else if (a->out.empty()) {
            a->out = arg;
        } else {
            return "too many arguments";
        }
    }
    if (a->card.empty() || a->out.empty()) return "CARD and OUT.png are needed";
    if (!haveCenter) return "--center is needed";
    if (!haveSize) return "--size is needed";
    if ((a->mpp > 0) == (a->denominator > 0)) return "one of --scale and --denominator is needed";
    if (northUp && haveHeading) return "--north-up and --heading exclude each other";
    if (haveFrom != haveTo) return "--from and --to go together";
    if (!haveFrom && (!vias.empty() || a->arrow > 0)) return "--via and --arrow need --from and --to";
    if (haveFrom) {
        a->route.push_back(from);
        a->route.insert(a->route.end(), vias.begin(), vias.end());
        a->route.push_back(to);
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    const std::string why = ParseArgs(argc, argv, &a);
    if (!why.empty()) return Usage(why.c_str());

    const double ppm = a.width == 800 ? kPpmWide : kPpmNarrow;
    const double denominator = a.denominator > 0 ? static_cast<double>(a.denominator)
                                                 : std::round(a.mpp * ppm);
    if (denominator < 1 || denominator > UINT32_MAX) return Usage("the scale is out of range");
    const uint32_t scale = static_cast<uint32_t>(denominator);

    std::filesystem::path path = a.card;
    const bool folder = std::filesystem::is_directory(path);
    if (folder) path = path / "tavrin" / "db" / "navimap.zfs";
    nav::ContainerFile file(1);
    int err = file.OpenHostFile(path);
    if (err != 0) {
        std::fprintf(stderr, "mapshot: %s: cannot open (error %d)\n", path.string().c_str(), err);
        return 1;
    }
    nav::RegisterMapHeaderPart();
    nav::search::RegisterCodePagePart();
    nav::MapDb db;
    // The character table loads with the map: its section is numbered
    // before the map opens, as for the card builder's maps.
    nav::NumberMapLayers(db.layers(), 4, false, false, false, false, false, false);
    err = db.Open(&file, 8 << 20);
    const nav::MapHeader* header = nav::GetMapHeader(&db);
    if (err != 0 || !header) {
        std::fprintf(stderr, "mapshot: %s: not a road map (error %d)\n", path.string().c_str(), err);
        return 1;
    }
    // Without the TMC tables counted the guides' sections would be looked
    // for two places early.
    nav::NumberMapLayersFor(db.layers(), *header, nav::HasOptionalFeatureGroups(*header));
    nav::SetMapOrigin(file.header().originLon * 1e-5, file.header().originLat * 1e-5);

    // The sky pictures come from the card's image archive when it has one.
    nav::BitmapArchive archive;
    if (folder) {
        const std::filesystem::path arc = std::filesystem::path(a.card) / "tavrin" / "app" /
                                          (a.width == 800 ? "bitmap.800.arc" : "bitmap.arc");
        if (std::filesystem::exists(arc) && archive.OpenHostFile(arc)) nav::pgBitmapArchive = &archive;
    }

    // The map's labels are drawn in the rotated fonts: at the layout's size
    // unless a text size of the map screen is asked for.
    nav::FontMgr fonts(nav::LayoutFontConfig(a.width, a.height));
    nav::pgFontMgr = &fonts;
    const int32_t size = a.width == 800 ? 16 : 12;
    fonts.SetRotatedFontSize(size, size);

    // The route, calculated as the route tool does and installed in a
    // navigation engine of its own, which the route painter reads.
    std::unique_ptr<nav::route::RouteCommand> routeCmd;
    std::unique_ptr<nav::RouteCostTables> tables;
    std::unique_ptr<nav::NaviEngine> engine;
    nav::RouteLinePainter routeLine;
    int32_t serviceSet = -1;
    if (!a.route.empty()) {
        // The character table's part was wanted for the map's open only:
        // the route command's own map opens without it.
        nav::SetMapDbPartFactory(nav::MapDbPartKind::kCodePage, nullptr);
        routeCmd = std::make_unique<nav::route::RouteCommand>();
        const std::string error = routeCmd->Open(a.card);
        if (!error.empty()) {
            std::fprintf(stderr, "mapshot: %s\n", error.c_str());
            nav::pgBitmapArchive = nullptr;
            nav::pgFontMgr = nullptr;
            return 1;
        }
        std::vector<nav::route::SnappedPoint> snapped(a.route.size());
        for (size_t k = 0; k < a.route.size(); ++k) {
            if (!routeCmd->Snap(a.route[k], &snapped[k])) {
                std::fprintf(stderr, "mapshot: no road near %.6f,%.6f\n", a.route[k].lat, a.route[k].lon);
                nav::pgBitmapArchive = nullptr;
                nav::pgFontMgr = nullptr;
                return 1;
            }
        }
        const nav::route::RouteSummary sum = routeCmd->Run(snapped, {});
        std::printf("route status=%d length_m=%u time_s=%u links=%d\n", sum.status, sum.lengthM, sum.timeS,
                    sum.links);
        if (sum.status != 0 || !routeCmd->route()) {
            nav::pgBitmapArchive = nullptr;
            nav::pgFontMgr = nullptr;
            return 3;
        }
        const std::vector<Manoeuvre> manoeuvres = Manoeuvres(*routeCmd);
        for (size_t k = 0; k < manoeuvres.size(); ++k) {
            const Manoeuvre& m = manoeuvres[k];
            double lat = 0, lon = 0;
            JunctionDegrees(routeCmd->view(), routeCmd->route()->links[static_cast<size_t>(m.link)], &lat, &lon);
            std::printf("manoeuvre k=%zu link=%d exit_offset=%d code=%d lat=%.6f lon=%.6f\n", k + 1, m.link,
                        m.code == nav::kInstrDestination ? 0 : m.span, m.code, lat, lon);
        }
        tables = nav::BuildRouteCostTables(nullptr);
        engine = std::make_unique<nav::NaviEngine>();
        engine->Open(false, &db, tables.get(), 26.0);
        nav::Route* copy = CopyRoute(*routeCmd->route());
        if (!copy || engine->InstallRoute(copy, 0, nav::kSideUnknown, 0, true) != 1) {
            nav::FreeRoute(copy);
            std::fprintf(stderr, "mapshot: the navigation engine did not take the route\n");
            nav::pgBitmapArchive = nullptr;
            nav::pgFontMgr = nullptr;
            return 1;
        }
        serviceSet = nav::OpenImageSet(a.height == 234 ? "SVC234" : "SERVICE");
        routeLine.SetImageSet(serviceSet);
        routeLine.SetEngine(engine.get());
        if (a.arrow > 0 && static_cast<size_t>(a.arrow) <= manoeuvres.size()) {
            const Manoeuvre& m = manoeuvres[static_cast<size_t>(a.arrow - 1)];
            routeLine.SetRange(m.link, m.span);
        }
    }

    auto styles = std::make_unique<nav::MapScreenStyles>(nullptr, a.width, a.height);
    styles->SetColourScheme(a.scheme);
    nav::RestrictionSignPainter signs;  // outlives the renderer's frames
    styles->SetMapRegion(file.header().regionCode);
    if (a.textSize >= 0) styles->SetTextSize(a.textSize);
    nav::MapRenderer renderer;
    nav::MapRenderer::Options options;
    options.width = a.width;
    options.height = a.height;
    options.ppmX = options.ppmY = ppm;
    options.featureKind2 = options.featureKind7 = a.guides;
    err = renderer.Init(options, std::move(styles), &db, std::make_unique<nav::DisplayLayerDrawer>());
    if (err != 0) {
        std::fprintf(stderr, "mapshot: %s: display layers missing or damaged (error %d)\n",
                     path.string().c_str(), err);
        nav::pgBitmapArchive = nullptr;
        return 1;
    }

    nav::MapPoint centre;
    nav::DegreesToMap(a.lon, a.lat, &centre);
    double metric[4];
    nav::MapToGrid(centre, metric);
    nav::PixelPoint anchor{a.width / 2, a.height / 2};
    int32_t depth = 0;
    if (a.tilt) {
        // The map screen's perspective: the reference two thirds down, the
        // depth that shows the row three times that far above it at the top.
        const int32_t c = 2 * a.height / 3;
        anchor = nav::PixelPoint{a.width / 2, c};
        const double r = nav::ViewTransform::SolveTilt({a.width / 2, 0}, -3 * c, anchor, centre, 0,
                                                       10000, ppm, ppm, metric[0], 0, 0, metric[3]);
        depth = static_cast<int32_t>(std::floor(ppm / (r * (a.width == 800 ? 1.4 : 1.2))));
    }
    const int32_t mode = a.tilt ? nav::kViewTilted : nav::kViewFlat;
    if (engine) renderer.AddPainter(&routeLine, 1);
    // Truck editions show the restriction signs over the roads, their
    // values in black. They place before the cameras, as on the map screen:
    // a low bridge's icon on the same node gives way to the sign.
    if (a.truck) {
        signs.SetTextFont(fonts.GetFont("VERA_SANS_N"), 0);
        renderer.AddPainter(&signs, 1);
    }
    // The warner's table read at once (no thread, no band): every point is
    // drawn, as on the browsed map.
    nav::CameraWarner warner;
    MapshotCameraPoints cameraPoints(&warner);
    std::unique_ptr<nav::CameraPainter> cameraPainter;
    if (a.cameras) {
        // The card folder; a map file given alone lies in its tavrin\db.
        const std::filesystem::path root = folder ? std::filesystem::path(a.card)
                                                  : path.parent_path().parent_path().parent_path();
        std::error_code ec;
        std::string db = "\\warn.db";
        if (nav::platform::DeviceFs::SetRoot(root)) {
            const nav::platform::ResolvedPath r = nav::platform::DeviceFs::Resolve("\\tavrin\\db\\warn.db");
            if (r.ok() && std::filesystem::is_regular_file(r.host, ec)) db = "\\tavrin\\db\\warn.db";
            warner.ReadDatabase(db);
            warner.SortByLatitude();
        }
        std::printf("cameras=%d\n", static_cast<int>(warner.GetPointCount()));
        cameraPainter = std::make_unique<nav::CameraPainter>(&cameraPoints);
        renderer.AddPainter(cameraPainter.get(), 1);
    }
    LabelLines placed;
    renderer.frame()->SetLabelsOn(a.labels);
    renderer.frame()->SetLabelSink(&placed);

    const auto start = std::chrono::steady_clock::now();
    const nav::RenderedFrame* frame = nullptr;
    if (a.quick) {
        nav::RenderRequest q;
        q.scale = scale;
        q.screenPoint = anchor;
        q.mapPoint = centre;
        q.heading = a.heading;
        q.viewMode = mode;
        q.depth = depth;
        q.layers = nav::kLayersQuick;
        q.language = static_cast<uint8_t>(a.language);
        if (renderer.RequestFrame(q)) {
            while (renderer.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (renderer.TakeFrame(1)) frame = renderer.GetFrontFrame();
        }
    } else if (renderer.RenderSync(scale, anchor, centre, a.heading, static_cast<uint8_t>(a.language), mode, depth) == 0) {
        frame = renderer.GetFrontFrame();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!frame) {
        std::fprintf(stderr, "mapshot: %s: the frame was not drawn\n", path.string().c_str());
        nav::pgBitmapArchive = nullptr;
        nav::pgFontMgr = nullptr;
        return 1;
    }

    const nav::MapFrame& f = *renderer.frame();
    std::printf("scale=%u ppm=%.4f mpp=%.4f m_per_unit=%.6f,%.6f detail=%d heading=%d view=%s "
                "anchor=%d,%d tiles=%d ms=%.1f\n",
                scale, ppm, scale / ppm, metric[0], metric[3], f.detailLevel(), a.heading,
                a.tilt ? "tilted" : "flat", anchor.x, anchor.y, f.visibleTiles().Count(), ms);
    std::printf("corners=");
    for (int i = 0; i < 4; ++i) {
        double lon = 0, lat = 0;
        nav::MapToDegrees(f.corners()[i], &lon, &lat);
        std::printf("%s%.6f,%.6f", i ? " " : "", lat, lon);
    }
    std::printf("\n");
    if (engine && a.arrow > 0) {
        const nav::LabelRect e = f.exclusionSet() ? f.exclusion() : nav::LabelRect{};
        std::printf("arrow=%s exclusion=%d,%d,%d,%d\n", ArrowName(routeLine.arrowOutcome()), e.x, e.y, e.w, e.h);
    }
    if (engine) renderer.RemovePainter(&routeLine, 1);
    if (serviceSet >= 0) nav::CloseImageSet(serviceSet);

    renderer.frame()->SetLabelSink(nullptr);
    if (!a.labelsOut.empty()) {
        FILE* out = std::fopen(a.labelsOut.c_str(), "w");
        if (!out || std::fwrite(placed.lines.data(), 1, placed.lines.size(), out) != placed.lines.size()) {
            if (out) std::fclose(out);
            std::fprintf(stderr, "mapshot: %s: cannot write\n", a.labelsOut.c_str());
            nav::pgBitmapArchive = nullptr;
            nav::pgFontMgr = nullptr;
            return 1;
        }
        std::fclose(out);
    }

    auto screen = nav::platform::CreateHeadlessScreen(a.width, a.height);
    const bool saved = screen && screen->Present(frame->pixels.data(), a.width, a.height, a.width) &&
                       screen->SavePng(a.out);
    nav::pgBitmapArchive = nullptr;
    nav::pgFontMgr = nullptr;
    if (!saved) {
        std::fprintf(stderr, "mapshot: %s: cannot write\n", a.out.c_str());
        return 1;
    }
    return 0;
}
