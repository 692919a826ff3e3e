/*
 * Puts an icon on the rendered map for each camera point the display source offers. Paint acts in
 * pass 1 only and hands over to DrawCameras, which takes the source's index range, drops points
 * outside the view or too close to the sky, and centres an icon on each of the others. Each icon
 * drawn is recorded in the frame as a label rectangle and reported to the label sink if there is
 * one. The image set is held for the painter's lifetime.
 */
#include "nav/screens/map/camera_painter.h"

#include "nav/render/draw_styles.h"
#include "nav/render/view_transform.h"
#include "nav/ui/bitmap_archive.h"

namespace nav {

namespace {

// Rows below the sky kept free of camera icons in the tilted view.
constexpr int32_t kSkyGap = 15;

}  // namespace

CameraPainter::CameraPainter(CameraDisplayPoints* warner) : warner_(warner) {
    commonSet_ = OpenImageSet("COMMON");
}

CameraPainter::~CameraPainter() {
    if (commonSet_ >= 0) CloseImageSet(commonSet_);
}

void CameraPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
                          int pass) {
    if (pass != 1) return;
    MapPoint quad[4] = {corners[0], corners[1], corners[2], corners[3]};
    DrawCameras(frame, transform, quad);
}

int32_t CameraPainter::DrawCameras(MapFrame& frame, const ViewTransform& transform,
                                   const MapPoint corners[4]) {
    // Scales coarser than the limit show no cameras at all; the limit itself still does.
    if (frame.scale() > kCameraMaxScale) return static_cast<int32_t>(kCameraMaxScale);
    MapPainter* painter = frame.painter();
    if (!warner_ || !painter) return 0;
    const int32_t top = transform.viewMode == kViewTilted && frame.styles()
                            ? frame.styles()->GetSkyHeight() + kSkyGap
                            : 0;
    int32_t w = 0, h = 0;
    GetImageSize(commonSet_, kCameraIconFrame, w, h);
    const int32_t frames[3] = {kCameraIconFrame, kCameraType5Frame, kCameraType22Frame};
    for (int i = 0; i < 3; ++i) icons_[i] = MapIconStyle{w / 2, h / 2, w, h, commonSet_, frames[i]};
    MapPoint lo, hi;
    QuadBounds(corners, lo, hi);
    int32_t first = 0, last = -1;
    bool subset = false;
    warner_->GetDisplayRange(first, last, subset);
    // The range includes last, and the 0 to -1 default makes it empty. The 64-bit counter can step
    // past the largest int32_t.
    for (int64_t i = first; i <= last; ++i) {
        MapPoint p;
        int32_t type = 0;
        if (!warner_->GetDisplayPoint(static_cast<int32_t>(i), subset, p, type)) continue;
        if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y) continue;
        PixelPoint s;
        if (!transform.MapToScreen(p, s)) continue;
        const PixelPoint at{s.x - w / 2, s.y - h / 2};
        // Tests the icon's top edge: with a sky of 100 rows, edges at row 115 or above are
        // dropped. In the flat view the limit is row 0.
        if (at.y <= top) continue;
        // A truck map's restriction sign there already gives the bridge's
        // height: the icon would only cover it.
        if (type == 22 && frame.HitsPlacedLabel(at.x, at.y, w, h)) continue;
        const MapIconStyle& icon = icons_[type == 5 ? 1 : type == 22 ? 2 : 0];
        painter->SetIconStyle(&icon);
        painter->DrawIcon(at);
        const LabelRect rect{at.x, at.y, w, h};
        frame.AddLabelRect(rect);
        if (frame.labelSink()) frame.labelSink()->OnPlaced(PlacedLabelKind::kCamera, type, rect, 0, nullptr, 0);
    }
    return 0;
}

}  // namespace nav
