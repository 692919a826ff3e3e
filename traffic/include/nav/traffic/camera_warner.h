// The speed-camera warner's point table: the speed cameras and other
// warning points of warn.db (see warn_db_format.h), read once, sorted by
// latitude, searched for the band of points near the vehicle, and mapped
// from a point's type to the category that is announced and shown.
//
// Threads: the warner's thread reads the file (ReadDatabase, with the table
// lock held) and then owns the band. The screens ask from other threads:
// GetPointCount and GetVisibleRange only try the table lock and answer
// nothing while it is held; GetPoint takes no lock and answers only for
// points whose loading is finished. Only the band and the alerted marks
// change after loading.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "nav/core/service_loop.h"
#include "nav/mapdb/map_point.h"
#include "nav/platform/sync.h"

namespace nav {

// One warning point as loaded.
struct WarnPoint {
    int32_t latitude = 0;   // 1e-5 degree, north positive
    int32_t longitude = 0;  // 1e-5 degree, east positive
    uint32_t value = 0;     // speed limit or clearance height x 100 (0..65535); 0 none
    uint8_t unit = 0;       // 1 km/h (metres), 2 mph (feet); 0 and 3 no value
    uint8_t direction = 0;  // 1..8 compass (1 north, 3 west, 5 south, 7 east), 9 any; others never match
    uint8_t type = 0;
    uint8_t subKind = 0;    // type 3: 1 section start, 2 section end, else an intermediate point
    uint8_t alerted = 0;    // set while the warner announces the point
};

class CameraWarner final {
public:
    // The table grows by this many records at a time.
    static constexpr int32_t kTableStep = 1024;
    // Half the height of the band, 1e-5 degree (about 9.4 km).
    static constexpr int32_t kBandHalfHeight = 8500;
    // Category of every point but school zones and low bridges in zone mode.
    static constexpr int32_t kRiskZoneCategory = 24;

    CameraWarner();
    ~CameraWarner();
    CameraWarner(const CameraWarner&) = delete;
    CameraWarner& operator=(const CameraWarner&) = delete;

    // Appends the points of the file at the device path: 1 when it could
    // be opened (whatever it held), 0 when not. Once, before anything reads
    // the table. A growth of the table that fails keeps the points read so
    // far and ends the reading (logged).
    int ReadDatabase(std::string_view devicePath);
    // Builds the latitude order after reading; nothing for an empty table.
    void SortByLatitude();
    // The band of points within kBandHalfHeight of the latitude (1e-5
    // degree): true when at least one point lies in it. The band found is
    // stored; when the latitude lies beyond the table the stored band stays.
    bool FindLatitudeWindow(int32_t latitude);
    // The band for a new position: searched again only when it has to move
    // (not valid, at an end of the order, or a neighbour within reach),
    // else kept. True when the band is valid.
    bool UpdateBand(int32_t latitude);

    // The announced category of the record (file order); clears the alert
    // value when a low bridge's height lies outside the plausible range.
    int32_t CategoryOf(int32_t index);
    // The same for a record, in or out of zone mode; *value (the alert
    // value, may be null) becomes 0 where the alert carries no height.
    static int32_t CategoryFor(const WarnPoint& point, bool zoneMode, float* value);
    // 1, 2 or 255: how the screens present an alert of the category.
    static uint8_t ClassOf(int32_t category);

    // The number of points; 0 while the table lock is held elsewhere.
    int32_t GetPointCount();
    // The points to show: the whole table in file order (0, count - 1,
    // false) while everything is shown or no band is stored, else the band
    // as positions in latitude order (first, last, true). All 0 while the
    // table lock is held elsewhere.
    void GetVisibleRange(int32_t& first, int32_t& last, bool& inOrder);
    // The point at a position in latitude order (inOrder) or in file order:
    // its map position and raw type. False when there is no such point.
    bool GetPoint(int32_t index, MapPoint& point, int32_t& type, bool inOrder);
    // 1 when the file switched low-bridge points on.
    uint8_t HasLowBridgeData() const { return lowBridges_.load(std::memory_order_acquire); }
    // Set while the map is browsed: GetVisibleRange answers the whole table.
    void SetShowAll(uint8_t flag);

    // The record in file order as loaded; false when there is none.
    bool GetRecord(int32_t index, WarnPoint* out) const;

    // Tests only: asked before the table grows to `capacity` records;
    // answering false makes the growth fail. Null clears.
    static void SetGrowthHookForTest(bool (*hook)(int32_t capacity));

private:
    // False when the reading has to end.
    bool ReadLine(char* line);
    bool ReadPointLine(char* line);
    bool Grow();
    int32_t LatitudeAt(int32_t position) const { return records_[order_[position]].latitude; }

    // ---- The table: written while loading, under the table lock --------
    platform::CriticalSection tableLock_;
    std::unique_ptr<WarnPoint[]> records_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    std::unique_ptr<int32_t[]> order_;  // record indexes by ascending latitude
    std::atomic<uint8_t> lowBridges_{0};
    // Records readable without the lock, and whether the order is built.
    std::atomic<int32_t> published_{0};
    std::atomic<bool> ordered_{false};

    // ---- The warner's state: its lock is the state lock ----------------
    ServiceLoop loop_;
    int32_t bandFirst_ = 0;
    int32_t bandLast_ = 0;
    bool bandValid_ = false;
    uint8_t showAll_ = 0;
    int32_t zoneMode_ = 0;  // 0 off, 1..3 the danger-zone levels
    float value_ = 0;       // the alert value: speed limit or bridge height
};

}  // namespace nav
