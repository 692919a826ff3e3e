// Marked map points drawn as icons of one image set, centred on their
// points: the places of traffic messages, each with the frame of its
// event class. A frame whose size the set does not tell counts as
// 34 x 34.
//
// Markers are drawn in their order with no collision test of their own;
// each drawn marker keeps later labels and icons off its rectangle.
//
// Threads: the markers change on the user-interface thread and are read
// by the render thread, both under the painter's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "nav/render/map_frame.h"

namespace nav {

struct MapMarker {
    int32_t x = 0;  // map point
    int32_t y = 0;
    int32_t frame = 0;  // frame of the painter's image set
};

class MarkerPainter final : public MapOverlayPainter {
public:
    static constexpr int32_t kSize = 34;
    // Markers are drawn only at this scale and finer.
    static constexpr uint32_t kMaxScale = 100000;

    MarkerPainter() = default;
    MarkerPainter(const MarkerPainter&) = delete;
    MarkerPainter& operator=(const MarkerPainter&) = delete;

    // -1 draws nothing.
    void SetImageSet(int32_t set);
    int32_t imageSet() const { return imageSet_.load(); }
    // Copies n markers, replacing the old ones; n = 0 (or a null list)
    // clears them. A count whose array cannot be allocated leaves the
    // painter without markers. The count held afterwards.
    int32_t SetMarkers(int32_t n, const MapMarker* markers);
    int32_t markerCount();
    // False from a change of the markers (or of the image set) until the
    // next paint. A view's frames are asked for as the view moves, so the
    // view that shows them must ask for a frame of its own while this is
    // false: the frame in front still has the old markers. Setting the
    // same markers again changes nothing.
    bool IsCurrent() const;

    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
               int pass) override;

private:
    mutable std::mutex lock_;
    std::atomic<int32_t> imageSet_{-1};
    int32_t count_ = 0;
    bool current_ = true;
    std::unique_ptr<MapMarker[]> markers_;
};

}  // namespace nav
