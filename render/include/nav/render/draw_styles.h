// Scale levels and the draw styles of the map.
//
// ScaleLevels turns a view scale (a scale denominator: metres on the
// ground per metre of screen) into one of ten levels from 1:5,000,000 to
// 1:2,500, and each level into a detail level 4 to 0 that chooses the map
// data a frame reads. DrawStyleSet adds every style the map is drawn
// with: background, area fills, lines, roads and their outlines per level,
// road-label frames and texts, place-label texts, icons and the sky. A
// screen's style set derives from it, fills the tables and answers the
// sky and road-class questions.
//
// Lookups: an index below a table's size gives that entry, any other
// index the table's default.
//
// Threads: the render thread sets the scale and reads styles during a
// frame while holding the frame lock (FrameLock); screens change tables
// and the scale from the user-interface thread under the same lock, so a
// frame never sees half a change and draws with the level it set.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "nav/render/map_painter.h"

namespace nav {

class Display;

inline constexpr int kScaleLevelCount = 10;
// The one-way style lies beyond the five road classes.
inline constexpr int kOneWayRoadClass = 5;

// The table sizes a style set is built with.
struct StyleTableSizes {
    int32_t areaTypes = 0;
    int32_t lineTypes = 0;
    int32_t roadClasses = 0;
    int32_t roadLabelKinds = 0;
    int32_t featureIcons = 0;
    int32_t extraIcons = 0;
    int32_t signIcons = 0;
    int32_t placeLabelClasses = 0;
};

class ScaleLevels {
public:
    ScaleLevels();
    virtual ~ScaleLevels();
    ScaleLevels(const ScaleLevels&) = delete;
    ScaleLevels& operator=(const ScaleLevels&) = delete;

    void Init(const StyleTableSizes& sizes);

    // Makes the scale's level current. 1.
    virtual int SetScale(uint32_t scale);
    virtual int GetDetailLevel() const;

    // The level's scale; a level at or beyond the count gives the last.
    uint32_t GetScale(int level) const;
    int GetLevelCount() const { return kScaleLevelCount; }
    // The first level whose threshold is below the scale, else the last:
    // a scale on a threshold belongs to the finer level.
    int FindLevel(uint32_t scale) const;
    int currentLevel() const { return level_.load(std::memory_order_relaxed); }
    int DetailOfLevel(int level) const;
    const StyleTableSizes& sizes() const { return sizes_; }

private:
    std::atomic<int> level_{0};
    std::vector<uint32_t> scales_;
    std::vector<uint32_t> thresholds_;
    std::vector<uint8_t> details_;
    StyleTableSizes sizes_;
};

class DrawStyleSet : public ScaleLevels {
public:
    DrawStyleSet();
    ~DrawStyleSet() override;

    // Keeps the display (for its fonts; may be null), sets the default
    // colours and allocates every table zero-filled at its size.
    void Init(Display* display, const StyleTableSizes& sizes);

    // Held by the render thread for a whole frame and by anyone changing
    // the tables or the scale.
    std::unique_lock<std::mutex> FrameLock() { return std::unique_lock<std::mutex>(frameLock_); }
    // SetScale for screens: waits for a frame in progress, which keeps the
    // level it set.
    void ChangeScale(uint32_t scale);

    virtual void GetBackgroundStyle(const MapFillStyle** out);
    virtual int32_t GetSkyHeight() const = 0;
    virtual void GetSkyStyle(const MapSkyStyle** out) = 0;
    virtual void GetAreaStyle(int32_t type, const MapFillStyle** out);
    virtual void GetLineStyle(int32_t type, const MapLineStyle** out);
    // Of the current level.
    virtual void GetRoadStyle(int32_t roadClass, const MapLineStyle** out);
    virtual void GetRoadOutlineStyle(int32_t roadClass, const MapLineStyle** out);
    virtual void GetFeatureIconStyle(int32_t type, const MapIconStyle** out);
    virtual void GetExtraIconStyle(int32_t type, const MapIconStyle** out);
    virtual void GetSignIconStyle(int32_t sign, const MapIconStyle** out);
    virtual void GetKind2IconStyle(const MapIconStyle** out);
    virtual void GetKind7IconStyle(const MapIconStyle** out);
    virtual void GetPlaceLabelStyle(int32_t placeClass, const MapTextStyle** out);
    // A null frame when the entry's (or the default's) kind is 0.
    virtual void GetRoadLabelStyle(int32_t kind, const MapLabelFrame** frame,
                                   const MapTextStyle** text);
    virtual bool ShowsRoadClass(int32_t roadClass) const = 0;
    // True when the class's outline at the current level is wider than its line.
    virtual bool HasRoadOutline(int32_t roadClass) const;
    virtual bool HasFeatureIcon(int32_t type) const;
    virtual bool HasExtraIcon(int32_t type) const;
    virtual bool HasSignIcon(int32_t sign) const;
    virtual bool ShowsKind2Features() const { return true; }
    virtual bool ShowsKind7Features() const { return true; }

    Display* display() const { return display_; }

protected:
    // Derived classes fill these.
    Display* display_ = nullptr;
    int32_t fonts_[2] = {0, 0};
    MapFillStyle background_;
    MapFillStyle defaultArea_;
    std::vector<MapFillStyle> areas_;
    MapLineStyle defaultLine_;
    std::vector<MapLineStyle> lines_;
    MapLineStyle defaultRoad_;
    // Per scale level, one entry per road class.
    std::vector<MapLineStyle> roads_[kScaleLevelCount];
    std::vector<MapLineStyle> outlines_[kScaleLevelCount];
    MapLabelFrame defaultLabelFrame_;
    std::vector<MapLabelFrame> labelFrames_;
    MapTextStyle defaultLabelText_;
    std::vector<MapTextStyle> labelTexts_;
    MapIconStyle defaultFeatureIcon_;
    std::vector<MapIconStyle> featureIcons_;
    MapIconStyle defaultExtraIcon_;
    std::vector<MapIconStyle> extraIcons_;
    MapIconStyle defaultSignIcon_;
    std::vector<MapIconStyle> signIcons_;
    MapIconStyle kind2Icon_;
    MapIconStyle kind7Icon_;
    MapTextStyle defaultPlaceText_;
    std::vector<MapTextStyle> placeTexts_;

private:
    std::mutex frameLock_;
};

}  // namespace nav
