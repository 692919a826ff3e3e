// A style set and a painter that record what the frame asks of them.
#pragma once

#include <string>
#include <vector>

#include "nav/render/draw_styles.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"

namespace nav::test {

// The main screen's table sizes, tables left as Init makes them except a
// background and two road classes per level.
class TestStyles final : public DrawStyleSet {
public:
    // The sizes go to Init first, and the table writes follow. The loop fills classes 0 and 1 at
    // every scale level, which needs roadClasses to be at least 2.
    TestStyles() {
        StyleTableSizes sizes;
        sizes.areaTypes = 64;
        sizes.lineTypes = 4;
        sizes.roadClasses = 5;
        sizes.roadLabelKinds = 7;
        sizes.featureIcons = 10;
        sizes.signIcons = 18;
        sizes.placeLabelClasses = 5;
        Init(nullptr, sizes);
        background_.colour = 0x07E0;
        for (int l = 0; l < kScaleLevelCount; ++l) {
            roads_[l][0] = MapLineStyle{0xF800, 4, 0};
            // Class 0 has 6 here against 4 in its road entry, while class 1 has 3 in both, so the
            // two classes cover an unequal and an equal pair.
            outlines_[l][0] = MapLineStyle{0x0000, 6, 0};
            roads_[l][1] = MapLineStyle{0x001F, 3, 0};
            outlines_[l][1] = MapLineStyle{0x0000, 3, 0};
        }
        sky_.pictureCount = 0;
        sky_.top = 0xFFFF;
    }
    int32_t GetSkyHeight() const override { return skyHeight; }
    // Hands out a pointer to the member, not a copy: it holds as long as this object lives and
    // shows later changes to sky_.
    void GetSkyStyle(const MapSkyStyle** out) override { *out = &sky_; }
    bool ShowsRoadClass(int32_t) const override { return true; }

    void SetDefaultLabelFrame(const MapLabelFrame& f) { defaultLabelFrame_ = f; }

    // Public so that a test can set another height; the getter reads it at each call.
    int32_t skyHeight = 60;
    MapSkyStyle sky_;
};

// Records the calls that matter for the drawing order.
class RecordingPainter final : public MapPainter {
public:
    RecordingPainter(int32_t w, int32_t h) : width_(w), height_(h) {}
    // Logs before calling the base, so "begin" precedes anything logged from within it, and passes
    // the base's result on.
    int BeginFrame() override {
        log.push_back("begin");
        return MapPainter::BeginFrame();
    }
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    // A fixed density, given without binding a surface.
    double GetPixelsPerMetreX() const override { return 4429.1339; }
    double GetPixelsPerMetreY() const override { return 4429.1339; }
    void FillBackground() override { log.push_back("background"); }
    // Draws no sky but still sets the clip row below the horizon. A horizon of 60 logs "sky 60"
    // and gives 60 + kSkyClipMargin.
    void DrawSky(int32_t horizon) override {
        log.push_back("sky " + std::to_string(horizon));
        clipRow_ = horizon + kSkyClipMargin;
    }
    void ResetClip() override {
        log.push_back("reset");
        MapPainter::ResetClip();
    }

    // Drawers and overlays can be given a pointer to this same list, which puts all steps in one
    // sequence. It must outlive them.
    std::vector<std::string> log;

private:
    int32_t width_;
    int32_t height_;
};

// Draws nothing; notes each step in the painter's log.
class RecordingDrawer final : public MapLayerDrawer {
public:
    explicit RecordingDrawer(std::vector<std::string>* log) : log_(log) {}
    int Open(MapDb&, MapFrameLayers&) override { return openResult; }
    void DrawAreasAndLines(MapFrame&) override { log_->push_back("areas"); }
    void DrawRoads(MapFrame&) override { log_->push_back("roads"); }
    void DrawPointLayers(MapFrame&) override { log_->push_back("points"); }

    // What Open returns; a test can change it before the drawer is opened.
    int openResult = 0;

private:
    std::vector<std::string>* log_;
};

// Logs its name and the pass, so overlays sharing a log stay distinguishable: one named "a" writes
// "a 1" in pass 1.
class RecordingOverlay final : public MapOverlayPainter {
public:
    RecordingOverlay(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void Paint(MapFrame&, ViewTransform, const MapPoint corners[4], int pass) override {
        log_->push_back(name_ + " " + std::to_string(pass));
        // Copied one by one because the array parameter is only a pointer. Each call overwrites
        // the corners of the one before.
        for (int i = 0; i < 4; ++i) lastCorners[i] = corners[i];
    }
    MapPoint lastCorners[4];

private:
    std::vector<std::string>* log_;
    std::string name_;
};

}  // namespace nav::test
