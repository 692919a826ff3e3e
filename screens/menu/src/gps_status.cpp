/*
 * Shows the state of the GPS receiver on one page: eight text lines, twelve signal bars, a sky
 * plot and a cold start button. A worker thread waits for fixes, keeps the newest one under a lock
 * and posts a message to the page's window; the handler then takes one copy and redraws the plot
 * and the lines from it. The fix is the only data the two threads share here, so the message
 * carries just its type and the window id. Scales and satellite tables differ between the three
 * reader modes (SiRF, NMEA, UBX), and the mode picks the branch in both drawing and text. The
 * worker has to be stopped before the page goes away.
 */
#include "nav/screens/menu/gps_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "nav/positioning/gps_receiver.h"
#include "nav/screens/menu/gps_detail.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/text/units.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/ui/toolkit.h"
#include "nav/userdata/settings.h"

namespace nav {

namespace {

constexpr const char* kGsNormal = "VERA_SANS_N";
constexpr const char* kGsBold = "VERA_SANS_B";

constexpr int kGsAltitudeText = 148;
constexpr int kGsDateText = 149;
constexpr int kGsTimeText = 150;
constexpr int kGsSpeedText = 151;
constexpr int kGsQualityText = 152;
constexpr int kGsHdopText = 153;
constexpr int kGsLongitudeText = 154;
constexpr int kGsLatitudeText = 155;
constexpr int kGsColdStartText = 103;
constexpr int kGsKmhText = 114;
constexpr int kGsMphText = 115;

constexpr int kGsSpanishLanguage = 7;

constexpr int32_t kGsCloseFrame = 13;
constexpr int32_t kGsButtonFrame = 196;
constexpr int32_t kGsButtonPressedFrame = 204;
constexpr int32_t kGsBarCount = 12;
constexpr int32_t kGsMaxFrameTextWidth = 72;

// The label captions, top to bottom.
constexpr int kGsLineTexts[GpsStatusPage::kLineCount] = {kGsDateText,     kGsTimeText,     kGsQualityText,
                                                       kGsHdopText,     kGsSpeedText,    kGsLatitudeText,
                                                       kGsLongitudeText, kGsAltitudeText};
// Widths in the same order as the captions above; an 800-wide screen adds 200 to each.
constexpr int32_t kGsLineWidths[GpsStatusPage::kLineCount] = {150, 150, 140, 140, 140, 160, 160, 140};

// Turns a missing text into an empty one, because the result goes straight to "%s" and strlen.
const char* GsCaption(int id) {
    const char* t = GetText(id);
    return t != nullptr ? t : "";
}

int32_t GsLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

// The arguments must match the format by hand, since the format is a run-time value. A result
// longer than 255 characters is cut off, still terminated.
template <typename... Args>
std::string GsFormat(const char* format, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// "N  33°30' 0.0"": degrees, minutes, seconds and tenths of an angle
// already made positive.
struct GsDms {
    int degrees, minutes, seconds, tenths;
};
// Each step cuts off instead of rounding, so a remainder passes down to the next smaller unit.
// 33.5078125 leaves 30.46875 minutes, then 28.125 seconds, and gives 33, 30, 28 and 1 tenth. The
// value must not be negative; callers pass fabs and show the sign as a letter.
GsDms GsToDms(double value) {
    const int d = static_cast<int>(value);
    const double m = (value - d) * 60.0;
    const int minutes = static_cast<int>(m);
    const double s = (m - minutes) * 60.0;
    const int seconds = static_cast<int>(s);
    return {d, minutes, seconds, static_cast<int>((s - seconds) * 10.0)};
}

bool GsInList(const std::array<uint8_t, 12>& list, int id) {
    return std::find(list.begin(), list.end(), static_cast<uint8_t>(id)) != list.end();
}

// Bit 0 stands for satellite 1, so id 5 tests mask 0x10. The range test has to come before the
// shift: id 0 would shift by -1 and ids above 32 by 32 or more, both undefined for a 32-bit mask.
bool GsSirfUsed(uint8_t id, uint32_t mask) {
    return id != 0 && id <= 32 && ((mask >> (id - 1)) & 1u) != 0;
}

}  // namespace

// ---- source and worker -------------------------------------------------------------

GpsPageSource ResolveGpsPageSource(GpsPageSource source) {
    // A null receiver, a negative reader mode and a wait of 0 mean "not given" and are filled in
    // here. The receiver comes first because the mode is then read from its configuration; the
    // global mode counts only when there is no receiver at all.
    if (source.receiver == nullptr) source.receiver = pgGpsReceiver;
    if (source.readerMode < 0) {
        source.readerMode = source.receiver != nullptr ? source.receiver->config().source : gGpsSource;
    }
    if (source.waitMs == 0) source.waitMs = 500;
    return source;
}

void RequestGpsColdStart(const GpsPageSource& source) {
    // A cold start function given with the source takes the place of the receiver's own request;
    // with neither, the call does nothing.
    if (source.coldStart) {
        source.coldStart();
    } else if (source.receiver != nullptr) {
        source.receiver->RequestColdStart();
    }
}

void GpsFixWorker::Start(GpsReceiver* receiver, uint16_t windowId, uint32_t waitMs) {
    // A second Start while the thread exists is ignored. After Stop has joined it the thread is no
    // longer joinable, so Start works again.
    if (receiver == nullptr || thread_.joinable()) return;
    // Cleared before the thread is created; a flag left over from an earlier Stop would end Run at
    // once.
    stop_.store(false);
    thread_ = std::thread([this, receiver, windowId, waitMs] { Run(receiver, windowId, waitMs); });
}

// Blocks until Run leaves its loop, which can take as long as the WaitFix call in progress.
// Calling it twice does no harm, and OnDestroy and the destructor both do. It must not be called
// from the worker thread, which would wait for itself.
void GpsFixWorker::Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

GpsFix GpsFixWorker::Latest() {
    std::lock_guard<std::mutex> hold(lock_);
    return fix_;
}

void GpsFixWorker::Run(GpsReceiver* receiver, uint16_t windowId, uint32_t waitMs) {
    WndMsg msg;
    msg.type = kGpsDataMessage;
    msg.windowId = windowId;
    // Kept outside the loop so that each WaitFix gets back the number the previous call left in
    // it.
    uint32_t sequence = 0;
    while (!stop_.load()) {
        GpsFix fix;
        // The current fix, valid or not: the page shows a lost fix as Bad.
        if (receiver->WaitFix(0, &fix, &sequence, waitMs) != 1) continue;
        {
            // The lock covers just the copy and is gone before the message is posted, so Latest on
            // the page's side waits for no more than one assignment. If several fixes arrive
            // before the page handles a message, it simply finds the newest.
            std::lock_guard<std::mutex> hold(lock_);
            fix_ = fix;
        }
        // Stop may have been asked for during the wait; the fix is then stored but no longer
        // announced.
        if (!stop_.load()) WmPostMessage(&msg);
    }
}

// ---- layout ------------------------------------------------------------------------

GpsBarLayout GpsStatusBarLayout(int32_t W, int32_t H) {
    // Bar positions depend on the width and bar heights on the height. With 800, the last of the
    // twelve bars starts at 51 + 11 * (37 + 13) = 601.
    GpsBarLayout l{};
    if (W == 800) {
        l.left = 51, l.gap = 13, l.width = 37;
    } else if (W == 480) {
        l.left = 30, l.gap = 8, l.width = 22;
    } else {
        l.left = 10, l.gap = 5, l.width = 15;
    }
    if (H == 480) {
        l.bottom = 17, l.full = 136, l.redLine = 78;
    } else if (H == 272) {
        l.bottom = 10, l.full = 80, l.redLine = W == 480 ? 48 : 50;
    } else {
        // DrawSignalBar walks up in steps of gap and marks the step equal to redLine, so redLine
        // has to be a multiple of the gap used with it: 32 = 4 * 8 at width 480 and 30 = 6 * 5 on
        // narrow screens, as 78 = 6 * 13 at 800x480.
        l.bottom = 10, l.full = 50, l.redLine = W == 480 ? 32 : 30;
    }
    return l;
}

// A signal of 50 fills the bar. At height 480 a signal of 25 gives 25 * 136 / 50 = 68 pixels; at
// heights other than 480 and 272 one unit is one pixel. The clamp keeps negative signals at 0 and
// stronger ones inside the outline.
int32_t GpsSignalBarHeight(int32_t signal, int32_t H) {
    int32_t full = 50, p = signal;
    if (H == 480) {
        full = 136;
        p = signal * 136 / 50;
    } else if (H == 272) {
        full = 80;
        p = signal * 80 / 50;
    }
    return std::clamp(p, 0, full);
}

int32_t GpsSkyX(int32_t W) { return W == 800 ? 496 : W == 480 ? 240 : 160; }

// ---- GpsStatusPage -----------------------------------------------------------------

GpsStatusPage::GpsStatusPage(Widget* parent, GpsPageSource source)
    : Page(parent, true, true), source_(ResolveGpsPageSource(std::move(source))) {
    SetBusyImage(gCommonImageSet, 0);
    ShowBusyIcon(true, -1, -1);

    const int32_t W = width(), H = height();
    const bool F = W == 800;
    const int32_t x = F ? 51 : W == 480 ? 30 : 13;
    int32_t y = F ? 22 : H == 272 ? 13 : 8;
    const int32_t h = F ? 34 : 20;
    const char* face = (W == 480 || F) ? kGsBold : kGsNormal;
    const int32_t size = F ? 24 : 14;
    // The captions' order must match the Line values, because UpdateLines picks lines_ by them.
    // Until the first fix is handled a line shows its caption and a colon.
    for (int i = 0; i < kLineCount; ++i) {
        const std::string text = GsFormat("%s:", GsCaption(kGsLineTexts[i]));
        auto* label = new TextLabel(this, x, y, kGsLineWidths[i] + (F ? 200 : 0), h, text.c_str());
        label->SetFont(face, size, size);
        label->textColour = kWhite565;
        label->furtherColour = kGrey565;
        label->backgroundColour = kBlack565;
        label->align = 1;
        label->Show();
        lines_[i] = label;
        y += h;
    }

    // DrawButtonFrame paints the same rectangle from its own copy of these numbers, so both places
    // must change together. At 480x272 it is 72x34 at (406, 200).
    coldStart_ = new ImageButton(this, F ? 670 : W - 74, F ? H - 137 : H - 72, F ? 125 : 72, F ? 57 : 34,
                                 gMenuImageSet, 3, true);
    coldStart_->SetImages(kGsButtonFrame, kGsButtonPressedFrame, kGsButtonFrame, kGsButtonFrame);
    coldStart_->SetTextColours(kBlack565, kBlack565, kBlack565, kBlack565);
    coldStart_->SetFont(kGsBold, size, size);
    coldStart_->captionColours[ImageButton::kNormal] = kWhite565;
    coldStart_->captionColours[ImageButton::kPressed] = kBlue565;
    coldStart_->captionColours[ImageButton::kFocused] = kWhite565;
    coldStart_->captionColours[ImageButton::kDisabled] = kGrey565;
    coldStart_->backgroundColour = kBlack565;
    coldStart_->SetText(GsCaption(kGsColdStartText), nullptr);
    coldStart_->Show();
    coldStart_->AddEventHandler("clicked", this, &GpsStatusPage::OnColdStartClicked, 0);
    AddChild(coldStart_);

    // The frame text shrinks until the caption fits the small button.
    frameFont_ = GetFont(kGsBold);
    const char* caption = GsCaption(kGsColdStartText);
    int32_t cell = size;
    // Goes down one size at a time from 24 or 14. A caption 71 pixels wide is accepted, one of 72
    // is not; the smallest cell width ends the loop for a caption that never fits.
    for (;;) {
        SetFontSize(frameFont_, cell, cell);
        int32_t tw = 0, th = 0;
        MeasureText(caption, GsLength(caption), frameFont_, &tw, &th);
        if (tw < kGsMaxFrameTextWidth || cell <= kSmallestCellWidth) break;
        --cell;
    }

    gpsInfoSet_ = OpenImageSet("GPSINFO");
    taps_ = 0;
    ShowBusyIcon(false, -1, -1);
}

GpsStatusPage::~GpsStatusPage() {
    // The worker posts to this page's window: it ends before the page does.
    worker_.Stop();
    if (gpsInfoSet_ >= 0) CloseImageSet(gpsInfoSet_);
    if (frameFont_ >= 0) ReleaseFont(frameFont_);
}

int32_t GpsStatusPage::OnCreate(const WndMsg& msg) {
    const int32_t r = Page::OnCreate(msg);
    // The hook is in place before the worker starts, so the first posted fix already finds its
    // handler.
    AddMessageHook(kGpsDataMessage, this, &GpsStatusPage::OnGpsData, 0);
    worker_.Start(source_.receiver, windowId(), source_.waitMs);
    return r;
}

int32_t GpsStatusPage::OnDestroy(const WndMsg& msg) {
    // Stopped first, so that nothing more is posted to a window that is being taken down.
    worker_.Stop();
    // Closed from outside while the detail page is open: its close must
    // not reach this page any more.
    if (detail_ != nullptr) {
        detail_->RemoveMessageHook(MSG_DESTROY, this, &GpsStatusPage::OnDetailClosed, 0);
        detail_ = nullptr;
    }
    return Page::OnDestroy(msg);
}

int32_t GpsStatusPage::OnPaint(const WndMsg& msg) {
    Panel::OnPaint(msg);
    // Paints the last fix the worker stored instead of waiting for a new one. The text lines are
    // left alone here; UpdateLines runs only when a fix message comes in.
    DrawStatus(worker_.Latest());
    return 0;
}

// The centre of the sky picture (frame 0) and the radius of its horizon, 22 pixels in from the
// nearer edge. A 200x200 picture gives a radius of 78.
void GpsStatusPage::SkyGeometry(int32_t* cx, int32_t* cy, int32_t* radius) {
    int32_t w0 = 0, h0 = 0;
    GetImageSize(gpsInfoSet_, 0, &w0, &h0);
    *cx = GpsSkyX(width()) + w0 / 2;
    *cy = kGpsSkyY + h0 / 2;
    *radius = std::min(w0, h0) / 2 - 22;
}

int32_t GpsStatusPage::OnPenDown(const WndMsg& msg) {
    const int32_t r = Page::OnPenDown(msg);
    int32_t w0 = 0, h0 = 0;
    GetImageSize(gpsInfoSet_, 0, &w0, &h0);
    const int32_t xs = GpsSkyX(width());
    const bool onSky = msg.x > xs && msg.x < xs + w0 && msg.y > kGpsSkyY && msg.y < kGpsSkyY + h0;
    // Counts taps on the sky picture in a row: the fourth opens the detail page, and a tap
    // anywhere else starts over at 0. There is no time limit between taps.
    taps_ = onSky ? taps_ + 1 : 0;
    if (taps_ >= 4 && detail_ == nullptr) {
        taps_ = 0;
        Hide();
        // Gets the resolved source, so both pages read the same receiver in the same mode. The
        // hook on its MSG_DESTROY brings this page back.
        detail_ = new GpsDetailPage(nullptr, source_);
        detail_->Show();
        detail_->AddMessageHook(MSG_DESTROY, this, &GpsStatusPage::OnDetailClosed, 0);
    }
    return r;
}

int32_t GpsStatusPage::OnDetailClosed(void* page, const WndMsg&, intptr_t) {
    auto* self = static_cast<GpsStatusPage*>(page);
    // Cleared so that four more taps can open a new detail page, and so that OnDestroy does not
    // touch the closed one.
    self->detail_ = nullptr;
    self->Show();
    return 0;
}

void GpsStatusPage::OnColdStartClicked(void* page, const char*, void*, intptr_t) {
    RequestGpsColdStart(static_cast<GpsStatusPage*>(page)->source_);
}

int32_t GpsStatusPage::OnGpsData(void* page, const WndMsg&, intptr_t) {
    auto* self = static_cast<GpsStatusPage*>(page);
    // A hidden page, as behind the detail page, drops the message. The fix stays with the worker,
    // and the next paint picks it up.
    if (!self->IsShown()) return 0;
    // One copy for the plot and the lines.
    const GpsFix fix = self->worker_.Latest();
    // The plot comes first because its black fill also spans the area where the lines stand.
    self->DrawStatus(fix);
    self->UpdateLines(fix);
    return 0;
}

void GpsStatusPage::UpdateLines(const GpsFix& fix) {
    // Date, time and quality are set in every mode. An unknown mode returns further down and
    // leaves the other five lines as they were.
    const int mode = source_.readerMode;
    auto set = [this](Line line, const std::string& text) { lines_[line]->SetText(text.c_str(), nullptr); };

    set(kDate, GsFormat("%s: %04d %02d %02d", GsCaption(kGsDateText), fix.year, fix.month, fix.day));
    set(kTime, GsFormat("%s:  %02d:%02d:%02d", GsCaption(kGsTimeText), fix.hour, fix.minute, fix.second));

    // These words are built in rather than taken from the text table: Spanish has its own, and
    // every other language gets the English ones. A fix that is not valid is Bad whatever its
    // count; a valid one is Good with 5 satellites and Very Good from 6.
    const bool spanish = GetUiLanguage() == kGsSpanishLanguage;
    const char* quality = !fix.valid                ? (spanish ? "%s: Mala(%d)" : "%s: Bad(%d)")
                          : fix.satellitesUsed > 5 ? (spanish ? "%s: Muy Buena(%d)" : "%s: Very Good(%d)")
                                                   : (spanish ? "%s: Buena(%d)" : "%s: Good(%d)");
    set(kQuality, GsFormat(quality, GsCaption(kGsQualityText), fix.satellitesUsed));

    // Fetched once for both the HDOP and the altitude below, which read it in UBX mode only.
    UbxNavBlock nav;
    if (mode == kGpsSourceUbx && source_.receiver != nullptr) source_.receiver->GetUbxNavBlock(&nav);

    // The value comes in fifths, tenths or hundredths, depending on the mode, and is split into
    // whole and tenths in integers so that the local decimal separator can go between them. 1.4
    // arrives as 7 from SiRF (7 / 5 = 1, 2 * 2 = 4) and as 14 from NMEA; 147 from UBX is cut to
    // 1.4.
    int whole = 0, tenths = 0;
    if (mode == kGpsSourceSirf) {
        whole = fix.sirfHdopX5 / 5;
        tenths = (fix.sirfHdopX5 % 5) * 2;
    } else if (mode == kGpsSourceNmea) {
        whole = fix.hdopX10 / 10;
        tenths = fix.hdopX10 % 10;
    } else if (mode == kGpsSourceUbx) {
        whole = nav.dop.hDop / 100;
        tenths = (nav.dop.hDop % 100) / 10;
    } else {
        return;
    }
    const char* separator = GetDecimalSeparator();
    set(kHdop, GsFormat("%s: %d%s%d", GsCaption(kGsHdopText), whole, separator != nullptr ? separator : ".", tenths));

    const uint8_t unit = pgSettings != nullptr ? pgSettings->Main(Settings::kDistanceUnit) : 0;
    // Units 1 and 2 show miles per hour; any other value, or no settings, shows km/h. Despite its
    // name speedMph holds metres per hour: 50000 / 1000 is 50 km/h. Fractions are cut off.
    if (unit == 1 || unit == 2) {
        set(kSpeed, GsFormat("%s: %d %s", GsCaption(kGsSpeedText), static_cast<int>(MetresToMiles(fix.speedMph)),
                           GsCaption(kGsMphText)));
    } else {
        set(kSpeed, GsFormat("%s: %d %s", GsCaption(kGsSpeedText), fix.speedMph / 1000, GsCaption(kGsKmhText)));
    }

    // The sign becomes the letter and the digits come from the absolute value: -33.5 is shown as S
    // 33 degrees 30 minutes. Exactly 0 counts as N, and as E for the longitude.
    const GsDms lat = GsToDms(std::fabs(fix.latitude));
    set(kLatitude, GsFormat("%s: %c %3d\u00B0%2d'%2d.%01d\"", GsCaption(kGsLatitudeText), fix.latitude < 0 ? 'S' : 'N',
                          lat.degrees, lat.minutes, lat.seconds, lat.tenths));
    const GsDms lon = GsToDms(std::fabs(fix.longitude));
    set(kLongitude, GsFormat("%s: %c %d\u00B0%2d'%2d.%01d\"", GsCaption(kGsLongitudeText),
                           fix.longitude < 0 ? 'W' : 'E', lon.degrees, lon.minutes, lon.seconds, lon.tenths));

    // Brought to whole metres from centimetres (SiRF), millimetres (UBX) or decimetres. The last
    // branch is NMEA alone, since unknown modes have already returned.
    int altitude = 0;
    if (mode == kGpsSourceSirf) {
        altitude = fix.sirfAltitudeCm / 100;
    } else if (mode == kGpsSourceUbx) {
        altitude = nav.posLlh.hMsl / 1000;
    } else {
        altitude = fix.altitudeDmOrNavType / 10;
    }
    set(kAltitude, GsFormat("%s: %dm", GsCaption(kGsAltitudeText), altitude));
}

void GpsStatusPage::DrawStatus(const GpsFix& fix) {
    const int32_t W = width(), H = height();
    int32_t wc = 0, hc = 0;
    GetImageSize(gMenuImageSet, kGsCloseFrame, &wc, &hc);
    SetColour(kBlack565);
    // Two rectangles clear the page but spare the close picture in the bottom right corner. With a
    // 60x40 picture at 480x272 the first ends at y = 229, and the second goes on from there for 37
    // pixels but is only 414 wide. Everything else is drawn on top, so the fill has to come first.
    FillRect(3, 3, W - 6, H - hc - 6);
    FillRect(3, H - hc - 3, W - wc - 6, hc - 3);
    DrawImage(GpsSkyX(W), kGpsSkyY, gpsInfoSet_, 0);
    DrawSkinFrame(this, 1);
    DrawButtonFrame();
    DrawSatellites(fix);
}

void GpsStatusPage::DrawSatellites(const GpsFix& fix) {
    const bool fixValid = fix.valid != 0;
    GpsReceiver* receiver = source_.receiver;
    const int mode = source_.readerMode;
    // The last branch below takes whatever is neither NMEA nor SiRF as UBX, which holds only
    // because modes outside this range are turned away here.
    if (receiver == nullptr || mode < kGpsSourceSirf || mode > kGpsSourceUbx) return;
    // Empties all twelve bars, so slots that get no satellite keep a bare outline.
    for (int32_t i = 0; i < kGsBarCount; ++i) DrawSignalBar(i, 0, false);

    if (mode == kGpsSourceNmea) {
        GpsDopBlock dop;
        GpsSkyTable sky;
        receiver->GetDopBlock(&dop);
        receiver->GetSkyTable(&sky);
        auto snr = [&](int k) { return static_cast<int32_t>(sky.entries[static_cast<size_t>(k)].snr); };
        // Satellites used for the fix fill the bars from the left and the others follow: with 3
        // used, the others start at slot 3. They therefore have to be counted before anything is
        // drawn. The id is checked before it serves as an index into the table.
        int32_t used = 0;
        for (uint8_t id : dop.satellites) {
            if (id >= 1 && id <= GpsSkyTable::kMaxSatellite && snr(id) != 0) ++used;
        }
        int32_t slot = used;
        for (int k = 0; k <= GpsSkyTable::kMaxSatellite && slot < kGsBarCount; ++k) {
            if (snr(k) == 0 || GsInList(dop.satellites, k)) continue;
            const GpsSkyEntry& e = sky.entries[static_cast<size_t>(k)];
            DrawSignalBar(slot++, snr(k), false);
            DrawSky(e.azimuth, e.elevation, false);
        }
        // Used satellites are drawn second so that their marks lie over the others. When the fix
        // is lost they keep their slots but lose the highlight.
        slot = 0;
        for (int k = 0; k <= GpsSkyTable::kMaxSatellite; ++k) {
            if (snr(k) == 0 || !GsInList(dop.satellites, k)) continue;
            const GpsSkyEntry& e = sky.entries[static_cast<size_t>(k)];
            DrawSignalBar(slot++, snr(k), fixValid);
            DrawSky(e.azimuth, e.elevation, fixValid);
        }
    } else if (mode == kGpsSourceSirf) {
        SirfTrackerTable table;
        receiver->GetSatellites(&table);
        const uint32_t mask = fix.sirfSatelliteList;
        const int32_t count = std::min<int32_t>(table.channelCount, kGsBarCount);
        // Here a bar belongs to a channel, not to a rank. Every channel gets a plain bar first,
        // and the second loop paints over those of the used satellites.
        for (int32_t i = 0; i < count; ++i) {
            const SirfTrackerChannel& c = table.channels[static_cast<size_t>(i)];
            DrawSignalBar(i, c.cn0Average, false);
            if (c.azimuth != 0 && c.elevation != 0 && !GsSirfUsed(c.satellite, mask)) {
                // Brings the table's steps to degrees, two thirds of a degree for the azimuth and
                // half a degree for the elevation: 120 and 90 become 180 and 45.
                DrawSky(c.azimuth * 3 / 2, c.elevation / 2, false);
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            const SirfTrackerChannel& c = table.channels[static_cast<size_t>(i)];
            if (!GsSirfUsed(c.satellite, mask)) continue;
            DrawSky(c.azimuth * 3 / 2, c.elevation / 2, true);
            DrawSignalBar(i, c.cn0Average, true);
        }
    } else {
        UbxNavBlock nav;
        receiver->GetUbxNavBlock(&nav);
        const int32_t count = std::min<int32_t>(nav.svInfo.numCh, UbxNavBlock::kMaxChannels);
        // Channels 0 to 11 own the slot of their number, and it counts as taken only while they
        // have a signal. A later channel moves into the first silent slot, such as channel 14 into
        // slot 3 when channel 3 reads 0.
        std::array<bool, kGsBarCount> taken{};
        for (int32_t i = 0; i < std::min(count, kGsBarCount); ++i) {
            taken[static_cast<size_t>(i)] = nav.svInfo.channels[static_cast<size_t>(i)].cno != 0;
        }
        // Pass 0 draws the unused satellites and pass 1 the used ones, which so end up on top in
        // the sky plot.
        for (int pass = 0; pass < 2; ++pass) {
            const bool wantUsed = pass == 1;
            for (int32_t i = 0; i < count; ++i) {
                const UbxNavBlock::Channel& c = nav.svInfo.channels[static_cast<size_t>(i)];
                const bool used = c.svid != 0 && (c.flags & 1u) != 0;
                if (c.cno == 0 || used != wantUsed) continue;
                int32_t slot = -1;
                if (i < kGsBarCount) {
                    slot = i;
                } else {
                    auto free = std::find(taken.begin(), taken.end(), false);
                    if (free != taken.end()) {
                        *free = true;
                        slot = static_cast<int32_t>(free - taken.begin());
                    }
                }
                if (slot >= 0) DrawSignalBar(slot, c.cno, wantUsed);
                // Does not depend on a slot: a satellite that found no free bar still appears in
                // the sky.
                if (c.azim != 0 && c.elev != 0) DrawSky(c.azim, c.elev, wantUsed);
            }
        }
    }
}

void GpsStatusPage::DrawSignalBar(int32_t slot, int32_t signal, bool highlighted) {
    if (slot < 0 || slot >= kGsBarCount) return;
    const int32_t H = height();
    const GpsBarLayout l = GpsStatusBarLayout(width(), H);
    const int32_t p = GpsSignalBarHeight(signal, H);
    const int32_t x = l.left + slot * (l.width + l.gap);
    SetColour(highlighted ? kWhite565 : kGrey565);
    FillRect(x, H - l.bottom - p, l.width, p);
    // Lines every gap pixels cut the fill into segments. The red one appears only when the bar
    // rises above it: at 800x480 a signal of 30 is 81 pixels high and shows the line at 78, while
    // 29 gives 78 and does not.
    for (int32_t h = 0; h < p; h += l.gap) {
        SetColour(h == l.redLine ? kRed565 : kBlack565);
        DrawHLine(x, x + l.width - 1, H - h - l.bottom);
    }
    SetColour(kWhite565);
    DrawRect(x, H - l.full - l.bottom, l.width, l.full);
}

void GpsStatusPage::DrawSky(int32_t azimuth, int32_t elevation, bool highlighted) {
    int32_t cx = 0, cy = 0, radius = 0;
    SkyGeometry(&cx, &cy, &radius);
    const int32_t e = std::clamp(elevation, 0, 90);
    // The zenith lies at the centre and the horizon on the rim: with a radius of 78, an elevation
    // of 45 lands 39 pixels out.
    const int32_t rho = radius - radius * e / 90;
    // Turned back by 90 degrees so that azimuth 0 points up. As y grows downwards, angles run
    // clockwise and azimuth 90 points right.
    const double theta = (azimuth - 90) * std::numbers::pi / 180.0;
    const int32_t px = cx + static_cast<int32_t>(rho * std::cos(theta));
    const int32_t py = cy + static_cast<int32_t>(rho * std::sin(theta));
    const int32_t frame = highlighted ? 1 : 2;
    int32_t w = 0, h = 0;
    GetImageSize(gpsInfoSet_, frame, &w, &h);
    DrawImage(px - w / 2, py - h / 2, gpsInfoSet_, frame);
}

void GpsStatusPage::DrawButtonFrame() {
    const int32_t W = width(), H = height();
    const bool F = W == 800;
    const int32_t x = F ? 670 : W - 74, y = F ? H - 137 : H - 72;
    const int32_t w = F ? 125 : 72, h = F ? 57 : 34;
    const int32_t set = gMenuImageSet;
    // The frames' sizes, by frame number 196..203.
    int32_t fw[8] = {}, fh[8] = {};
    for (int32_t f = 0; f < 8; ++f) GetImageSize(set, 196 + f, &fw[f], &fh[f]);
    const int32_t w196 = fw[0], h196 = fh[0], h197 = fh[1], w198 = fw[2], w199 = fw[3], w200 = fw[4];
    const int32_t w201 = fw[5], h201 = fh[5], h202 = fh[6], w203 = fw[7], h203 = fh[7];

    DrawImage(x, y, set, 196);
    // Edge pieces are laid one pixel apart, which covers the edge whatever their width. What
    // sticks out past the end is covered by the corner drawn next, so the order of the pieces
    // matters; the sides work the same way with the bottom corners.
    for (int32_t px = x + w196; px < x + w - w198; ++px) DrawImage(px, y, set, 197);
    DrawImage(x + w - w198, y, set, 198);
    for (int32_t py = y + h196; py < y + h - h201; ++py) {
        DrawImage(x, py, set, 199);
        DrawImage(x + w - w200, py, set, 200);
    }
    DrawImage(x, y + h - h201, set, 201);
    for (int32_t px = x + w201; px < x + w - w203; ++px) DrawImage(px, y + h - h202, set, 202);
    DrawImage(x + w - w203, y + h - h203, set, 203);

    SetColour(kBlack565);
    FillRect(x + w199, y + h197, w - w199 - w200, h - h197 - h202);

    const char* caption = GsCaption(kGsColdStartText);
    int32_t tw = 0, th = 0;
    // Measured in the font the constructor shrank, so the centring fits the size that is drawn.
    MeasureText(caption, GsLength(caption), frameFont_, &tw, &th);
    SetColour(kWhite565);
    DrawText(x + (w - tw) / 2, y + (h - th) / 2, caption, GsLength(caption), frameFont_);
}

}  // namespace nav
