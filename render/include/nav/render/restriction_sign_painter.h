// Vehicle restriction signs beside the road links of a truck edition's
// map, with the limit written into the sign, and the sign of the
// restriction that the restriction warner announces drawn highlighted.
//
// Signs stand at a link's start node, the first to the left of it and a
// second to the right; a link never shows more than two. Each drawn sign
// keeps later labels off its rectangle.
//
// Threads: the selection is set on the user-interface thread and read by
// the render thread, both under the painter's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "nav/mapdb/tile_grid.h"
#include "nav/render/map_frame.h"

namespace nav {

// What a restriction code shows: the sign's icon in the styles' sign
// table, and the box its value is written into.
struct RestrictionSign {
    int32_t icon = 0;       // 0: nothing is drawn
    int32_t valueType = 0;  // vehicle-dimension kind of the value; 0 no text
    int32_t fontSize = 0;
    int32_t boxWidth = 0;
    int32_t boxX = 0;
    int32_t boxY = 0;
};

// The sign of a restriction code (kind in bits 0-3, sub-kind 12-15, value
// 16-29, qualifier 30-31).
RestrictionSign ChooseRestrictionSign(uint32_t code);
// The highlight icon for the selected code: kind 12 chooses by its byte
// 1; 0 for none.
int32_t HighlightSignIcon(uint32_t code);

class RestrictionSignPainter final : public MapOverlayPainter {
public:
    // Signs are looked for only at this scale and finer, at detail level 0.
    static constexpr uint32_t kMaxScale = 25000;
    // Level 4 links carry signs only at this scale and finer.
    static constexpr uint32_t kLevelFourScale = 2500;
    static constexpr int kMaxEntries = 50;
    static constexpr int kSignsPerLink = 2;

    RestrictionSignPainter() = default;
    RestrictionSignPainter(const RestrictionSignPainter&) = delete;
    RestrictionSignPainter& operator=(const RestrictionSignPainter&) = delete;

    // The font slot the values are written in (its size changes per sign)
    // and their colour. 1.
    int SetTextFont(int32_t font, uint16_t colour);
    // Values in metres and tonnes when true, else in feet and inches.
    void SetMetric(bool metric) { metric_ = metric; }
    // The settings' distance unit byte (0: metres and tonnes), asked
    // before every frame so that a unit the user changes shows at the next
    // frame rather than when the painter is made again. Without a source
    // the SetMetric choice stays.
    void SetDistanceUnitSource(std::function<uint8_t()> source) { unitSource_ = std::move(source); }
    // On the requesting thread before each frame: takes the unit.
    void Prepare() override;
    // flag 0 clears the selection; otherwise the link and the two words of
    // its restriction entry become the one highlighted.
    void SetSelection(int flag, const LinkRef& link, uint32_t code, uint32_t value);

    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
               int pass) override;

    // Sign k (0 left of the node, 1 right of it) of a code at node point p;
    // false when the code shows no sign or the sign finds no room.
    bool DrawSign(MapFrame& frame, uint32_t code, PixelPoint p, int32_t topLimit, bool metric,
                  int k);

private:
    void DrawHighlight(MapFrame& frame, const ViewTransform& transform, int32_t topLimit);

    int32_t font_ = -1;
    uint16_t colour_ = 0;
    std::function<uint8_t()> unitSource_;
    std::atomic<bool> metric_{true};
    std::mutex lock_;
    uint32_t selectedCode_ = 0;
    uint32_t selectedValue_ = 0;
    LinkRef selectedLink_;
    bool selected_ = false;
};

}  // namespace nav
