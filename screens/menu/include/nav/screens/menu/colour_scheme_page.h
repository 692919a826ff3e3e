// The colour scheme page: the map's day colour scheme (main byte 31), one
// of nine, chosen with two arrows over a live preview of the map around the
// start position. Every step switches the map screen's styles at once (the
// preview and the map share them); apply stores a changed scheme, saves
// once and closes every page, leaving the night scheme on the map at night.
// Leaving the page any other way (close button, back key, the page stack
// unwound) puts the stored scheme back, or the night scheme at night.
//
// The preview draws through the program's renderer (pgMapRenderer) and its
// styles; without one the page still stores the choice, with an empty
// preview.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/screens/map/map_view.h"
#include "nav/ui/page.h"

namespace nav {

class ImageButton;
class MapRenderer;
class TextLabel;

// A still map: one point at one scale and heading, rendered afresh by
// MoveTo, drawn in frames of its own size.
class ColourPreviewCtrl final : public MapView {
public:
    ColourPreviewCtrl(Widget* parent, int32_t x, int32_t y, int32_t w, int32_t h, MapPoint centre, uint32_t scale,
                      int32_t heading, MapRenderer* renderer);
    ~ColourPreviewCtrl() override;

    MapPoint centre() const { return centre_; }
    uint32_t scale() const { return scale_; }
    int32_t heading() const { return heading_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;

private:
    MapPoint centre_;
    uint32_t scale_;
    int32_t heading_;
    int32_t frameWidth_;
    int32_t frameHeight_;
};

class ColourSchemePage final : public Page {
public:
    static constexpr int32_t kSchemeCount = 9;
    static constexpr uint32_t kPreviewScale = 10000;

    explicit ColourSchemePage(Widget* parent);
    ~ColourSchemePage() override;

    // ---- Handlers ------------------------------------------------------
    // direction 0 the previous scheme, 1 the next (wrapping round).
    void Step(int32_t direction);
    void Apply();

    int32_t scheme() const { return scheme_; }
    MapPoint centre() const { return centre_; }
    int32_t previewWidth() const { return previewWidth_; }
    int32_t previewHeight() const { return previewHeight_; }
    TextLabel* title() const { return title_; }
    ImageButton* previousButton() const { return previous_; }
    ImageButton* nextButton() const { return next_; }
    ImageButton* applyButton() const { return apply_; }
    ColourPreviewCtrl* preview() const { return preview_; }

protected:
    int32_t OnPaint(const WndMsg& msg) override;

private:
    void Build();
    void ShowTitle();
    // The stored scheme by day, the night scheme at night; once.
    void Restore();

    static void StepClicked(void* page, const char* name, void* payload, intptr_t direction);
    static void ApplyClicked(void* page, const char* name, void* payload, intptr_t extra);
    static void CloseClicked(void* page, const char* name, void* payload, intptr_t extra);

    TextLabel* title_ = nullptr;
    int32_t scheme_ = 0;
    ColourPreviewCtrl* preview_ = nullptr;
    MapPoint centre_{0, 0};
    int32_t previewWidth_ = 0;
    int32_t previewHeight_ = 0;
    ImageButton* previous_ = nullptr;
    ImageButton* next_ = nullptr;
    ImageButton* apply_ = nullptr;
    // Apply or a restore has settled what the map shows.
    bool settled_ = false;
};

}  // namespace nav
