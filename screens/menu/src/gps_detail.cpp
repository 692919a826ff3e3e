/*
 * Shows live receiver data as lines of text: fix, position, time and motion first, then what the
 * configured reader offers about its satellites. A worker runs from OnCreate to OnDestroy; a data
 * message merely invalidates the page, and OnPaint has BuildLines read the receiver and draws the
 * result. Without a valid fix there are no lines and the bare panel stays. Repeated taps in one
 * corner request a cold start.
 */
#include "nav/screens/menu/gps_detail.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "nav/positioning/gps_receiver.h"
#include "nav/text/text.h"
#include "nav/ui/toolkit.h"

namespace nav {

namespace {

constexpr const char* kGdFace = "VERA_SANS_N";
constexpr int32_t kGdCell = 10;
constexpr int32_t kGdLineStep = 14;
constexpr int32_t kGdCloseFrame = 13;
constexpr uint16_t kGdNavy565 = 0x0010;  // 0, 0, 128

// Indexed directly by the receiver's number, so the order counts. BuildLines leaves out a number
// beyond a table's end, and its limits must change with the table sizes.
constexpr const char* kGdPlatformNames[] = {"Unknown", "Stationary", "Pedestrian", "Automotive",
                                          "Sea",     "Airborne<1G", "Airborne<2G", "Airborne<4G"};
constexpr const char* kGdFixModeNames[] = {"Unknown", "2D", "2D/3D", "3D"};
constexpr const char* kGdModeNames[] = {"NORM", "FAST", "HIGH", "AUTO"};

// Corner taps towards a cold start, kept across pages for the whole run.
int gGdCornerTaps = 0;

template <typename... Args>
std::string GdFormat(const char* format, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// Strongest first by the exchange sort the receiver's tools have always
// used (equal signals keep no particular order otherwise).
template <typename SignalOf>
void GdSortBySignal(std::vector<int>& items, SignalOf signal) {
    // Signals 20, 35 and 30 turn the indices 0, 1, 2 into 1, 0, 2 and then 1, 2, 0. Writing i + 1
    // < size keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (signal(items[i]) < signal(items[j])) std::swap(items[i], items[j]);
        }
    }
}

std::string GdText(const char* chars, size_t room) {
    // A field may fill its array without a terminator; the search then stops at room and the whole
    // array is the text.
    return std::string(chars, std::find(chars, chars + room, '\0'));
}

}  // namespace

GpsDetailPage::GpsDetailPage(Widget* parent, GpsPageSource source)
    : Page(parent, true, true), source_(ResolveGpsPageSource(std::move(source))) {
    font_ = GetFont(kGdFace);
    SetFontSize(font_, kGdCell, kGdCell);
}

GpsDetailPage::~GpsDetailPage() {
    // Also covers a page deleted without passing through OnDestroy.
    worker_.Stop();
    if (font_ >= 0) ReleaseFont(font_);
}

int32_t GpsDetailPage::OnCreate(const WndMsg& msg) {
    const int32_t r = Page::OnCreate(msg);
    AddMessageHook(kGpsDataMessage, this, &GpsDetailPage::OnGpsData, 0);
    // Comes last because the worker needs the window id from the base class, and its first message
    // needs the hook.
    worker_.Start(source_.receiver, windowId(), source_.waitMs);
    return r;
}

int32_t GpsDetailPage::OnDestroy(const WndMsg& msg) {
    // The worker stops before the window that its messages go to is taken down.
    worker_.Stop();
    return Page::OnDestroy(msg);
}

int32_t GpsDetailPage::OnGpsData(void* page, const WndMsg&, intptr_t) {
    static_cast<GpsDetailPage*>(page)->Invalidate();
    return 0;
}

int32_t GpsDetailPage::OnPenDown(const WndMsg& msg) {
    const int32_t r = Page::OnPenDown(msg);
    const bool corner = msg.x >= 0 && msg.x < kCornerSize && msg.y >= 0 && msg.y < kCornerSize;
    // The taps must come in a row: one outside the corner square sets the count back to zero.
    // Reaching the limit clears it too, so another cold start needs a full run again.
    gGdCornerTaps = corner ? gGdCornerTaps + 1 : 0;
    if (gGdCornerTaps >= kColdStartTaps) {
        gGdCornerTaps = 0;
        RequestGpsColdStart(source_);
    }
    return r;
}

std::vector<GpsDetailLine> GpsDetailPage::BuildLines() {
    std::vector<GpsDetailLine> lines;
    GpsReceiver* receiver = source_.receiver;
    GpsFix fix;
    // The empty result tells OnPaint that there is nothing to show.
    if (receiver == nullptr || !receiver->GetFix(0, &fix) || !fix.valid) return lines;
    const int mode = source_.readerMode;

    SirfInfoBlock status;
    SirfTrackerTable table;
    UbxNavBlock nav;
    UbxConfigBlock params;
    UbxVersionBlock version;
    GpsDopBlock dop;
    GpsSkyTable sky;
    // Only the configured reader's blocks are fetched; the others keep their defaults and are not
    // used below.
    if (mode == kGpsSourceSirf) {
        receiver->GetStatusBlock(&status);
        receiver->GetSatellites(&table);
    } else if (mode == kGpsSourceUbx) {
        receiver->GetUbxNavBlock(&nav);
        receiver->GetNavParams(&params);
        receiver->GetUbxVersion(&version);
    } else {
        receiver->GetDopBlock(&dop);
        receiver->GetSkyTable(&sky);
    }

    auto add = [&lines](int32_t y, uint16_t colour, std::string text) {
        lines.push_back({y, colour, std::move(text)});
    };
    add(1, kBlack565, GdFormat("Health : %d    # of Sat : %d", static_cast<int>(fix.valid), fix.satellitesUsed));
    add(15, kBlack565, GdFormat("X,Y : (%f, %f)", fix.longitude, fix.latitude));
    std::string third = GdFormat("%d/%d/%d %02d:%02d:%02d  %d\u00B0  %dkph", fix.year, fix.month, fix.day, fix.hour,
                               fix.minute, fix.second, fix.course, fix.speedMph / 1000);
    if (fix.detailKind == kGpsDetailSirf) {
        // The HDOP is stored times 5: 7 gives 7 / 5 = 1 and 7 % 5 * 2 = 4, shown as 1.4. An error
        // of 1234 cm shows as 12.3, with the rest cut off.
        const uint32_t e = fix.sirfHorizontalErrorCm;
        third += GdFormat("  HDOP : %d.%d    EHPE : %u.%u", fix.sirfHdopX5 / 5, (fix.sirfHdopX5 % 5) * 2, e / 100,
                        (e % 100) / 10);
    } else if (fix.detailKind == kGpsDetailNmeaGga) {
        third += GdFormat("  HDOP : %d.%d", fix.hdopX10 / 10, fix.hdopX10 % 10);
    } else if (mode == kGpsSourceUbx) {
        // Stored times 100 and cut, not rounded, to one decimal: 187 shows as 1.8.
        third += GdFormat("  PDOP:%d.%d HDOP:%d.%d", nav.dop.pDop / 100, (nav.dop.pDop % 100) / 10, nav.dop.hDop / 100,
                        (nav.dop.hDop % 100) / 10);
    }
    add(29, kBlack565, third);

    int32_t y = 43;
    // y moves on even for an empty text, which OnPaint skips, so such a line leaves a blank row.
    auto next = [&](std::string text) {
        add(y, kGdNavy565, std::move(text));
        y += kGdLineStep;
    };
    if (mode == kGpsSourceSirf) {
        // The cap keeps a larger reported count from indexing past the array; the line below still
        // prints the count as reported.
        const int count = std::min<int>(table.channelCount, static_cast<int>(table.channels.size()));
        next(GdFormat("ver : %s, chans : %d", GdText(status.softwareVersion.data(), status.softwareVersion.size()).c_str(),
                    static_cast<int>(table.channelCount)));
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        auto signal = [&](int i) { return table.channels[static_cast<size_t>(i)].cn0Average; };
        GdSortBySignal(order, signal);
        for (int i : order) {
            const SirfTrackerChannel& c = table.channels[static_cast<size_t>(i)];
            // Satellite n has bit n - 1 in the fix's list, so number 5 tests 0x10. A number
            // outside 1 to 32 has no bit, which avoids an undefined shift, and is marked X.
            const uint32_t bit = c.satellite >= 1 && c.satellite <= 32 ? 1u << (c.satellite - 1) : 0u;
            const bool used = c.satellite != 0 && (fix.sirfSatelliteList & bit) != 0;
            next(GdFormat("%02d : %c  %02d a%d e%d", c.satellite, used ? 'O' : 'X', c.cn0Average, c.azimuth,
                        c.elevation));
        }
    } else if (mode == kGpsSourceUbx) {
        next(GdFormat("SW : %s, HW : %s", GdText(version.software.data(), version.software.size()).c_str(),
                    GdText(version.hardware.data(), version.hardware.size()).c_str()));
        std::string line;
        // The values appear once their block has been received; with neither block the line stays
        // empty.
        if ((params.received & UbxConfigBlock::kNav2) != 0) {
            const uint8_t model = params.nav2Byte0;
            const uint8_t fixMode = params.nav2Bytes4To7[3];
            if (model < 8) line += std::string(kGdPlatformNames[model]) + " ";
            if (fixMode < 4) line += std::string(kGdFixModeNames[fixMode]) + " ";
            const uint16_t tenths = params.nav2Words20To26[0];
            line += GdFormat("%02X,%d.%d,%dm ", params.nav2Bytes12To17[5], tenths / 10, tenths % 10,
                           params.nav2Words20To26[2]);
        }
        if ((params.received & UbxConfigBlock::kRxm) != 0 && params.rxmGpsMode < 4) {
            line += std::string(kGdModeNames[params.rxmGpsMode]) + " ";
        }
        next(line);
        const int count = std::min<int>(nav.svInfo.numCh, UbxNavBlock::kMaxChannels);
        std::vector<int> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        auto signal = [&](int i) { return nav.svInfo.channels[static_cast<size_t>(i)].cno; };
        GdSortBySignal(order, signal);
        for (int i : order) {
            const UbxNavBlock::Channel& c = nav.svInfo.channels[static_cast<size_t>(i)];
            // Bit 0 of the flags marks a satellite used in the solution; number 0 gets an X
            // whatever its flags.
            const bool used = c.svid != 0 && (c.flags & 1u) != 0;
            next(GdFormat("%02d : %c  %02d    a%03d e%02d", c.svid, used ? 'O' : 'X', c.cno, c.azim, c.elev));
        }
    } else {
        // Entries are indexed by satellite number, hence the extra place for index 0, which the
        // listing skips.
        std::vector<int> order(GpsSkyTable::kMaxSatellite + 1);
        std::iota(order.begin(), order.end(), 0);
        auto signal = [&](int k) { return sky.entries[static_cast<size_t>(k)].snr; };
        GdSortBySignal(order, signal);
        auto used = [&](int k) {
            return std::find(dop.satellites.begin(), dop.satellites.end(), static_cast<uint8_t>(k)) !=
                   dop.satellites.end();
        };
        // The first pass lists the satellites in use, the second the rest, both in signal order. A
        // used satellite at 30 therefore stands above an unused one at 40.
        for (int pass = 0; pass < 2; ++pass) {
            for (int k : order) {
                if (k == 0 || used(k) != (pass == 0)) continue;
                const GpsSkyEntry& e = sky.entries[static_cast<size_t>(k)];
                next(GdFormat("%02d : %c  %02d a%03d e%02d", k, pass == 0 ? 'O' : 'X', e.snr, e.azimuth, e.elevation));
            }
        }
    }
    return lines;
}

int32_t GpsDetailPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    const std::vector<GpsDetailLine> lines = BuildLines();
    // Returning before the white fill leaves the panel as just painted.
    if (lines.empty()) return 0;
    const int32_t W = width(), H = height();
    SetColour(kWhite565);
    FillRect(0, 0, W, H);
    int32_t wc = 0, hc = 0;
    GetImageSize(gMenuImageSet, kGdCloseFrame, &wc, &hc);
    // Drawn before the text, so lines that reach this corner run over the picture.
    DrawImage(W - wc, H - hc, gMenuImageSet, kGdCloseFrame);
    for (const GpsDetailLine& line : lines) {
        if (line.text.empty()) continue;
        // The length passed on must count UTF-16 units: the degree sign takes two bytes in UTF-8
        // but one unit here.
        const std::u16string text = Utf8ToUtf16String(line.text);
        SetColour(line.colour);
        DrawTextW(1, line.y, text.c_str(), static_cast<int32_t>(text.size()), font_);
    }
    return 0;
}

}  // namespace nav
