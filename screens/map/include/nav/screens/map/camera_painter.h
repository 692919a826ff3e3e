// The speed cameras and warning points of the camera warner over the map:
// an overlay painter for pass 1 that draws each point the warner offers
// for display as an icon of the "COMMON" set (frame 20 for type 5, 22 for
// type 22, 18 for the others), centred on the point, at scales up to
// 1:25,000, and keeps labels off the icons.
//
// The warner is reached through CameraDisplayPoints, the two questions the
// painter asks of it; it must outlive the painter.
//
// Threads: Paint runs on the render thread; the warner guards its points
// itself.
#pragma once

#include <cstdint>

#include "nav/mapdb/map_point.h"
#include "nav/render/map_frame.h"
#include "nav/render/map_painter.h"

namespace nav {

inline constexpr uint32_t kCameraMaxScale = 25000;
inline constexpr int32_t kCameraIconFrame = 18;
inline constexpr int32_t kCameraType5Frame = 20;
inline constexpr int32_t kCameraType22Frame = 22;

class CameraDisplayPoints {
public:
    virtual ~CameraDisplayPoints() = default;
    // The indexes first to last of the points to show (none when last is
    // below first) and whether they index the near-vehicle subset.
    virtual void GetDisplayRange(int32_t& first, int32_t& last, bool& subset) = 0;
    // The point's map position and type; false when there is no such point.
    virtual bool GetDisplayPoint(int32_t index, bool subset, MapPoint& point, int32_t& type) = 0;
};

class CameraPainter final : public MapOverlayPainter {
public:
    // Opens the "COMMON" image set of the program's archive.
    explicit CameraPainter(CameraDisplayPoints* warner);
    ~CameraPainter() override;
    CameraPainter(const CameraPainter&) = delete;
    CameraPainter& operator=(const CameraPainter&) = delete;

    // Pass 1 only.
    void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
               int pass) override;
    // kCameraMaxScale when the frame's scale is above it (nothing drawn),
    // else 0.
    int32_t DrawCameras(MapFrame& frame, const ViewTransform& transform, const MapPoint corners[4]);

private:
    CameraDisplayPoints* warner_;
    int32_t commonSet_ = -1;
    // Frames 18, 20 and 22, all placed with the size and anchor of frame 18.
    MapIconStyle icons_[3];
};

}  // namespace nav
