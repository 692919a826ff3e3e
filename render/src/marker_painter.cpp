#include "nav/render/marker_painter.h"

#include <cstring>
#include <limits>
#include <new>

#include "nav/render/view_transform.h"

namespace nav {

int32_t MarkerPainter::SetMarkers(int32_t n, const MapMarker* markers) {
    std::unique_ptr<MapMarker[]> copy;
    int32_t count = 0;
    // An array whose size does not fit 32 bits is refused like any other
    // allocation that fails: the painter is left empty.
    if (n > 0 && markers &&
        static_cast<uint64_t>(n) * sizeof(MapMarker) <= std::numeric_limits<uint32_t>::max()) {
        copy.reset(new (std::nothrow) MapMarker[static_cast<size_t>(n)]);
        if (copy) {
            std::memcpy(copy.get(), markers, static_cast<size_t>(n) * sizeof(MapMarker));
            count = n;
        }
    }
    std::lock_guard<std::mutex> hold(lock_);
    markers_ = std::move(copy);
    count_ = count;
    return count_;
}

int32_t MarkerPainter::markerCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

void MarkerPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int) {
    const int32_t set = imageSet_.load();
    MapPainter* painter = frame.painter();
    if (frame.scale() > kMaxScale || set == -1 || !painter) return;
    MapIconStyle icon;
    icon.anchorX = kAnchor;
    icon.anchorY = kAnchor;
    icon.width = kSize;
    icon.height = kSize;
    icon.imageSet = set;
    MapPoint low, high;
    QuadBounds(corners, low, high);

    std::lock_guard<std::mutex> hold(lock_);
    for (int32_t i = 0; i < count_; ++i) {
        const MapMarker& m = markers_[static_cast<size_t>(i)];
        if (m.x < low.x || m.x > high.x || m.y < low.y || m.y > high.y) continue;
        PixelPoint p;
        if (!transform.MapToScreen(MapPoint{m.x, m.y}, p)) continue;
        icon.frame = m.frame;
        painter->SetIconStyle(&icon);
        const LabelRect r{p.x - kAnchor, p.y - kAnchor, kSize, kSize};
        painter->DrawIcon({r.x, r.y});
        frame.AddLabelRect(r);
        frame.AddSpacingRect(r);
        if (PlacedLabelSink* sink = frame.labelSink()) sink->OnPlaced(PlacedLabelKind::kMarker, m.frame, r, 0, u"", 0);
    }
    // The style lives on this stack: the painter must not keep it.
    painter->SetIconStyle(nullptr);
}

}  // namespace nav
