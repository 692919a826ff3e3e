#include "nav/render/marker_painter.h"

#include <cstring>
#include <limits>
#include <new>

#include "nav/render/view_transform.h"
#include "nav/ui/bitmap_archive.h"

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
    // The same list again (the traffic look-up repeats every few seconds)
    // must not cost the map a frame.
    const bool same = count == count_ &&
                      (count == 0 || std::memcmp(copy.get(), markers_.get(),
                                                 static_cast<size_t>(count) * sizeof(MapMarker)) == 0);
    markers_ = std::move(copy);
    count_ = count;
    if (!same) current_ = false;
    return count_;
}

void MarkerPainter::SetImageSet(int32_t set) {
    std::lock_guard<std::mutex> hold(lock_);
    if (imageSet_.exchange(set) != set) current_ = false;
}

bool MarkerPainter::IsCurrent() const {
    std::lock_guard<std::mutex> hold(lock_);
    return current_;
}

int32_t MarkerPainter::markerCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

void MarkerPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int) {
    // A list set while this paint runs waits for it, and so is left
    // not current: the next frame draws it.
    std::lock_guard<std::mutex> hold(lock_);
    // Drawing nothing at this scale or without a set is this frame's true
    // picture of the markers too.
    current_ = true;
    const int32_t set = imageSet_.load();
    MapPainter* painter = frame.painter();
    if (frame.scale() > kMaxScale || set == -1 || !painter) return;
    MapIconStyle icon;
    icon.imageSet = set;
    MapPoint low, high;
    QuadBounds(corners, low, high);

    for (int32_t i = 0; i < count_; ++i) {
        const MapMarker& m = markers_[static_cast<size_t>(i)];
        if (m.x < low.x || m.x > high.x || m.y < low.y || m.y > high.y) continue;
        PixelPoint p;
        if (!transform.MapToScreen(MapPoint{m.x, m.y}, p)) continue;
        // The sets of the smaller screens hold smaller pictures: each
        // stands centred on its point and keeps labels off only itself.
        int32_t w = 0, h = 0;
        GetImageSize(set, m.frame, w, h);
        if (w <= 0 || h <= 0) w = h = kSize;
        icon.frame = m.frame;
        icon.width = w;
        icon.height = h;
        icon.anchorX = w / 2;
        icon.anchorY = h / 2;
        painter->SetIconStyle(&icon);
        const LabelRect r{p.x - icon.anchorX, p.y - icon.anchorY, w, h};
        painter->DrawIcon({r.x, r.y});
        frame.AddLabelRect(r);
        frame.AddSpacingRect(r);
        if (PlacedLabelSink* sink = frame.labelSink()) sink->OnPlaced(PlacedLabelKind::kMarker, m.frame, r, 0, u"", 0);
    }
    // The style lives on this stack: the painter must not keep it.
    painter->SetIconStyle(nullptr);
}

}  // namespace nav
