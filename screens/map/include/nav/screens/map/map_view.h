// The widget that shows the renderer's map image. It owns no pixels: it
// copies a window of the renderer's front frame into its viewport when
// painted. A frame may be larger than the view, so a small move of the map
// only moves the window across the frame; a new frame is rendered when the
// window would leave it, or scale or heading change.
//
// Widget pixel p shows frame pixel p - focus + current.
//
// Threads: the user-interface thread. MoveTo waits for the renderer.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/render/map_renderer.h"
#include "nav/shell/app_globals.h"
#include "nav/ui/widget.h"

namespace nav {

class MapRenderer;

// The perspective depth of tilted frames.
extern int32_t gPerspectiveDepth;
// Road addresses append a postcode; 0 until the map screen opens postcodes.
extern uint8_t gPlacePostcodes;

inline constexpr int32_t kViewModeFlat = 0;
inline constexpr int32_t kViewModePerspective = 1;

class MapView : public Widget {
public:
    // The renderer must outlive the view; null draws nothing.
    MapView(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height,
            MapRenderer* renderer);

    // Shows the point under the focus pixel at that scale and heading,
    // panning inside the front frame when it can. Always 1.
    virtual int MoveTo(uint32_t scale, MapPoint point, int32_t heading, bool force);
    virtual void Redraw();

    // A frame request of this view: its frame's reference pixel, view mode
    // and window, the shared map language and perspective depth, labels
    // laid out afresh.
    RenderRequest FrameRequest(uint32_t scale, MapPoint point, int32_t heading, uint32_t messageType,
                               uint8_t layers) const;

    PixelPoint ScreenToFrame(PixelPoint widgetPixel) const;
    PixelPoint FrameToScreen(PixelPoint framePixel) const;
    // The size of the frames to render and where their focus lies.
    void SetCentre(int32_t frameWidth, int32_t frameHeight, PixelPoint home);
    // The form the navigation screens call: the first two are unused.
    void SetCentre(int32_t, int32_t, int32_t frameWidth, int32_t frameHeight, PixelPoint home) {
        SetCentre(frameWidth, frameHeight, home);
    }
    // Keeps the image where it is on the screen under a new focus.
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, PixelPoint focus);
    // The map point under the focus pixel; (0, 0) without a front frame.
    MapPoint GetCentrePoint();
    // 0 without a front frame; 1 when it has that scale, else a move.
    int SyncTarget(uint32_t scale);
    // Renders the front frame's view again.
    void Refresh();

    void set_projection(int32_t mode) { projection_ = mode; }
    int32_t projection() const { return projection_; }
    PixelPoint focus() const { return focus_; }
    PixelPoint home() const { return home_; }
    PixelPoint current() const { return current_; }
    // The frame pixel shown at the focus (screens that follow a vehicle
    // move it themselves).
    void set_current(PixelPoint p) { current_ = p; }
    int32_t viewportX() const { return viewX_; }
    int32_t viewportY() const { return viewY_; }
    int32_t viewportWidth() const { return viewW_; }
    int32_t viewportHeight() const { return viewH_; }
    MapRenderer* renderer() const { return renderer_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPaint(const WndMsg& msg) override;
    // Controls that pan inside the frame themselves (map browsing).
    void SetFramePixel(PixelPoint p) { current_ = p; }

private:
    MapRenderer* renderer_;
    int32_t projection_ = kViewModeFlat;
    int32_t viewX_ = 0, viewY_ = 0, viewW_ = 0, viewH_ = 0;
    PixelPoint focus_{0, 0};
    PixelPoint home_{0, 0};
    PixelPoint current_{0, 0};
};

}  // namespace nav
