// A small map window over a page: one map point at a chosen scale, drawn
// through the shared renderer; when interactive, panned with the pen and
// zoomed with two buttons. Also the rule by which the route pages choose
// the scale that shows a route's bounding box.
//
// User-interface thread only; the renderer announces finished frames with
// message 270 to the control's window.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/map/map_widget.h"

namespace nav {

class ImageButton;
class ScaleLevels;

// The scale that shows a route's box on a page: the box as level-0 tile
// corners (column, row), a reference point for the metres per map unit, and
// the page's size in pixels. The finest level whose scale is at least the
// required one; level 0 when none is.
int ChooseBoxScaleLevel(const ScaleLevels& levels, int32_t minColumn, int32_t minRow, int32_t maxColumn,
                        int32_t maxRow, MapPoint reference, int32_t pageWidth, int32_t pageHeight);
uint32_t ChooseBoxScale(const ScaleLevels& levels, int32_t minColumn, int32_t minRow, int32_t maxColumn,
                        int32_t maxRow, MapPoint reference, int32_t pageWidth, int32_t pageHeight);

// The scale table the route pages choose their maps' scales from: the
// shared renderer's, else the renderer's constant one, which stands in while
// no renderer runs.
const ScaleLevels& RoutePageScaleLevels();

class MiniMapCtrl final : public MapWidget {
public:
    MiniMapCtrl(Widget* parent, int32_t x, int32_t y, int32_t width, int32_t height, MapPoint target, uint32_t scale,
                int32_t heading, bool interactive, MapRenderer* renderer);
    ~MiniMapCtrl() override;

    // Stores the target and moves the view there with a synchronous render.
    void SetTarget(MapPoint target, uint32_t scale, int32_t heading);
    // 0 zoom out, 1 zoom in; nothing past either end of the scale levels.
    void StepZoom(int direction);
    // Moves the view by a pixel delta; a frame is requested with
    // drawingKind (1 background and roads, 0 every layer) when the view
    // leaves the frame or the move is final.
    void PanBy(int32_t dx, int32_t dy, int32_t drawingKind, bool final);

    MapPoint target() const { return target_; }
    uint32_t scale() const { return scale_; }
    int32_t heading() const { return heading_; }
    // The first synchronous render is done: the map is on screen.
    bool created() const { return created_; }
    bool interactive() const { return interactive_; }
    bool dragging() const { return dragging_; }
    ImageButton* zoomOutButton() const { return zoomOut_; }
    ImageButton* zoomInButton() const { return zoomIn_; }
    // Frames this control asked the renderer for (accepted requests), and
    // the last of them.
    int32_t requests() const { return requests_; }
    const RenderRequest& lastRequest() const { return lastRequest_; }

protected:
    int32_t OnCreate(const WndMsg& msg) override;
    int32_t OnPenDown(const WndMsg& msg) override;
    int32_t OnPenUp(const WndMsg& msg) override;
    int32_t OnPenMove(const WndMsg& msg) override;
    int32_t OnPenLeave(const WndMsg& msg) override;

private:
    static int32_t OnFrameReady(void* self, const WndMsg& msg, intptr_t extra);
    static void OnZoomClicked(void* self, const char* name, void* payload, intptr_t direction);
    // Takes the finished frame `index`, places the view on it and asks for
    // another when it does not show what the control wants.
    void TakeFrame(int index);
    bool RequestFrame(int32_t drawingKind, int32_t heading);
    bool AcceptsPen() const;
    const ScaleLevels* levels() const;

    MapPoint target_;
    uint32_t scale_ = 0;
    int32_t heading_ = 0;
    bool created_ = false;
    bool interactive_ = false;
    bool dragging_ = false;
    int32_t lastX_ = 0, lastY_ = 0;
    ImageButton* zoomOut_ = nullptr;
    ImageButton* zoomIn_ = nullptr;
    bool penPressed_ = false;
    // The frame on show was drawn without the later layers.
    bool takenQuick_ = false;
    int32_t decoSet_ = -1;
    bool ownDecoSet_ = false;
    int32_t requests_ = 0;
    RenderRequest lastRequest_;
};

}  // namespace nav
