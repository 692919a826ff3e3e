#include "nav/screens/map/map_widget.h"

#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"

namespace nav {

int32_t gMapDecoImageSet = -1;

namespace {
constexpr int32_t kFontSizes[kMapWidgetFonts] = {12, 14, 16, 20, 24, 26, 30, 36};
}  // namespace

MapWidget::MapWidget(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                     MapRenderer* renderer)
    : MapView(parent, x, y, width, height, renderer) {
    set_feedback(true);
}

MapWidget::~MapWidget() {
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
    self->blinkPhase_ = (self->blinkPhase_ + 1) % 4;
    self->Redraw();
    return 0;
}

int32_t MapWidget::SatelliteFrame(int32_t satellites) {
    if (satellites >= 4) return 4;
    if (satellites <= 0) return 0;
    return satellites;
}

void MapWidget::DrawStatusIcons(int32_t satellites, int32_t batteryPercent, int32_t x, int32_t y) {
    const bool known = gAppRecord.features.noPowerStatus == 0;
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
        if (blinkTimer_ < 0) blinkTimer_ = SetTimer(kBlinkTimerMessage, 500);
        frame = 5 + blinkPhase_;
    } else {
        if (blinkTimer_ >= 0) {
            KillTimer(blinkTimer_);
            blinkTimer_ = -1;
            blinkPhase_ = 0;
        }
        const BatteryThresholds& b = gAppRecord.battery;
        frame = batteryPercent >= b.full ? 8 : batteryPercent >= b.threeQuarter ? 7
                : batteryPercent >= b.half ? 6 : 5;
    }
    DrawImage(ix + 2, y + (wide ? 42 : 24), gMapDecoImageSet, frame);
}

}  // namespace nav
