// Point-of-interest marks over the map. What the program needs of it today
// is the selection: the road link of the restriction the warner announces,
// drawn over the road in the painter's colour with a square at the link's
// start, so that the driver sees where the restriction lies.
//
// Threads: the selection and the source are set on the user-interface
// thread and read by the render thread, both under the painter's lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "nav/mapdb/tile_grid.h"
#include "nav/render/map_frame.h"

namespace nav {

class PoiIconPainter final : public MapOverlayPainter {
public:
    // The mark's width in pixels and half the side of its square.
    static constexpr int32_t kLineWidth = 6;
    static constexpr int32_t kSquareHalf = 7;

    PoiIconPainter() = default;
    ~PoiIconPainter() override = default;
    PoiIconPainter(const PoiIconPainter&) = delete;
    PoiIconPainter& operator=(const PoiIconPainter&) = delete;

    // The font slot of the labels and the colour (RGB565) of labels and
    // marks.
    void SetSource(int32_t font, uint16_t colour);
    // on 0 clears the selection; otherwise the link and its restriction
    // record (code) become the one marked.
    void SetSelection(int on, const LinkRef& link, uint32_t record);

    bool selected() const;
    LinkRef selectedLink() const;
    uint32_t selectedRecord() const;
    int32_t font() const;
    uint16_t colour() const;
    // Marks drawn since the painter was made (each frame that showed one).
    int32_t marksDrawn() const;

    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4], int pass) override;

private:
    mutable std::mutex lock_;
    int32_t font_ = -1;
    uint16_t colour_ = 0;
    bool selected_ = false;
    LinkRef link_{};
    uint32_t record_ = 0;
    int32_t marks_ = 0;
};

}  // namespace nav
