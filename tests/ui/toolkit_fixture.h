// A screen of a chosen size with a window manager, a widget registry, the
// program's fonts and a small "MENU" / "COMMON" archive, for the control
// tests. The fonts are the monospaced faces standing in for the four font
// keys: every character of one size has the same advance, so widths are
// counts times CharWidth(size).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/toolkit.h"
#include "nav/ui/widget.h"
#include "nav/ui/widget_registry.h"
#include "nav/ui/wnd_mgr.h"

namespace nav::test {

// Distinct colours and sizes for every frame the controls draw, so a probe
// tells which frame landed where.
inline uint16_t FrameColour(int32_t frame) {
    return static_cast<uint16_t>(0x0841 * ((frame % 29) + 1) + frame);
}

inline ArchiveFrame SolidFrame(int32_t w, int32_t h, uint16_t colour) {
    return Frame16(w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h, colour));
}

// `count` frames of (w, h), frame i in FrameColour(300 + i): apart from the
// fixture MENU set's colours.
inline std::vector<ArchiveFrame> SolidFrames(int count, int32_t w, int32_t h) {
    std::vector<ArchiveFrame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(SolidFrame(w, h, FrameColour(300 + i)));
    return frames;
}

// The fixture "MENU" set: frame f is (w, h) below in FrameColour(f).
struct FrameSize {
    int32_t frame, w, h;
};

inline std::vector<FrameSize> FixtureMenuSizes() {
    std::vector<FrameSize> sizes = {
        {13, 30, 26}, {14, 30, 26},                                             // close button
        {17, 9, 11}, {18, 1, 7}, {19, 12, 13}, {20, 5, 6}, {21, 4, 6},           // skin
        {22, 8, 10}, {23, 1, 5}, {24, 10, 9}, {28, 14, 15},
        {55, 12, 20}, {56, 6, 20}, {57, 11, 20}, {58, 12, 9}, {59, 6, 9}, {60, 11, 9},  // box
        {72, 16, 14}, {73, 16, 14}, {74, 16, 14}, {75, 16, 14},                  // arrows
        {90, 10, 12}, {91, 8, 12}, {92, 10, 12},                                 // style 1 test
        {100, 6, 4}, {101, 1, 4}, {102, 6, 4}, {103, 3, 1}, {104, 3, 1},         // style 2/3 test
        {105, 6, 5}, {106, 1, 5}, {107, 6, 5},
        {110, 12, 12}, {111, 12, 12}, {120, 8, 8}, {121, 8, 8}, {122, 8, 8},      // icons, marks
        {196, 6, 6}, {197, 1, 6}, {198, 6, 6}, {199, 3, 1}, {200, 3, 1},         // buttons
        {201, 6, 6}, {202, 1, 6}, {203, 6, 6},
        {204, 6, 6}, {205, 1, 6}, {206, 6, 6}, {207, 3, 1}, {208, 3, 1},
        {209, 6, 6}, {210, 1, 6}, {211, 6, 6},
        {38, 30, 30}, {51, 20, 20}, {52, 10, 10}, {95, 30, 30}, {96, 30, 30}, {97, 30, 30},  // lists
        {132, 12, 3}, {133, 12, 1}, {134, 12, 3}, {135, 10, 1},                     // level bars
        {3, 9, 40}, {9, 30, 30}, {10, 30, 30}, {11, 24, 24}, {12, 24, 24},        // tab bar, grid
        {45, 40, 44}, {46, 40, 44},                                              // list button
        {266, 200, 6}, {267, 8, 20}, {278, 3, 20}, {279, 1, 20}, {280, 3, 20},
        {281, 3, 20}, {282, 1, 20}, {283, 3, 20},
    };
    return sizes;
}

inline std::vector<ArchiveSet> FixtureSets() {
    ArchiveSet menu{"MENU", {}};
    for (const FrameSize& s : FixtureMenuSizes()) {
        if (menu.frames.size() <= static_cast<size_t>(s.frame)) menu.frames.resize(s.frame + 1);
        menu.frames[s.frame] = SolidFrame(s.w, s.h, FrameColour(s.frame));
    }
    ArchiveSet common{"COMMON", {SolidFrame(40, 40, 0x07E0)}};
    return {menu, common};
}

class ToolkitFixture : public ::testing::Test {
protected:
    void SetUpScreen(int32_t w, int32_t h) {
        width_ = w;
        height_ = h;
        pixels_.assign(static_cast<size_t>(w) * h, 0x1234);
        screen_.Attach(&context_, pixels_.data(), w, h, w * 2, 0, 0);
        mgr_ = std::make_unique<WndMgr>();
        mgr_->Init([this](bool on, int32_t x, int32_t y) {
            ++presents_;
            if (on) ++busyPresents_;
            busyOn_ = on;
            busyX_ = x;
            busyY_ = y;
        }, &screen_);
        WmAttach(mgr_.get());
        registry_ = std::make_unique<WidgetRegistry>();

        const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
        if (!std::filesystem::exists(fontDir_ / "DejaVuSans.ttf")) {
            std::filesystem::create_symlink(dejavu / "DejaVuSansMono.ttf", fontDir_ / "DejaVuSans.ttf");
            std::filesystem::create_symlink(dejavu / "DejaVuSansMono-Bold.ttf",
                                            fontDir_ / "DejaVuSans-Bold.ttf");
        }
        FontMgrConfig config;
        config.fontFolder = fontDir_.path();
        fonts_ = std::make_unique<FontMgr>(config);
        previousFonts_ = pgFontMgr;
        pgFontMgr = fonts_.get();

        archive_ = std::make_unique<ScopedArchive>(FixtureSets());
        gScreenWidth = w;
        gScreenHeight = h;
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
    }
    void SetUp() override { SetUpScreen(800, 480); }
    void TearDown() override {
        Pump();
        registry_->DestroyAll();
        registry_.reset();
        WmDetach();
        mgr_.reset();
        gMenuImageSet = -1;
        gCommonImageSet = -1;
        archive_.reset();
        pgFontMgr = previousFonts_;
        fonts_.reset();
    }

    // Dispatches what is queued, as the loop would, until nothing is left.
    void Pump() {
        for (int guard = 0; guard < 100000 && mgr_->Queue().HasMessages(); ++guard) {
            WndMsg m;
            const int r = mgr_->GetMessage(&m);
            if (r == -1 || r == static_cast<int>(MSG_QUIT)) continue;
            registry_->Dispatch(m);
        }
    }

    void PenDown(int32_t x, int32_t y) { mgr_->PostPen(1, 0, 0, x, y); Pump(); }
    void PenMove(int32_t x, int32_t y) { mgr_->PostPen(1, 1, 0, x, y); Pump(); }
    void PenUp(int32_t x, int32_t y) { mgr_->PostPen(0, 0, 0, x, y); Pump(); }
    void Tap(int32_t x, int32_t y) { PenDown(x, y); PenUp(x, y); }
    void Key(uint32_t code, bool down) { mgr_->PostKey(down ? 1 : 0, 0, code); Pump(); }

    uint16_t At(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // The advance of one character of the stand-in faces at a size.
    int32_t CharWidth(int32_t size) {
        const int32_t f = fonts_->GetFont("VERA_SANS_N");
        fonts_->SetFontSize(f, size, size);
        int32_t w = 0, h = 0;
        screen_.MeasureText("M", 1, f, w, h);
        fonts_->ReleaseFont(f);
        return w;
    }

    int32_t width_ = 0, height_ = 0;
    std::vector<uint16_t> pixels_;
    TextContext context_;
    Surface screen_;
    std::unique_ptr<WndMgr> mgr_;
    std::unique_ptr<WidgetRegistry> registry_;
    TempDir fontDir_;
    std::unique_ptr<FontMgr> fonts_;
    FontMgr* previousFonts_ = nullptr;
    std::unique_ptr<ScopedArchive> archive_;
    int presents_ = 0;
    int busyPresents_ = 0;
    bool busyOn_ = false;
    int32_t busyX_ = -1, busyY_ = -1;
};

// Records the "clicked" events of a control.
struct ClickCounter {
    int clicks = 0;
    static void On(void* user, const char*, void*, intptr_t) {
        ++static_cast<ClickCounter*>(user)->clicks;
    }
    void Watch(Widget* w) { w->AddEventHandler("clicked", this, &ClickCounter::On, 0); }
};

}  // namespace nav::test
