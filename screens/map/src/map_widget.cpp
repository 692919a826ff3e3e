/*
 * Adds status icons, road text and a speed sign to the map view. FindRoadSpeedLimit stores the
 * current link and, when found, its limit; UpdateRoadText then builds text from that link, and
 * DrawSpeedSign shows the stored limit. The power icon animates through a timer that drawing
 * itself starts and stops, with each tick advancing a phase and asking for a repaint. Fonts and
 * the timer hook last from OnCreate to OnDestroy.
 */
#include "nav/screens/map/map_widget.h"

#include <algorithm>

#include "nav/core/shared_state.h"
#include "nav/core/sys_helpers.h"
#include "nav/screens/map/widgets/map_drawer.h"
#include "nav/screens/map/widgets/speed_sign.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/toolkit.h"

namespace nav {

int32_t gMapDecoImageSet = -1;

namespace {
// Entry i is the size given to fonts_[i] in OnCreate, so slot 1 gets 14 and slot 4 gets 24.
constexpr int32_t kFontSizes[kMapWidgetFonts] = {12, 14, 16, 20, 24, 26, 30, 36};
}  // namespace

MapWidget::MapWidget(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                     MapRenderer* renderer)
    : MapView(parent, x, y, width, height, renderer) {
    set_feedback(true);
}

MapWidget::~MapWidget() {
    // A negative id means no timer is running; 0 counts as a real one.
    if (blinkTimer_ >= 0) KillTimer(blinkTimer_);
}

int32_t MapWidget::OnCreate(const WndMsg& msg) {
    MapView::OnCreate(msg);
    for (int i = 0; i < kMapWidgetFonts; ++i) {
        fonts_[static_cast<size_t>(i)] = GetFont("VERA_SANS_B");
        if (fonts_[static_cast<size_t>(i)] >= 0) {
            SetFontSize(fonts_[static_cast<size_t>(i)], kFontSizes[i], kFontSizes[i]);
        }
    }
    AddMessageHook(kBlinkTimerMessage, this, &MapWidget::OnBlinkTimer, 0);
    return 0;
}

int32_t MapWidget::OnDestroy(const WndMsg& msg) {
    MapView::OnDestroy(msg);
    for (int32_t& f : fonts_) {
        if (f >= 0) ReleaseFont(f);
        // Marks the slot empty, so a repeated destroy cannot release the same font twice.
        f = -1;
    }
    RemoveMessageHook(kBlinkTimerMessage, this, &MapWidget::OnBlinkTimer, 0);
    return 0;
}

int32_t MapWidget::Feedback() {
    PlayClickSound();
    return 0;
}

int32_t MapWidget::OnBlinkTimer(void* user, const WndMsg&, intptr_t) {
    auto* self = static_cast<MapWidget*>(user);
    // The phase runs 0, 1, 2, 3 and back to 0; DrawStatusIconsOn adds it to 5, which keeps the
    // image within frames 5 to 8.
    self->blinkPhase_ = (self->blinkPhase_ + 1) % 4;
    self->Redraw();
    return 0;
}

// Limits the count to the frames 0 to 4: 7 satellites give 4, and -1 gives 0.
int32_t MapWidget::SatelliteFrame(int32_t satellites) {
    if (satellites >= 4) return 4;
    if (satellites <= 0) return 0;
    return satellites;
}

void MapWidget::DrawStatusIcons(int32_t satellites, int32_t batteryPercent, int32_t x, int32_t y) {
    const bool known = gAppRecord.features.noPowerStatus == 0;
    // When the power status is not known, the short circuit keeps IsExternalPowerOn from being
    // called.
    DrawStatusIconsOn(satellites, batteryPercent, x, y, known, known && IsExternalPowerOn() != 0);
}

void MapWidget::DrawStatusIconsOn(int32_t satellites, int32_t batteryPercent, int32_t x, int32_t y,
                                  bool powerKnown, bool externalPower) {
    const bool wide = width() == 800;
    const int32_t ix = x + (wide ? 10 : 3);
    DrawImage(ix, y + 8, gMapDecoImageSet, SatelliteFrame(satellites));
    if (!powerKnown) return;
    int32_t frame = 5;
    if (externalPower) {
        // Drawing repeats on every tick, so the check on the id prevents a second timer from being
        // started.
        if (blinkTimer_ < 0) blinkTimer_ = SetTimer(kBlinkTimerMessage, 500);
        frame = 5 + blinkPhase_;
    } else {
        if (blinkTimer_ >= 0) {
            KillTimer(blinkTimer_);
            blinkTimer_ = -1;
            // The next time external power comes on, the animation starts from frame 5 again.
            blinkPhase_ = 0;
        }
        const BatteryThresholds& b = gAppRecord.battery;
        // The first threshold reached wins, so they must fall from full to half. With 90, 60 and
        // 30, a level of 65 gives frame 7 and 20 gives frame 5.
        frame = batteryPercent >= b.full ? 8 : batteryPercent >= b.threeQuarter ? 7
                : batteryPercent >= b.half ? 6 : 5;
    }
    DrawImage(ix + 2, y + (wide ? 42 : 24), gMapDecoImageSet, frame);
}

MapDrawer& MapWidget::drawer() {
    // An override takes precedence; otherwise the window drawer is created on first use and kept.
    if (drawerOverride_ != nullptr) return *drawerOverride_;
    if (!windowDrawer_) windowDrawer_ = std::make_unique<WidgetDrawer>(*this);
    return *windowDrawer_;
}

int MapWidget::FindRoadSpeedLimit(const LinkRef& link, int vehicleClass) {
    // Stored before the lookup, so UpdateRoadText has a link even when no limit is found or no
    // road data is set.
    roadLink = link;
    roadLinkValid = 1;
    // Works on a copy, leaving limitContext_ without the values that belong to this call.
    SpeedLimitContext ctx = limitContext_;
    ctx.vehicleClass = vehicleClass;
    ctx.imperialDisplay = distanceUnit == 1 || distanceUnit == 2;
    ctx.clockSetFromGps = pgSharedState != nullptr && pgSharedState->clockSetFromGps.load() != 0;
    ctx.utcNow = GetUnixTime(nullptr);
    if (ctx.roads == nullptr) return 0;
    // The nav:: prefix is needed because the method's own name hides the free function. Any result
    // other than 1 leaves speedLimit unchanged.
    const int stored = nav::FindRoadSpeedLimit(ctx, link, &limitState_);
    if (stored == 1) speedLimit = limitState_.limitKmh;
    return stored;
}

int MapWidget::UpdateRoadText(int32_t widthLimit) {
    // Without a link or road reader the previous text stays, and its length is returned.
    if (roadLinkValid != 1 || roadReaders_.roads == nullptr) return roadTextLength;
    const int32_t f = font(width() == 800 ? 4 : 1);
    MapDrawer& d = drawer();
    const TextWidthFn measure = [&d, f](std::u16string_view text) { return d.MeasureTextW(text, f); };
    std::array<char16_t, kRoadTextChars> text{};
    std::array<uint8_t, 6> parts{};
    const int n = GetCurrentRoadText(roadReaders_, roadLink, text.data(), widthLimit, measure, parts.data());
    // Leaves room for the terminator and turns a negative result into an empty text.
    const int length = std::clamp(n, 0, kRoadTextChars - 1);
    roadText = text;
    roadText[static_cast<size_t>(length)] = 0;
    // The length is kept in eight bits, so it is capped at 255 rather than wrapping.
    roadTextLength = static_cast<uint8_t>(std::min(length, 255));
    roadTextParts = parts;
    return roadTextLength;
}

void MapWidget::DrawSpeedSign() {
    SpeedSignInput in;
    in.widgetWidth = width();
    in.widgetHeight = height();
    in.imageSet = gCommonImageSet;
    in.limitKmh = speedLimit;
    // Same unit test as in FindRoadSpeedLimit; both have to change together or lookup and sign
    // would disagree on the units.
    in.imperial = distanceUnit == 1 || distanceUnit == 2;
    in.font = font(width() == 800 ? 7 : 3);
    nav::DrawSpeedSign(drawer(), in);
}

}  // namespace nav
